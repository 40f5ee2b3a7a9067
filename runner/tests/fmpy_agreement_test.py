#!/usr/bin/python3
"""brimgate-run against FMPy, an independent FMI host.

brimgate.fmu must pass FMPy's validate_fmu without a problem, and each
scenario below, run through FMPy's simulate_fmu and through brimgate-run
with the same input file, times and start values, must give the same rows:
the same times (within 1e-9, relative) and the same outputs. So must the
FMI 3.0 archive, whose rows through brimgate-run are also the FMI 2.0
archive's; and the runner's FMI 3.0 test FMU (test_fmu3.cpp) on the
TEST_FMU3_SCENARIOS, with Event Mode where its variant has it
(use_event_mode=True). FMPy records no String outputs, and writes an array
into one cell, which the comparison flattens in row-major order into the
runner's columns name[1], name[2], ...

FMPy is looked for in the directory given with --fmpy (the build's
BRIMGATE_FMPY_DIR), else in the one the environment variable
BRIMGATE_FMPY_DIR names, then among the installed packages. Without it, or
without the packages it needs, the test is skipped (exit status 77), except
in CI (CI=true), where that is a failure.

    fmpy_agreement_test.py --runner build/brimgate-run --fmu build/brimgate.fmu \
        --package package [--fmpy ../shared/hosts/fmpy/src] [--fmi3-fmu build/fmi3/brimgate.fmu] \
        [--test-fmu3-library build/runner/tests/brimgate_test_fmu3.so \
         --test-fmu3-descriptions build/runner/tests/test_fmu3]
"""
import argparse
import contextlib
import csv
import io
import math
import os
import subprocess
import sys
import tempfile
import zipfile

SKIPPED = 77

# Each scenario: an input file, the times, and start values. The shipped
# FMU switches on at a step that starts with the level at or above the upper
# threshold and off at one that starts with it at or below the lower one.
THRESHOLDS = {"upperThreshold": 2.0, "lowerThreshold": 1.0}
SCENARIOS = [
    {
        # Rows 1.25 s apart, steps of 0.125 s: a held input would never
        # reach either threshold.
        "name": "a continuous ramp crossing both thresholds between rows",
        "input": "time,level\n0,0\n1.25,3\n2.5,0\n",
        "start": 0.0, "stop": 2.5, "step": 0.125, "start_values": THRESHOLDS,
    },
    {
        # Ramps that land exactly on the lower threshold (at 0.75) and on the
        # upper one (at 2.5), where both hosts' arithmetic must agree.
        "name": "ramps landing on the thresholds",
        "input": "time,level\n0,1.5\n1.5,0.5\n1.75,0.5\n2.75,2.5\n",
        "start": 0.0, "stop": 3.0, "step": 0.25,
        "start_values": dict(THRESHOLDS, switchOutput=True),
    },
    {
        # At 0.1 the level is 1.0 exactly with FMPy's arithmetic, and
        # 0.9999999999999999 with v0 + (v1 - v0) * (t - t0) / (t1 - t0).
        "name": "an interpolated level that rounds onto the threshold",
        "input": "time,level\n0,0.1\n0.2,1.9\n0.4,0.1\n",
        "start": 0.0, "stop": 0.5, "step": 0.1,
        "start_values": {"upperThreshold": 1.0, "lowerThreshold": 0.2},
    },
    {
        "name": "jumps between communication points",
        "input": "time,level\n0,0\n0.3,0\n0.3,3\n0.7,3\n0.7,0.5\n1.3,0.5\n1.3,2.5\n2,2.5\n",
        "start": 0.0, "stop": 2.0, "step": 0.25, "start_values": THRESHOLDS,
    },
    {
        # Changes at 0.5 and 1.5 are on the grid, those at 0.6 and 1.1 off it.
        "name": "thresholds changed as held columns, on and off the grid",
        "input": ("time,upperThreshold,lowerThreshold,level\n"
                  "0,2,1,1.5\n0.5,1.4,1,1.5\n0.6,1.4,1.6,1.5\n1.1,1.2,1.6,1.5\n"
                  "1.5,1.2,1,1.5\n1.5,1.2,1,0.8\n2,1.2,1,0.8\n"),
        "start": 0.0, "stop": 2.0, "step": 0.25, "start_values": {},
    },
    {
        "name": "a start time other than 0 and a stop time off the grid",
        "input": "time,level\n0,0\n1,3\n2,0\n3,3\n",
        "start": 0.4, "stop": 2.9, "step": 0.25, "start_values": THRESHOLDS,
    },
    {
        # Initialization Mode gets the jump's first row, the first step its last.
        "name": "a jump at the start time",
        "input": "time,level\n0,0\n1,0.5\n1,3\n2,3\n2,0\n3,0\n",
        "start": 1.0, "stop": 3.0, "step": 0.25, "start_values": THRESHOLDS,
    },
    # Times that are the same within rounding are one time for the grid, the
    # stop time and the input file alike.
    {
        # 0.5 and 0.5000000000000001 are one time: the level jumps there.
        "name": "an interpolated jump at two times the same within rounding",
        "input": "time,level\n0,0\n0.5,0\n0.5000000000000001,3\n1,3\n",
        "start": 0.0, "stop": 1.0, "step": 0.25,
        "start_values": {"upperThreshold": 2.0, "lowerThreshold": 0.5},
    },
    {
        # (stop - start) / step is 1.0000000038: one step.
        "name": "a stop time on the grid within rounding at 100000",
        "input": "time,level\n100000,3\n",
        "start": 100000.0, "stop": 100000.001, "step": 0.001, "start_values": THRESHOLDS,
    },
    {
        # 26 steps and 2.3e-8: no tiny last step.
        "name": "a stop time on the grid within rounding at ten million",
        "input": "time,level\n10000000,3\n",
        "start": 1e7, "stop": 10000007.800000023, "step": 0.3, "start_values": THRESHOLDS,
    },
    {
        # The stop time is the point 29 * 0.1, and so is the jump at 2.9.
        "name": "a jump at the same time as a stop time on the grid",
        "input": "time,level\n0,0\n1,3\n2.9,0\n2.9,3\n",
        "start": 0.0, "stop": 2.900000001, "step": 0.1, "start_values": THRESHOLDS,
    },
]


