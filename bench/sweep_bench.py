#!/usr/bin/python3
"""The sweep benchmark: runs a second of brimgate-run --sweep.

    bench/sweep_bench.py [--runs N] [--steps S] [--jobs J,...] [--repeat R]
                         [--single-runs M] [--runner PATH] [--fmu PATH]

The sweep: N runs (default 10^4) of S steps (default 10^3, step 0.01) of
brimgate.fmu, each run with thresholds of its own from the table, one level
column in the input file shared by all (a triangle wave, interpolated between
rows ten steps apart), the summary only (to a file; no per-run results).

Each --jobs figure (default: 1 and every core this process may use) is the
best of R runs of the whole program, wall clock, from start to exit: the
FMU's unpacking and loading are in it, once. The speedup is over one worker.
With --single-runs M, also M single runs of the program, one process each
(unpack, parse and load every time), as a shell loop over a table would do.

Prints one line per figure. Exits non-zero when a run fails or its summary
has not one row per run; it asserts nothing about time. --quick makes a
short sweep to keep the program working (the test suite's entry).
"""

import argparse
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.join(os.path.dirname(HERE), "build")
STEP = 0.01


def make_sweep(directory, runs, steps):
    """Writes table.csv and in.csv for the sweep; returns their paths and the
    options common to every run."""
    rng = random.Random(15)
    table = os.path.join(directory, "table.csv")
    with open(table, "w") as f:
        f.write("upperThreshold,lowerThreshold\n")
        for _ in range(runs):
            f.write("%r,%r\n" % (0.5 + 0.5 * rng.random(), 0.5 * rng.random()))
    inputs = os.path.join(directory, "in.csv")
    rows = max(1, steps // 10)
    with open(inputs, "w") as f:
        f.write("time,level\n")
        for i in range(rows + 1):
            phase = (i % 20) / 10.0  # period: 20 rows
            f.write("%r,%r\n" % (i * 10 * STEP, phase if phase <= 1 else 2 - phase))
    stop = steps * STEP
    return table, inputs, ["--stop-time", repr(stop), "--step-size", repr(STEP), "--input", inputs]


def cores():
    return len(os.sched_getaffinity(0))


def timed(command):
    """Wall-clock seconds and peak resident memory (KiB) of one process."""
    began = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - began
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s exited with %d:\n%s" % (" ".join(command), code, errors))
    return elapsed, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10_000)
    parser.add_argument("--steps", type=int, default=1_000)
    parser.add_argument("--jobs", default="1,%d" % cores(), help="comma-separated worker counts")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--single-runs", type=int, default=0, metavar="M")
    parser.add_argument("--runner", default=os.path.join(BUILD, "brimgate-run"))
    parser.add_argument("--fmu", default=os.path.join(BUILD, "brimgate.fmu"))
    parser.add_argument("--quick", action="store_true", help="a short sweep, for the test suite")
    arguments = parser.parse_args()
    if arguments.quick:
        arguments.runs, arguments.steps, arguments.repeat = 64, 100, 1
        arguments.jobs = "1,2"
        arguments.single_runs = 2

    with tempfile.TemporaryDirectory() as directory:
        table, _, options = make_sweep(directory, arguments.runs, arguments.steps)
        summary = os.path.join(directory, "summary.csv")
        print("sweep: %d runs of %d steps, %d cores available" % (arguments.runs, arguments.steps, cores()))
        base = None
        for jobs in [int(j) for j in arguments.jobs.split(",")]:
            command = [arguments.runner, "--sweep", table, "--jobs", str(jobs), "--summary", summary] + \
                      options + [arguments.fmu]
            best, memory = min(timed(command) for _ in range(arguments.repeat))
            with open(summary) as f:
                rows = sum(1 for _ in f) - 1
            if rows != arguments.runs:
                sys.exit("the summary has %d rows for %d runs" % (rows, arguments.runs))
            rate = arguments.runs / best
            base = base or (rate if jobs == 1 else None)
            speedup = " speedup %.2f" % (rate / base) if base and jobs != 1 else ""
            print("jobs %3d: %9.0f runs/s  %7.1f us/run  %6.1f ns/step  %.3f s  peak %d KiB%s"
                  % (jobs, rate, 1e6 / rate, 1e9 / rate / arguments.steps, best, memory, speedup))

        if arguments.single_runs:
            single = os.path.join(directory, "single.csv")
            with open(table) as f:
                header = f.readline().strip().split(",")
                cells = [line.strip().split(",") for _, line in zip(range(arguments.single_runs), f)]
            began = time.perf_counter()
            for row in cells:
                command = [arguments.runner, "--output", single] + options
                for name, value in zip(header, row):
                    command += ["--start-value", "%s=%s" % (name, value)]
                timed(command + [arguments.fmu])
            elapsed = time.perf_counter() - began
            print("single runs, one process each: %.0f runs/s (%d runs, %.3f s)"
                  % (len(cells) / elapsed, len(cells), elapsed))


if __name__ == "__main__":
    main()
