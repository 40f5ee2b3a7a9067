#!/usr/bin/env bash
# Instructions per call of each function the benchmark times, counted by
# callgrind: repeatable where the times are not.
#
#   bench/instruction_counts.sh BUILD_DIR [BENCHMARK_FILTER [LIBRARY]]
#
# Runs brimgate_bench from BUILD_DIR under callgrind (briefly: the counts per
# call do not depend on how often), one benchmark at a time, and prints for
# every call made from the timed loops the instructions it executed,
# including what it called (the host's logger and allocator too). LIBRARY is
# another brimgate.so to measure in place of the one built in BUILD_DIR.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [BENCHMARK_FILTER [LIBRARY]]}
filter=${2:-.}
library=${3:-}
# BENCH names another benchmark program of the build, fmi3_bench say.
bench="$build/bench/${BENCH:-brimgate_bench}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for name in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" \
    "$bench" --benchmark_filter="^$name\$" --benchmark_min_time=0.01 $library >/dev/null 2>&1
  echo "$name"
  # Names are written once and then referred to by number; a call's line is
  # followed by the line holding its inclusive cost.
  awk '
    function resolve(text,   id, rest) {
      if (match(text, /^\([0-9]+\)/)) {
        id = substr(text, 2, RLENGTH - 2)
        rest = substr(text, RLENGTH + 2)
        if (rest != "") names[id] = rest
        return names[id]
      }
      return text
    }
    /^fn=/  { caller = resolve(substr($0, 4)) }
    /^cfn=/ { callee = resolve(substr($0, 5)) }
    /^calls=/ {
      split(substr($0, 7), c, " ")
      getline
      if (caller ~ /runCycles|instantiateFree/) {
        calls[callee] += c[1]
        cost[callee] += $2
      }
    }
    END {
      # What runs once per run (setup, lazy binding, the counters) is left out.
      for (f in calls) if (calls[f] > most) most = calls[f]
      for (f in calls) {
        if (calls[f] * 100 < most) continue
        short = f; sub(/^\(anonymous namespace\)::/, "", short); sub(/\(.*$/, "", short)
        printf "  %-24s %10d calls %8.1f instructions per call\n", short, calls[f], cost[f] / calls[f] | "sort"
        total += cost[f] / calls[f]
      }
      close("sort")
      printf "  %-24s %17s %8.1f\n", "sum", "", total
    }' "$out/$name.cg"
done
