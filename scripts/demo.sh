#!/usr/bin/env bash
# Builds brimgate.fmu and runs it through brimgate-run on the default
# scenario, the reference input with the reference run's options, then says
# where the results and the plot went.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
cmake --preset default
# Only what the demo runs: the FMU and the runner, not the test suite.
cmake --build --preset default --target brimgate_fmu brimgate_run

# One "Key, value" pair a line, as the reference options are written.
option() { awk -F', *' -v key="$1" '$1 == key { print $2 }' package/brimgate_ref.opt; }

mkdir -p build/demo
build/brimgate-run \
  --start-time "$(option StartTime)" --stop-time "$(option StopTime)" \
  --step-size "$(option StepSize)" \
  --input package/brimgate_in.csv \
  --output build/demo/brimgate_out.csv --plot build/demo/brimgate_out.svg \
  build/brimgate.fmu
echo "Results: $PWD/build/demo/brimgate_out.csv"
echo "Plot:    $PWD/build/demo/brimgate_out.svg"
