# Sourced by the other scripts as `source scripts/setup.sh demo` or
# `source scripts/setup.sh test`: makes sure the Debian packages of that list
# are present. As root they are installed; otherwise the one command that
# installs them is printed. With BRIMGATE_WIN64=1 the list grows by what the
# Windows build of the same part needs.

# The demo: the library, brimgate.fmu and brimgate-run (the demo preset).
demo_packages=(g++ cmake ninja-build pkg-config libzip-dev libxml2-dev python3)
# Everything else the suite and CI's checks use: clang with its sanitizer and
# fuzzer runtimes, GoogleTest, Google Benchmark, xmllint, valgrind, the zip
# tools, and Python's packages for the tests that run FMPy (make is what
# FMPy's build of the FMU's sources drives) and the Dask sweep's.
test_packages=("${demo_packages[@]}" make clang libclang-rt-14-dev
               libgtest-dev libgmock-dev libbenchmark-dev libxml2-utils valgrind zip unzip
               python3-lxml python3-numpy python3-attr python3-jinja2 python3-msgpack
               python3-lark python3-nbformat python3-distributed)
# The Windows DLL: the posix-threads mingw-w64 compilers; its tests also need
# GoogleTest's sources and wine.
demo_win64_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix)
test_win64_packages=("${demo_win64_packages[@]}" googletest wine)

case "${1:-}" in
  demo) packages=("${demo_packages[@]}") win64_packages=("${demo_win64_packages[@]}") ;;
  test) packages=("${test_packages[@]}") win64_packages=("${test_win64_packages[@]}") ;;
  *) echo "usage: source scripts/setup.sh demo|test" >&2; exit 2 ;;
esac
if [ "${BRIMGATE_WIN64:-0}" = 1 ]; then
  packages+=("${win64_packages[@]}")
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
