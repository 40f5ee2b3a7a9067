#!/usr/bin/python3
"""The FMU's sources as a host builds them keep every promise of the library.

A scratch copy of the archive (brimgate.fmu or fmi3/brimgate.fmu) is unpacked
without its binaries and built by FMPy's fmpy.build.build_platform_binary, as
a host does for a platform without a binary: the files of <SourceFiles> (FMI
2.0) or of sources/buildDescription.xml (FMI 3.0), sources/ as the include
path, the machine's default compiler, no flag of ours. The test programs named
on the command line then run against the library so built, which they load
from BRIMGATE_LIBRARY.

FMPy is found on PYTHONPATH. Where it (or a package it needs) is missing the
test is skipped (exit 77), except in CI (CI=true), where that is a failure.
"""

import argparse
import os
import shutil
import subprocess
import sys
import zipfile

SKIPPED = 77

# The host's build sees none of the build settings of whoever runs the test.
BUILD_SETTINGS = ("CC", "CXX", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CMAKE_GENERATOR",
                  "CMAKE_BUILD_TYPE", "CMAKE_TOOLCHAIN_FILE", "CMAKE_EXPORT_COMPILE_COMMANDS")


def import_fmpy():
    try:
        import fmpy
        import fmpy.build
        return fmpy
    except ImportError as error:
        return str(error)


def run(command, env=None, log=None):
    """Runs a command; its combined output, and whether it succeeded."""
    result = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, text=True, errors="replace")
    if log:
        with open(log, "w") as file:
            file.write(result.stdout)
    return result.stdout, result.returncode == 0


def build_from_sources(fmpy, fmu, scratch):
    """Unpacks fmu into scratch without binaries and builds it there; the library's path."""
    unpacked = os.path.join(scratch, "fmu")
    build = os.path.join(scratch, "build")
    os.makedirs(build)
    with zipfile.ZipFile(fmu) as archive:
        archive.extractall(unpacked)
    shutil.rmtree(os.path.join(unpacked, "binaries"))
    description = fmpy.read_model_description(unpacked)
    # Each version names the platform folders its own way.
    folder = fmpy.platform if description.fmiVersion == "2.0" else fmpy.platform_tuple
    library = os.path.join(unpacked, "binaries", folder,
                           description.coSimulation.modelIdentifier + fmpy.sharedLibraryExtension)

    env = {name: value for name, value in os.environ.items() if name not in BUILD_SETTINGS}
    build_it = "import sys, fmpy.build; fmpy.build.build_platform_binary(sys.argv[1], sys.argv[2])"
    output, built = run([sys.executable, "-c", build_it, unpacked, build], env=env,
                        log=os.path.join(scratch, "build.log"))
    if not built or not os.path.isfile(library):
        sys.stdout.write(output)
        raise SystemExit(f"FAIL: FMPy's build of the sources gave no {library}")
    return library, compiler_of(build)


def compiler_of(build):
    compilers = []
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(("CMAKE_CXX_COMPILER:", "CMAKE_C_COMPILER:")):
                compilers.append(line.split("=", 1)[1].strip())
    return " and ".join(compilers) or "unknown"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fmu", required=True, help="the archive, with sources/")
    parser.add_argument("--scratch", required=True, help="a directory this test may replace")
    parser.add_argument("programs", nargs="+", help="test programs that load BRIMGATE_LIBRARY")
    args = parser.parse_args()

    fmpy = import_fmpy()
    if isinstance(fmpy, str):
        why = f"FMPy cannot be imported ({fmpy}); PYTHONPATH={os.environ.get('PYTHONPATH', '')}"
        if os.environ.get("CI") == "true":
            print(f"FAIL: {why}")
            return 1
        print(f"SKIPPED: {why}. Point BRIMGATE_FMPY_DIR at FMPy's src/ directory, or "
              f"pip install fmpy, to run the test")
        return SKIPPED

    scratch = os.path.abspath(args.scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    library, compiler = build_from_sources(fmpy, os.path.abspath(args.fmu), scratch)
    print(f"FMPy {fmpy.__version__} built {library} with {compiler}")

    env = dict(os.environ, BRIMGATE_LIBRARY=library)
    failures = []
    # A program that ignored the variable would test our own build instead.
    missing = dict(env, BRIMGATE_LIBRARY=os.path.join(scratch, "no-such-library.so"))
    _, loaded = run([args.programs[0], "--gtest_brief=1"], env=missing)
    if loaded:
        failures.append(f"{args.programs[0]} passes with BRIMGATE_LIBRARY naming no file: "
                        "it does not load the library it is given")
    for program in args.programs:
        name = os.path.basename(program)
        output, passed = run([program, "--gtest_brief=1"], env=env,
                             log=os.path.join(scratch, name + ".log"))
        print(f"{'passed' if passed else 'FAILED'}: {name}")
        if not passed:
            sys.stdout.write(output)
            failures.append(f"{name} fails against the host's build")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
