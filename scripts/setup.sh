# Sourced by the other scripts: makes sure the Debian packages the build
# needs are present. As root they are installed; otherwise the one command
# that installs them is printed.
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev
          libxml2-dev libxml2-utils libzip-dev valgrind zip unzip
          # FMPy's, for the test that compares the runner with it
          python3-lxml python3-numpy python3-attr python3-jinja2
          python3-msgpack python3-lark python3-nbformat)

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
