# Sourced by the other scripts as `source scripts/setup.sh demo` or
# `source scripts/setup.sh test`: makes sure the Debian packages of that list
# are present. As root they are installed; otherwise the one command that
# installs them is printed. With BRIMGATE_WIN64=1 the list grows by what the
# Windows build of the same part needs, with BRIMGATE_AARCH64=1 by what the
# build for Linux on 64-bit ARM needs.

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
# Linux on 64-bit ARM: Debian's cross compilers; its tests also need
# GoogleTest's sources, qemu's user mode and the target's libzip and
# libxml2 (for the package tests), which Debian's arm64 architecture has.
demo_aarch64_packages=(g++-aarch64-linux-gnu gcc-aarch64-linux-gnu)
test_aarch64_packages=("${demo_aarch64_packages[@]}" googletest qemu-user
                       libzip-dev:arm64 libxml2-dev:arm64)

case "${1:-}" in
  demo) packages=("${demo_packages[@]}") win64_packages=("${demo_win64_packages[@]}")
        aarch64_packages=("${demo_aarch64_packages[@]}") ;;
  test) packages=("${test_packages[@]}") win64_packages=("${test_win64_packages[@]}")
        aarch64_packages=("${test_aarch64_packages[@]}") ;;
  *) echo "usage: source scripts/setup.sh demo|test" >&2; exit 2 ;;
esac
if [ "${BRIMGATE_WIN64:-0}" = 1 ]; then
  packages+=("${win64_packages[@]}")
fi
if [ "${BRIMGATE_AARCH64:-0}" = 1 ]; then
  packages+=("${aarch64_packages[@]}")
fi

missing=()
foreign=()  # architectures of the missing packages that dpkg does not know yet
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' && continue
  missing+=("$p")
  case $p in
    *:*) dpkg --print-foreign-architectures | grep -qx "${p#*:}" || foreign+=("${p#*:}") ;;
  esac
done
if [ ${#foreign[@]} -gt 0 ]; then
  mapfile -t foreign < <(printf '%s\n' "${foreign[@]}" | sort -u)
fi
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    for architecture in "${foreign[@]}"; do
      echo "Adding the $architecture architecture to dpkg" >&2
      dpkg --add-architecture "$architecture"
    done
    echo "Installing ${missing[*]}" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    command=""
    for architecture in "${foreign[@]}"; do
      command+="sudo dpkg --add-architecture $architecture && "
    done
    [ ${#foreign[@]} -gt 0 ] && command+="sudo apt-get update && "
    echo "Missing packages; install them with: ${command}sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