# The runner's FMI 3.0 test FMU (test_fmu3.cpp says what each parameter
# scripts) from 0 to 1 in steps of 0.25, its DefaultExperiment; "fmpy" are
# simulate_fmu's options. Only where FMPy keeps to the standard: where it
# departs (runner/README.md) the two hosts give other rows.
EVENT_MODE = {"use_event_mode": True}
BOTH = {"use_event_mode": True, "early_return_allowed": True}
TEST_FMU3_SCENARIOS = [
    {"name": "test FMU: an early return into Event Mode, three rounds", "variant": "full", "fmpy": BOTH,
     "start_values": {"eventTime": 0.3, "rounds": 3}},
    {"name": "test FMU: eventHandlingNeeded at the end of a step", "variant": "no-early-return",
     "fmpy": EVENT_MODE, "start_values": {"eventTime": 0.3}},
    {"name": "test FMU: terminateSimulation from an early return", "variant": "full", "fmpy": BOTH,
     "start_values": {"terminateTime": 0.6}},
    {"name": "test FMU: terminateSimulation at the end of a step", "variant": "no-early-return",
     "fmpy": EVENT_MODE, "start_values": {"terminateTime": 0.6}},
    {"name": "test FMU: an input event between points, in Event Mode", "variant": "full", "fmpy": EVENT_MODE,
     "input": ("int32In", "Int32", [(0, -5), (0.6, -5), (0.6, 7), (1, 7)])},
    {"name": "test FMU: a jump of a continuous input, in Event Mode", "variant": "full", "fmpy": EVENT_MODE,
     "input": ("float32In", "Float32", [(0, 0.5), (0.5, 0.5), (0.5, 1.5), (1, 1.5)])},
    {"name": "test FMU: an input event on the grid of fixed steps, in Event Mode", "variant": "fixed-step",
     "fmpy": EVENT_MODE, "input": ("uint64In", "UInt64", [(0, 2**53 - 1), (0.5, 2**53 - 1), (0.5, 3), (1, 3)])},
    {"name": "test FMU: start values of every type, in Event Mode", "variant": "full", "fmpy": BOTH,
     "start_values": {"int8In": 127, "uint16In": 0, "int64In": -2**63, "uint64In": 2**64 - 1, "enumIn": -1,
                      "float32In": 0.1, "booleanIn": False, "offsets": None, "eventTime": 0.55}},
    {"name": "test FMU: an early return at an event handled inside the step", "variant": "no-event-mode",
     "fmpy": {"early_return_allowed": True}, "start_values": {"eventTime": 0.3}},
    {"name": "test FMU: two early returns without progress", "variant": "no-event-mode",
     "fmpy": {"early_return_allowed": True}, "start_values": {"stallTime": 0.5, "stallCount": 2}},
    {"name": "test FMU: an input change handled inside the step", "variant": "basic", "fmpy": {},
     "input": ("booleanIn", "Boolean", [(0, 1), (0.6, 0), (1, 0)])},
]


