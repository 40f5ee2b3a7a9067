#!/usr/bin/python3
"""One model behind both archives: FMPy gets the same rows from each.

fmi3/brimgate.fmu must pass FMPy's validate_fmu without a problem. Then each
scenario of the runner's FMPy agreement test (the reference scenario and its
table, imported from that test, not copied) runs through FMPy's simulate_fmu
on the FMI 2.0 and on the FMI 3.0 archive, with the same input file, times
and start values: both must give the same rows, value for value. Last, one
FMU3Slave runs every scenario in turn, reset with fmi3Reset between runs,
and must give each scenario the rows of a fresh instance.

FMPy is found on PYTHONPATH. Where it (or a package it needs) is missing the
test is skipped (exit 77), except in CI (CI=true), where that is a failure.

    fmpy_archives_test.py --fmi2 build/brimgate.fmu --fmi3 build/fmi3/brimgate.fmu \
        --package package --scenarios runner/tests/fmpy_agreement_test.py --scratch DIR
"""
import argparse
import importlib.util
import os
import shutil
import sys
import zipfile

SKIPPED = 77


def import_fmpy():
    sys.dont_write_bytecode = True  # FMPy's directory may be read-only, and is not ours
    try:
        import numpy  # noqa: F401
        import lxml  # noqa: F401
        import fmpy
        import fmpy.fmi3
        import fmpy.util
        import fmpy.validation
        return fmpy
    except ImportError as error:
        why = (f"FMPy or a package it needs cannot be imported ({error}); "
               f"PYTHONPATH={os.environ.get('PYTHONPATH', '')}")
        if os.environ.get("CI") == "true":
            print("FAIL: " + why)
            sys.exit(1)
        print(f"SKIPPED: {why}. Point BRIMGATE_FMPY_DIR at FMPy's src/ directory, or "
              "pip install fmpy, and install python3-numpy and python3-lxml, to run the test")
        sys.exit(SKIPPED)


def scenario_table(path, package):
    """The runner test's scenarios, the reference scenario first."""
    spec = importlib.util.spec_from_file_location("fmpy_agreement_test", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [module.reference_scenario(package)] + list(module.SCENARIOS)


def simulate(fmpy, fmu, scenario, input_file, instance=None):
    """FMPy's rows for the scenario, as lists of (name, value) pairs."""
    result = fmpy.simulate_fmu(fmu, start_time=scenario["start"], stop_time=scenario["stop"],
                               output_interval=scenario["step"],
                               input=fmpy.util.read_csv(input_file),
                               start_values=dict(scenario["start_values"]),
                               fmi_type="CoSimulation", fmu_instance=instance)
    names = result.dtype.names
    return [[(name, row[name].item()) for name in names] for row in result]


def differences(label, first, second, rows_a, rows_b):
    """The first rows in which two runs differ, described."""
    found = []
    if len(rows_a) != len(rows_b):
        found.append(f"{len(rows_a)} rows from {first}, {len(rows_b)} from {second}")
    for number, (a, b) in enumerate(zip(rows_a, rows_b), start=1):
        if a != b:
            found.append(f"row {number}: {first} {dict(a)}, {second} {dict(b)}")
        if len(found) >= 5:
            break
    return [f"{label}: {line}" for line in found]


def fresh_slave(fmpy, fmu, scratch):
    """An instantiated FMU3Slave of the unpacked archive, and its directory."""
    unpacked = os.path.join(scratch, "fmi3")
    with zipfile.ZipFile(fmu) as archive:
        archive.extractall(unpacked)
    description = fmpy.read_model_description(unpacked)
    slave = fmpy.fmi3.FMU3Slave(guid=description.instantiationToken, unzipDirectory=unpacked,
                                modelIdentifier=description.coSimulation.modelIdentifier,
                                instanceName="reused")
    slave.instantiate()
    return slave, unpacked


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fmi2", required=True, help="the FMI 2.0 archive")
    parser.add_argument("--fmi3", required=True, help="the FMI 3.0 archive")
    parser.add_argument("--package", required=True, help="the reference scenario's folder")
    parser.add_argument("--scenarios", required=True,
                        help="the runner's FMPy agreement test, whose scenarios are run")
    parser.add_argument("--scratch", required=True, help="a directory this test may replace")
    args = parser.parse_args()
    fmpy = import_fmpy()

    problems = fmpy.validation.validate_fmu(args.fmi3)
    if problems:
        print(f"FAIL: FMPy finds problems in {args.fmi3}:\n  " + "\n  ".join(problems))
        return 1
    print(f"validate_fmu({args.fmi3}): no problem")

    scratch = os.path.abspath(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    scenarios = scenario_table(args.scenarios, args.package)
    failures = []
    fresh = []
    for number, scenario in enumerate(scenarios):
        input_file = os.path.join(scratch, f"in{number}.csv")
        with open(input_file, "w") as text:
            text.write(scenario["input"])
        fmi2_rows = simulate(fmpy, args.fmi2, scenario, input_file)
        fmi3_rows = simulate(fmpy, args.fmi3, scenario, input_file)
        found = differences(scenario["name"], "FMI 2.0", "FMI 3.0", fmi2_rows, fmi3_rows)
        if len({tuple(row[1:]) for row in fmi3_rows}) < 2:
            found.append(f"{scenario['name']}: the outputs never change, so the rows show "
                         "nothing of the law")
        print(f"{'DIFFERENT' if found else 'same'}: {scenario['name']} ({len(fmi3_rows)} rows)")
        failures += found
        fresh.append((scenario, input_file, fmi3_rows))

    # Every scenario leaves other values behind (thresholds, the output, the
    # time), which a reset that kept any would carry into the next run.
    slave, unpacked = fresh_slave(fmpy, args.fmi3, scratch)
    try:
        for number, (scenario, input_file, expected) in enumerate(fresh):
            if number > 0:
                slave.reset()
            rows = simulate(fmpy, unpacked, scenario, input_file, instance=slave)
            found = differences(scenario["name"], "a fresh instance", "one reset", expected, rows)
            print(f"{'DIFFERENT' if found else 'same'} after fmi3Reset: {scenario['name']}")
            failures += found
    finally:
        slave.freeInstance()

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
