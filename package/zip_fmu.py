#!/usr/bin/env python3
"""Writes an FMU archive whose bytes depend only on the staged files' contents.

    zip_fmu.py --time EPOCH --directory STAGE --output FILE ENTRY...

Each ENTRY is a path relative to STAGE, with forward slashes; the archive holds
exactly these entries, in sorted order, each deflated, as a plain Unix file
with the same fixed time and fixed permissions, and without the extra fields
(access and change times, owners) that general zip tools take from the file
system. The archive is written beside FILE and renamed over it, so a failed
run leaves no partial archive behind.
"""

import argparse
import os
import sys
import tempfile
import time
import zipfile

# The zip format's time stamps start in 1980 and end in 2107.
EARLIEST = 315532800  # 1980-01-01 00:00:00 UTC
LATEST = 4354819198  # 2107-12-31 23:59:58 UTC

UNIX = 3
REGULAR_FILE = 0o100000


def entry_info(name, epoch):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(epoch)[:6])
    info.create_system = UNIX
    # Programs keep their execute bit when a host unpacks with permissions.
    mode = 0o755 if name.startswith("binaries/") else 0o644
    info.external_attr = (REGULAR_FILE | mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def refusal(directory, name):
    """Why NAME cannot be an entry, or None when it can."""
    parts = name.split("/")
    if not name or name.startswith("/") or "\\" in name or any(p in ("", ".", "..") for p in parts):
        return "not a plain relative path with forward slashes"
    path = os.path.join(directory, *parts)
    if os.path.islink(path) or not os.path.isfile(path):
        return "not a regular file in " + directory
    return None


def write_archive(output, directory, names, epoch):
    epoch = min(max(epoch, EARLIEST), LATEST)
    handle, partial = tempfile.mkstemp(prefix=".zip-", dir=os.path.dirname(os.path.abspath(output)))
    try:
        with os.fdopen(handle, "wb") as file, zipfile.ZipFile(file, "w") as archive:
            for name in sorted(set(names)):
                with open(os.path.join(directory, *name.split("/")), "rb") as source:
                    archive.writestr(entry_info(name, epoch), source.read(), compresslevel=9)
        # mkstemp makes the file private; an archive is for everyone to read.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(partial, 0o666 & ~umask)
        os.replace(partial, output)
    except BaseException:
        os.unlink(partial)
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--time", type=int, required=True,
                        help="seconds since 1970, the time of every entry")
    parser.add_argument("--directory", required=True, help="the staging directory")
    parser.add_argument("--output", required=True, help="the archive to write")
    parser.add_argument("entries", nargs="+", help="paths relative to the staging directory")
    args = parser.parse_args(argv)
    for name in args.entries:
        why = refusal(args.directory, name)
        if why:
            print(f"zip_fmu.py: entry {name!r}: {why}", file=sys.stderr)
            return 1
    write_archive(args.output, args.directory, args.entries, args.time)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
