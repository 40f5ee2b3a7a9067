#!/bin/sh
# wine_run.sh WINE PROGRAM [ARGUMENT...]
#
# The emulator of a cross build's test programs (cmake/wine.cmake): runs
# PROGRAM under WINE, and once more when the first attempt never ran it. Wine
# can fail to start a program now and then (a server on its way out, a
# temporary directory two starts made at once), and then the program prints
# nothing. A program counts as started when its standard output holds
# GoogleTest's first line ("Running main() from", or "[==========]" from a
# main of its own), or, for a listing (--gtest_list_tests), anything at all.
# A program that started and failed is never run again: its status stands.
# A second attempt is said on standard error, with what wine said the first
# time, and appended to the file BRIMGATE_WINE_RESTARTS names, if set.
#
# The output goes to files and is shown when the program ends, standard
# output apart from standard error, so that a listing parsed from standard
# output never holds wine's messages. Not through a pipe: a wine server that
# the program starts keeps its standard output open for as long as it runs.
if [ $# -lt 2 ]; then
  echo "usage: wine_run.sh WINE PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wine_run.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

wine=$1
shift
listing=false
for argument in "$@"; do
  case $argument in --gtest_list_tests) listing=true ;; esac
done

# attempt N: runs the program into $scratch/out.N and $scratch/err.N, sets
# status.
attempt() {
  "$wine" "$@" >"$scratch/out.$number" 2>"$scratch/err.$number"
  status=$?
}

started() {
  if [ "$listing" = true ]; then
    test -s "$scratch/out.$1"
  else
    grep -q -e '^Running main() from' -e '^\[==========\]' "$scratch/out.$1"
  fi
}

number=1
attempt "$@"
if [ "$status" -ne 0 ] && ! started 1; then
  first=$status
  {
    echo "wine_run: $* did not start (exit status $first, nothing from GoogleTest on" \
         "its standard output); starting it once more. What wine said the first time:"
    if [ -s "$scratch/err.1" ]; then
      sed 's/^/    /' "$scratch/err.1"
    else
      echo "    (nothing)"
    fi
  } >"$scratch/note"
  cat "$scratch/note" >&2
  number=2
  attempt "$@"
  if [ "$status" -eq 0 ] || started 2; then
    outcome="started on the second attempt (exit status $status)"
  else
    outcome="did not start on the second attempt either (exit status $status)"
  fi
  echo "wine_run: $* $outcome" >&2
  if [ -n "${BRIMGATE_WINE_RESTARTS:-}" ]; then
    # One write, so that the notes of programs ending together do not mix.
    { cat "$scratch/note"; echo "wine_run: $* $outcome"; echo; } >"$scratch/entry"
    cat "$scratch/entry" >>"$BRIMGATE_WINE_RESTARTS"
  fi
fi
cat "$scratch/out.$number"
cat "$scratch/err.$number" >&2
exit "$status"
