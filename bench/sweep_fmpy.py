#!/usr/bin/python3
"""The sweep of bench/sweep_bench.py through FMPy, for comparison.

    bench/sweep_fmpy.py [--runs N] [--steps S] [--workers W] [--fmpy DIR]
                        [--runner PATH] [--fmu PATH]

The same table and input file as sweep_bench.py makes, simulated as FMPy's
own parameter-variation example does it: a dask.bag over the runs with one
partition per worker (default: every core, on dask's process scheduler),
each partition one FMU2Slave instance, reset before every run; per run the
thresholds set before initialization, then per step the level set, one
fmi2DoStep, the switch output read and kept as last, min and max. The level
at each communication point is the input column interpolated with FMPy's own
arithmetic, computed once beforehand, so that FMPy's time goes to its FMI
calls and nothing else. With --api simulate_fmu each run is instead one call
of simulate_fmu on the partition's instance (reset before it), with the
input rows and the thresholds as start values, as FMPy's users write it.

Prints FMPy's runs a second over the whole bag (the FMU is unpacked once,
before the clock starts), and then runs brimgate-run on the same sweep with
every core and says in how many runs the two agree on every output cell.
FMPy is looked for in --fmpy, the directory the environment variable
BRIMGATE_FMPY_DIR names, or ../shared/hosts/fmpy/src beside the project; run
with /usr/bin/python3.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from sweep_bench import BUILD, STEP, cores, make_sweep  # noqa: E402


def level_schedule(inputs, steps):
    """The level at every communication point k * STEP, k = 0 .. steps - 1,
    as FMPy interpolates a continuous input: w = (t1 - t) / (t1 - t0)."""
    with open(inputs) as f:
        rows = [tuple(map(float, line.split(","))) for line in list(f)[1:]]
    values = []
    j = 0
    for k in range(steps):
        t = k * STEP
        while j + 2 < len(rows) and rows[j + 1][0] <= t:
            j += 1
        (t0, v0), (t1, v1) = rows[j], rows[j + 1]
        w = (t1 - t) / (t1 - t0)
        values.append(w * v0 + (1 - w) * v1)
    return values


def simulate_partition(indices, fmu_arguments, thresholds, levels, stop):
    """One bag partition: one instance, reset before every run."""
    from fmpy.fmi2 import FMU2Slave

    vr_upper, vr_lower, vr_level, vr_switch = 0, 1, 3, 4
    fmu = FMU2Slave(**fmu_arguments)
    fmu.instantiate()
    results = []
    for i in indices:
        fmu.reset()
        fmu.setupExperiment(startTime=0.0, stopTime=stop)
        fmu.setReal([vr_upper, vr_lower], list(thresholds[i]))
        fmu.enterInitializationMode()
        fmu.setReal([vr_level], [levels[0]])
        fmu.exitInitializationMode()
        value = fmu.getBoolean([vr_switch])[0]
        last = low = high = value
        for k, level in enumerate(levels):
            fmu.setReal([vr_level], [level])
            fmu.doStep(currentCommunicationPoint=k * STEP, communicationStepSize=STEP)
            last = fmu.getBoolean([vr_switch])[0]
            low, high = min(low, last), max(high, last)
        fmu.terminate()
        results.append((i, int(last), int(low), int(high)))
    fmu.freeInstance()
    return results


def simulate_partition_api(indices, unzipped, thresholds, inputs, stop):
    """The same partition through FMPy's simulate_fmu, as its users call it:
    one instance, reset before every run, FMPy's own input handling."""
    import numpy
    from fmpy import read_model_description, simulate_fmu
    from fmpy.fmi2 import FMU2Slave

    description = read_model_description(unzipped)
    rows = numpy.array(inputs, dtype=[("time", numpy.float64), ("level", numpy.float64)])
    fmu = FMU2Slave(guid=description.guid, modelIdentifier=description.coSimulation.modelIdentifier,
                    unzipDirectory=unzipped)
    fmu.instantiate()
    results = []
    for i in indices:
        fmu.reset()
        upper, lower = thresholds[i]
        result = simulate_fmu(unzipped, validate=False, stop_time=stop, output_interval=STEP,
                              start_values={"upperThreshold": upper, "lowerThreshold": lower}, input=rows,
                              output=["switchOutput"], fmu_instance=fmu, model_description=description)
        switch = result["switchOutput"]
        results.append((i, int(switch[-1]), int(switch.min()), int(switch.max())))
    fmu.freeInstance()
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=10_000)
    parser.add_argument("--steps", type=int, default=1_000)
    parser.add_argument("--workers", type=int, default=cores())
    parser.add_argument("--fmpy", default=os.environ.get("BRIMGATE_FMPY_DIR",
                                                         os.path.join(PROJECT, "..", "shared", "hosts",
                                                                      "fmpy", "src")))
    parser.add_argument("--runner", default=os.path.join(BUILD, "brimgate-run"))
    parser.add_argument("--fmu", default=os.path.join(BUILD, "brimgate.fmu"))
    parser.add_argument("--api", choices=["loop", "simulate_fmu"], default="loop",
                        help="FMU2Slave calls in a loop, as the example does (default), or simulate_fmu")
    arguments = parser.parse_args()

    # The bag's worker processes import FMPy too.
    fmpy_path = os.path.abspath(arguments.fmpy)
    sys.path.insert(0, fmpy_path)
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [fmpy_path, os.environ.get("PYTHONPATH")]))
    import dask.bag
    import fmpy

    with tempfile.TemporaryDirectory() as directory:
        table, inputs, options = make_sweep(directory, arguments.runs, arguments.steps)
        with open(table) as f:
            thresholds = [tuple(map(float, line.split(","))) for line in list(f)[1:]]
        levels = level_schedule(inputs, arguments.steps)
        description = fmpy.read_model_description(arguments.fmu)
        unzipped = fmpy.extract(arguments.fmu, os.path.join(directory, "fmu"))
        fmu_arguments = {"guid": description.guid,
                         "modelIdentifier": description.coSimulation.modelIdentifier,
                         "unzipDirectory": unzipped}

        with open(inputs) as f:
            input_rows = [tuple(map(float, line.split(","))) for line in list(f)[1:]]
        stop = arguments.steps * STEP

        began = time.perf_counter()
        bag = dask.bag.from_sequence(range(arguments.runs), npartitions=arguments.workers)
        if arguments.api == "loop":
            partitions = bag.map_partitions(simulate_partition, fmu_arguments, thresholds, levels, stop)
        else:
            partitions = bag.map_partitions(simulate_partition_api, unzipped, thresholds, input_rows, stop)
        # chunksize=1: dask's process scheduler otherwise hands its workers
        # six tasks at a time, and fifteen partitions would keep three busy.
        results = partitions.compute(scheduler="processes", num_workers=arguments.workers, chunksize=1)
        elapsed = time.perf_counter() - began
        rate = arguments.runs / elapsed
        print("FMPy %s (%s), %d workers: %.1f runs/s  %.1f us a step per worker  (%d runs of %d steps in %.1f s)"
              % (fmpy.__version__, arguments.api, arguments.workers, rate, 1e6 * elapsed * arguments.workers /
                 (arguments.runs * arguments.steps), arguments.runs, arguments.steps, elapsed))

        summary = os.path.join(directory, "summary.csv")
        done = subprocess.run([arguments.runner, "--sweep", table, "--summary", summary] + options +
                              [arguments.fmu], stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit("brimgate-run failed:\n" + done.stderr)
        with open(summary, newline="") as f:
            ours = {int(row["run"]): (int(row["switchOutput"]), int(row["min(switchOutput)"]),
                                      int(row["max(switchOutput)"]))
                    for row in csv.DictReader(f)}
        agree = sum(1 for i, *cells in results if ours.get(i) == tuple(cells))
        print("brimgate-run and FMPy agree on every output cell in %d of %d runs" % (agree, arguments.runs))
        return 0 if agree == arguments.runs else 1


if __name__ == "__main__":
    sys.exit(main())
