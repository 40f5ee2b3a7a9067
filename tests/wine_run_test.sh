#!/bin/sh
# wine_run_test.sh WINE_RUN SCRATCH
#
# cmake/wine_run.sh against a stand-in for wine that fails to start a program
# a chosen number of times (a counter file keeps the count across its runs)
# and a stand-in test program that prints what a GoogleTest program prints.
# Runs on the build machine, so every build checks the wrapper the cross
# build's tests go through.
set -u
if [ $# -ne 2 ]; then
  echo "usage: wine_run_test.sh WINE_RUN SCRATCH" >&2
  exit 2
fi
wine_run=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch" || exit 1

# The stand-in wine: while the counter is below FAILED_STARTS it says so on
# standard error and exits with 53 (as wine does when a program's DLLs do
# not load), printing nothing on standard output; then it runs the program.
cat >"$scratch/wine" <<'EOF'
#!/bin/sh
count=$(cat "$COUNTER" 2>/dev/null || echo 0)
count=$((count + 1))
echo "$count" >"$COUNTER"
if [ "$count" -le "${FAILED_STARTS:-0}" ]; then
  echo "0024:err:module:import_dll Library KERNEL32.dll not found (attempt $count)" >&2
  exit 53
fi
exec "$@"
EOF
# The stand-in test program: GoogleTest's lines, a line on standard error,
# and the exit status STATUS; a listing prints test names only.
cat >"$scratch/program" <<'EOF'
#!/bin/sh
if [ "${1:-}" = --gtest_list_tests ]; then
  printf 'Suite.\n  First\n  Second\n'
  exit "${STATUS:-0}"
fi
echo "Running main() from gtest_main.cc"
echo "[==========] Running 1 test from 1 test suite."
echo "a line on standard error" >&2
exit "${STATUS:-0}"
EOF
chmod +x "$scratch/wine" "$scratch/program"

failures=0
case_failed=false
fail() {
  echo "FAIL: $case: $*"
  case_failed=true
}

# check NAME FAILED_STARTS STATUS EXPECTED_STATUS EXPECTED_RUNS NOTE
#       [ARGUMENT...]: runs the stand-in program, which exits with STATUS,
# through the wrapper and the stand-in wine, which fails FAILED_STARTS
# times. Checks the exit status, how often wine was run, that standard
# output is the program's untouched (nothing when it never ran), and
# whether standard error and the restarts file carry the note of a second
# attempt (NOTE yes or no) with what wine said the first time.
check() {
  case=$1 failed_starts=$2 status=$3 expected_status=$4 expected_runs=$5 note=$6
  shift 6
  case_failed=false
  rm -f "$scratch/counter" "$scratch/restarts"
  COUNTER=$scratch/counter FAILED_STARTS=$failed_starts STATUS=$status \
    BRIMGATE_WINE_RESTARTS=$scratch/restarts \
    "$wine_run" "$scratch/wine" "$scratch/program" "$@" >"$scratch/out" 2>"$scratch/err"
  actual=$?
  runs=$(cat "$scratch/counter")
  [ "$actual" -eq "$expected_status" ] || fail "exit status $actual, expected $expected_status"
  [ "$runs" -eq "$expected_runs" ] || fail "wine ran $runs times, expected $expected_runs"
  if [ "$failed_starts" -ge "$expected_runs" ]; then
    : >"$scratch/expected"
  else
    STATUS=$status "$scratch/program" "$@" >"$scratch/expected" 2>/dev/null
  fi
  cmp -s "$scratch/out" "$scratch/expected" || fail "standard output is not the program's"
  if [ "$note" = yes ]; then
    grep -q "did not start (exit status 53" "$scratch/err" || fail "no note of the second attempt"
    grep -q "^    0024:err:module:import_dll Library KERNEL32.dll not found (attempt 1)$" \
      "$scratch/err" || fail "the first attempt's diagnostics are not shown"
    grep -q "did not start (exit status 53" "$scratch/restarts" 2>/dev/null ||
      fail "the restarts file has no note"
  else
    grep -q "wine_run:" "$scratch/err" && fail "a note of a second attempt that was not made"
    [ -e "$scratch/restarts" ] && fail "a restarts file was written"
  fi
  if [ "$case_failed" = true ]; then
    failures=$((failures + 1))
    echo "standard error:"
    sed 's/^/    /' "$scratch/err"
  else
    echo "ok: $case"
  fi
}

check "starts the first time: one run" 0 0 0 1 no --gtest_filter=Suite.First
check "starts the first time and fails: no second run, its status kept" 0 1 1 1 no
check "does not start once: a second run, said with wine's diagnostics" 1 0 0 2 yes
check "does not start once, then runs and fails: the second run's status" 1 3 3 2 yes
check "never starts: fails after two runs" 2 0 53 2 yes
grep -q "did not start on the second attempt either" "$scratch/err" ||
  { echo "FAIL: $case: the failure of both attempts is not said"; failures=$((failures + 1)); }
check "a listing that starts: one run" 0 0 0 1 no --gtest_list_tests
check "a listing that starts and fails: no second run" 0 1 1 1 no --gtest_list_tests
check "a listing that does not start once: a second run" 1 0 0 2 yes --gtest_list_tests

# The wrapper's own scratch files go where TMPDIR says and are removed.
mkdir -p "$scratch/tmp"
TMPDIR=$scratch/tmp COUNTER=$scratch/counter FAILED_STARTS=1 \
  "$wine_run" "$scratch/wine" "$scratch/program" >/dev/null 2>&1
if [ -n "$(ls -A "$scratch/tmp")" ]; then
  echo "FAIL: the wrapper left files in TMPDIR: $(ls -A "$scratch/tmp")"
  failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
rm -rf "$scratch"