def give_up(failure, why):
    """Fails; or, for a missing tool (not a failure), skips, except in CI."""
    if failure or os.environ.get("CI") == "true":
        print("FAIL: " + why)
        sys.exit(1)
    print("SKIPPED: " + why)
    sys.exit(SKIPPED)


def import_fmpy(default_dir):
    sys.dont_write_bytecode = True  # FMPy's directory may be read-only, and is not ours
    for directory in (default_dir, os.environ.get("BRIMGATE_FMPY_DIR")):
        if directory and os.path.isdir(os.path.join(directory, "fmpy")):
            sys.path.insert(0, directory)
            break
    try:
        import numpy  # noqa: F401
        import lxml  # noqa: F401
        import fmpy
        import fmpy.util
        import fmpy.validation
    except ImportError as error:
        give_up(False, "FMPy or a package it needs is missing (%s); set BRIMGATE_FMPY_DIR to the directory "
                "holding FMPy's 'fmpy' package (before configuring, for ctest), and install python3-numpy and python3-lxml" % error)
    return fmpy


def reference_scenario(package):
    options = {}
    with open(os.path.join(package, "brimgate_ref.opt")) as lines:
        for line in lines:
            key, _, value = line.partition(",")
            options[key.strip()] = float(value)
    with open(os.path.join(package, "brimgate_in.csv")) as text:
        content = text.read()
    return {"name": "the reference scenario", "input": content, "start": options["StartTime"],
            "stop": options["StopTime"], "step": options["StepSize"], "start_values": {}}


def runner_rows(runner, fmu, scenario, input_file):
    command = [runner, "--start-time", repr(scenario["start"]), "--stop-time", repr(scenario["stop"]),
               "--step-size", repr(scenario["step"]), "--input", input_file]
    for name, value in scenario["start_values"].items():
        command += ["--start-value", "%s=%s" % (name, str(value).lower() if isinstance(value, bool) else repr(value))]
    command.append(fmu)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("brimgate-run failed (%d): %s" % (done.returncode, done.stderr.strip()))
    table = list(csv.reader(done.stdout.splitlines()))
    return table[0], [[float(cell) for cell in row] for row in table[1:]]


def fmpy_rows(fmpy, fmu, scenario, input_file, names):
    result = fmpy.simulate_fmu(fmu, start_time=scenario["start"], stop_time=scenario["stop"],
                               output_interval=scenario["step"], input=fmpy.util.read_csv(input_file),
                               start_values=dict(scenario["start_values"]), fmi_type="CoSimulation")
    return [[float(row[name]) for name in names] for row in result]


def differences(ours, theirs, names):
    """The first rows in which the two hosts differ, described."""
    found = []
    if len(ours) != len(theirs):
        found.append("%d rows from brimgate-run, %d from FMPy" % (len(ours), len(theirs)))
    for i, (a, b) in enumerate(zip(ours, theirs)):
        same_time = math.isclose(a[0], b[0], rel_tol=1e-9, abs_tol=1e-12)
        if not same_time or a[1:] != b[1:]:
            found.append("row %d: brimgate-run %s, FMPy %s" % (
                i + 1, dict(zip(names, a)), dict(zip(names, b))))
        if len(found) >= 5:
            break
    return found


def test_fmu3_archive(library, descriptions, variant, scratch):
    """The variant zipped with the library and a resources folder, as a host
    unpacks it: FMPy always passes a resource path, which must then exist."""
    path = os.path.join(scratch, "test-fmu3-%s.fmu" % variant)
    if not os.path.exists(path):
        platform = "x86_64-linux" if os.uname().machine == "x86_64" else "aarch64-linux"
        with zipfile.ZipFile(path, "w") as fmu:
            fmu.write(os.path.join(descriptions, variant + ".xml"), "modelDescription.xml")
            fmu.write(library, "binaries/%s/%s" % (platform, os.path.basename(library)))
            fmu.writestr("resources/readme.txt", "The FMU looks only whether this folder is there.\n")
    return path


def cell_value(text):
    """A runner's cell: an integer exactly, else a number."""
    try:
        return int(text)
    except ValueError:
        return float(text)


