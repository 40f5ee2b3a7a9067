#!/usr/bin/env bash
# Builds brimgate.fmu and runs it through brimgate-run on the default
# scenario, the reference input with the reference run's options, then says
# where the results and the plot went. With --two-platform the archive holds
# the Windows DLL beside the Linux library (cross-built in build-win64).
set -euo pipefail
cd "$(dirname "$0")/.."
two_platform=false
if [ "${1:-}" = --two-platform ]; then
  two_platform=true
  export BRIMGATE_WIN64=1
elif [ $# -gt 0 ]; then
  echo "usage: scripts/demo.sh [--two-platform]" >&2
  exit 2
fi
source scripts/setup.sh demo
# The demo preset: the default build without the tests and the benchmark,
# in the same build/. The Windows DLL comes from build-win64 configured
# without its tests, which would need GoogleTest's sources and wine.
if [ "$two_platform" = true ]; then
  cmake --preset win64 -DBRIMGATE_BUILD_TESTS=OFF
  cmake --preset demo -DBRIMGATE_WIN64_BUILD_DIR="$PWD/build-win64"
else
  cmake --preset demo
fi
cmake --build --preset demo

# One "Key, value" pair a line, as the reference options are written.
option() { awk -F', *' -v key="$1" '$1 == key { print $2 }' package/brimgate_ref.opt; }

mkdir -p build/demo
build/brimgate-run \
  --start-time "$(option StartTime)" --stop-time "$(option StopTime)" \
  --step-size "$(option StepSize)" \
  --input package/brimgate_in.csv \
  --output build/demo/brimgate_out.csv --plot build/demo/brimgate_out.svg \
  build/brimgate.fmu
echo "FMU:     $PWD/build/brimgate.fmu"
echo "Results: $PWD/build/demo/brimgate_out.csv"
echo "Plot:    $PWD/build/demo/brimgate_out.svg"
