# Sourced by the other scripts: makes sure the Debian packages the build
# needs are present (the python3-* ones are FMPy's, for the tests that run
# it, and distributed for the Dask sweep's; make is what FMPy's build of the
# FMU's sources drives). As root they
# are installed; otherwise the one command that installs them is printed.
packages=(cmake ninja-build make g++ clang libclang-rt-14-dev pkg-config python3
          libgtest-dev libgmock-dev libbenchmark-dev
          libxml2-dev libxml2-utils libzip-dev valgrind zip unzip
          python3-lxml python3-numpy python3-attr python3-jinja2 python3-msgpack
          python3-lark python3-nbformat python3-distributed)
# With BRIMGATE_WIN64=1, also what the Windows build needs: the posix-threads
# mingw-w64 compilers, GoogleTest's sources and wine for its tests.
if [ "${BRIMGATE_WIN64:-0}" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix googletest wine)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ${missing[*]}" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing packages; install them with: sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