def test_fmu3_differences(fmpy, runner, fmu, scenario, scratch):
    """The runner's rows for a test FMU scenario, and where FMPy's differ."""
    import numpy
    starts = {name: value for name, value in scenario.get("start_values", {}).items() if value is not None}
    command = [runner]
    for name, value in starts.items():
        command += ["--start-value", "%s=%s" % (name, str(value).lower() if isinstance(value, bool) else repr(value))]
    options = dict(scenario["fmpy"], start_values=dict(starts))
    if "input" in scenario:
        name, type_name, rows = scenario["input"]
        input_file = os.path.join(scratch, "test-fmu3-input.csv")
        with open(input_file, "w") as text:
            text.write("time,%s\n" % name + "".join("%r,%r\n" % (t, v) for t, v in rows))
        command += ["--input", input_file]
        dtype = {"Int32": numpy.int32, "UInt64": numpy.uint64, "Boolean": numpy.bool_,
                 "Float32": numpy.float32}[type_name]
        options["input"] = numpy.array(rows, dtype=[("time", numpy.float64), (name, dtype)])
    command.append(fmu)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        return 0, ["brimgate-run failed (%d): %s" % (done.returncode, done.stderr.strip())]
    table = list(csv.reader(done.stdout.splitlines()))
    header = table[0]
    # FMPy prints a warning for each input without a column.
    with contextlib.redirect_stdout(io.StringIO()):
        result = fmpy.simulate_fmu(fmu, fmi_type="CoSimulation", **options)
    strings = {v.name for v in fmpy.read_model_description(fmu).modelVariables if v.type == "String"}
    kept = [j for j, name in enumerate(header) if name not in strings]
    ours = [[cell_value(row[j]) for j in kept] for row in table[1:]]
    found = [] if strings & set(header) else ["no String output among the runner's columns"]
    theirs = []
    for row in result:
        values = []
        for j in kept:
            name, _, index = header[j].partition("[")
            if name not in result.dtype.names:
                return len(ours), ["FMPy records no column %s" % header[j]]
            value = row[name]
            values.append((value.flatten()[int(index[:-1]) - 1] if index else value).item())
        theirs.append(values)
    names = [header[j] for j in kept]
    found += differences(ours, theirs, names)
    if len({tuple(row[1:]) for row in ours}) < 2 and "start_values" not in scenario:
        found.append("the outputs never change, so the rows show nothing of the rules")
    return len(ours), found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runner", required=True)
    parser.add_argument("--fmu", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--fmpy", help="a directory holding FMPy's 'fmpy' package")
    parser.add_argument("--fmi3-fmu", help="brimgate's FMI 3.0 archive")
    parser.add_argument("--test-fmu3-library", help="the runner's FMI 3.0 test FMU's binary")
    parser.add_argument("--test-fmu3-descriptions", help="the folder of its variants' descriptions")
    arguments = parser.parse_args()
    fmpy = import_fmpy(arguments.fmpy)

    archives = [arguments.fmu] + ([arguments.fmi3_fmu] if arguments.fmi3_fmu else [])
    for archive in archives:
        problems = fmpy.validation.validate_fmu(archive)
        if problems:
            give_up(True, "FMPy finds problems in %s:\n  %s" % (archive, "\n  ".join(problems)))
        print("validate_fmu(%s): no problem" % archive)

    failed = False

    def report(name, count, found):
        nonlocal failed
        print("%s: %s (%d rows)" % ("DIFFERENT" if found else "same", name, count))
        for line in found:
            print("  " + line)
        failed = failed or bool(found)

    with tempfile.TemporaryDirectory() as scratch:
        for number, scenario in enumerate([reference_scenario(arguments.package)] + SCENARIOS):
            input_file = os.path.join(scratch, "in%d.csv" % number)
            with open(input_file, "w") as text:
                text.write(scenario["input"])
            fmi2_rows = None
            for archive in archives:
                label = "" if archive == arguments.fmu else " (FMI 3.0 archive)"
                header, ours = runner_rows(arguments.runner, archive, scenario, input_file)
                theirs = fmpy_rows(fmpy, archive, scenario, input_file, header)
                found = differences(ours, theirs, header)
                if len({tuple(row[1:]) for row in ours}) < 2:
                    found.append("the outputs never change, so the rows show nothing of the rules")
                if fmi2_rows is None:
                    fmi2_rows = ours
                elif ours != fmi2_rows:
                    found.append("brimgate-run's rows differ from those of the FMI 2.0 archive")
                report(scenario["name"] + label, len(ours), found)
        if arguments.test_fmu3_library and arguments.test_fmu3_descriptions:
            for scenario in TEST_FMU3_SCENARIOS:
                fmu = test_fmu3_archive(arguments.test_fmu3_library, arguments.test_fmu3_descriptions,
                                        scenario["variant"], scratch)
                report(scenario["name"], *test_fmu3_differences(fmpy, arguments.runner, fmu, scenario, scratch))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
