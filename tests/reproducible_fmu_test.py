#!/usr/bin/python3
"""brimgate.fmu's bytes depend on the staged contents alone.

The build's staged entries are copied into two fresh directories, whose files
get different modification and access times, permissions and creation order,
as two checkouts built at two times would have them. Each copy is zipped by
the build's own writer; both archives must equal the build's brimgate.fmu
byte for byte, and every entry must carry only the fixed time and no extra
field from which a file system's times could leak in.
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile

DAY = 24 * 3600


def stage_copy(source, target, entries, mtime, mode, order):
    """Copies the entries into target with the given times, mode and order."""
    shutil.rmtree(target, ignore_errors=True)
    for name in order(entries):
        path = os.path.join(target, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(os.path.join(source, *name.split("/")), path)
        os.chmod(path, mode)
        os.utime(path, (mtime - 7, mtime))


def zip_stage(command, stage, output, entries, epoch):
    subprocess.run(command + ["--time", str(epoch), "--directory", stage, "--output", output]
                   + entries, check=True)
    with open(output, "rb") as file:
        return file.read()


def problems_of_entries(path, epoch):
    """What in the archive's entries a file system could have put there."""
    expected = time.gmtime(max(epoch, 315532800))[:6]
    expected = expected[:5] + (expected[5] // 2 * 2,)  # zip times count in two seconds
    found = []
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.date_time != expected:
                found.append(f"{info.filename}: time {info.date_time}, not {expected}")
            if info.extra:
                found.append(f"{info.filename}: extra field {info.extra.hex()}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fmu", required=True, help="the build's brimgate.fmu")
    parser.add_argument("--stage", required=True, help="the build's staging directory")
    parser.add_argument("--time", type=int, required=True, help="the build's fixed time")
    parser.add_argument("--scratch", required=True, help="a directory this test may replace")
    parser.add_argument("--zip-command", nargs="+", required=True)
    parser.add_argument("--entries", nargs="+", required=True)
    args = parser.parse_args()

    with open(args.fmu, "rb") as file:
        built = file.read()
    now = int(time.time())
    archives = {}
    for label, mtime, mode, order in (("now", now, 0o644, sorted),
                                      ("earlier", now - 400 * DAY, 0o600,
                                       lambda names: sorted(names, reverse=True))):
        stage = os.path.join(args.scratch, label)
        stage_copy(args.stage, stage, args.entries, mtime, mode, order)
        output = os.path.join(args.scratch, label + ".fmu")
        archives[label] = zip_stage(args.zip_command, stage, output, args.entries, args.time)

    failures = []
    for label, data in archives.items():
        if data != built:
            failures.append(f"the copy staged {label} zips to other bytes than {args.fmu}")
    failures += problems_of_entries(args.fmu, args.time)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{args.fmu}: {len(built)} bytes, the same from both stagings")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
