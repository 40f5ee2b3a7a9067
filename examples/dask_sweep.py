#!/usr/bin/python3
"""Spread a brimgate-run sweep over a Dask cluster.

    examples/dask_sweep.py [--scheduler ADDRESS] [--shards N] --summary FILE
                           FMU TABLE [-- OPTIONS]

The sweep's table is cut into N shards, the rows whose index modulo N is I
for I = 0 to N - 1. Each shard is one Dask task, which runs

    brimgate-run --sweep TABLE --shard I/N --summary SUMMARY [OPTIONS] FMU

in a scratch directory of its worker (also its TMPDIR, where the FMU is
unpacked) and hands back that summary. The summaries are merged, rows sorted
by run, into FILE, which then holds byte for byte what one brimgate-run
would have written for the whole table. The shards are shown as they end:
on a terminal by Dask's progress bar, elsewhere (a log, a pipe) by a plain
line each on standard output. The runner's own messages come back on
standard error, each line after the shard's name.

    --scheduler ADDRESS  a running scheduler, e.g. tcp://head:8786; without
                         it, a LocalCluster is started on this machine
    --shards N           default: the number of workers of the cluster
    --summary FILE       where the merged summary goes
    OPTIONS              passed to every brimgate-run as they stand:
                         --stop-time, --step-size, --input, --start-value...

Each shard runs its rows on as many threads as its worker has (--jobs),
unless OPTIONS give --jobs. The exit status is the runner's: 0 when every run
succeeded, 1 when a run or a shard failed, 2 when the runner refused what it
was asked (a bad table or option: no summary is written then), 130 or 143
after SIGINT or SIGTERM.

What the workers need:
- brimgate-run on their PATH, or its path in BRIMGATE_RUN in their
  environment. (The workers of the LocalCluster this script starts share its
  environment, so it then looks for the runner itself to say early when it
  is missing.)
- the FMU, the table and the files that OPTIONS name, where they can read
  them. Either on a file system that every worker mounts at the same path
  (give absolute paths: relative ones are taken from the directory this
  script runs in for the FMU and the table, but from the shard's scratch
  directory for anything in OPTIONS), or uploaded to every worker beforehand
  with distributed's Client.upload_file, from any Python session connected to
  the scheduler:

      from distributed import Client
      client = Client("tcp://head:8786")
      client.upload_file("/data/brimgate.fmu")
      client.upload_file("/data/table.csv")

  A worker that cannot see the FMU or the table at its absolute path looks
  for it by its file name in its own directory, where upload_file puts it.
- Python with distributed (Debian: python3-distributed), the same version as
  this script's.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

# The runner's progress lines, which a shard's standard error need not repeat.
PROGRESS = re.compile(r"^brimgate-run: \d+ of \d+ runs done")


def find_runner():
    """brimgate-run as BRIMGATE_RUN names it, or on the PATH; None if neither."""
    named = os.environ.get("BRIMGATE_RUN")
    if named:
        return named if os.access(named, os.X_OK) else None
    return shutil.which("brimgate-run")


def worker_path(path, directory):
    """`path` as a worker sees it: where it is, else uploaded under its name."""
    if os.path.exists(path):
        return path
    uploaded = os.path.join(directory, os.path.basename(path))
    return uploaded if os.path.exists(uploaded) else path


def run_shard(fmu, table, index, count, options):
    """One Dask task: the shard's brimgate-run. Returns (status, summary, stderr)."""
    from distributed import get_worker

    worker = get_worker()
    runner = find_runner()
    if runner is None:
        return (1, "", "brimgate-run not found on the PATH of worker %s (set BRIMGATE_RUN)\n"
                % worker.address)
    local = worker.local_directory
    threads = worker.state.nthreads if hasattr(worker, "state") else worker.nthreads
    scratch = tempfile.mkdtemp(prefix="brimgate-sweep-", dir=local)
    try:
        summary = os.path.join(scratch, "summary.csv")
        command = [runner, "--sweep", worker_path(table, local), "--shard", "%d/%d" % (index, count),
                   "--summary", summary, "--jobs", str(threads)]
        command += options + [worker_path(fmu, local)]
        environment = dict(os.environ, TMPDIR=scratch)
        done = subprocess.run(command, cwd=scratch, env=environment, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, errors="replace")
        text = ""
        if os.path.exists(summary):
            with open(summary, encoding="utf-8", newline="") as f:
                text = f.read()
        status = done.returncode if done.returncode >= 0 else 128 - done.returncode
        return (status, text, done.stderr)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def records(text):
    """The CSV records of `text`, each with its line end; a record runs over a
    line end that sits inside double quotes."""
    result = []
    start = 0
    quoted = False
    for i, c in enumerate(text):
        if c == '"':
            quoted = not quoted
        elif c == "\n" and not quoted:
            result.append(text[start:i + 1])
            start = i + 1
    if start < len(text):
        result.append(text[start:])
    return result


def merge(summaries):
    """One summary from those of the shards: the header once, rows by run."""
    header = None
    rows = []
    for text in summaries:
        lines = records(text)
        if not lines:
            continue
        if header is None:
            header = lines[0]
        elif lines[0] != header:
            raise ValueError("the shards' summaries have different headers")
        rows += lines[1:]
    rows.sort(key=lambda row: int(row.split(",", 1)[0]))
    return (header or "") + "".join(rows)


def write_atomically(path, text):
    """`text` to `path` through a temporary file beside it, as the runner does."""
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=directory)
    try:
        with os.fdopen(handle, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


class Terminated(Exception):
    pass


def on_sigterm(number, frame):
    raise Terminated()


def parse_arguments(argv):
    if "--" in argv:
        split = argv.index("--")
        argv, options = argv[:split], argv[split + 1:]
    else:
        options = []
    parser = argparse.ArgumentParser(
        prog="dask_sweep.py", description="Spread a brimgate-run sweep over a Dask cluster.",
        usage="%(prog)s [--scheduler ADDRESS] [--shards N] --summary FILE FMU TABLE [-- OPTIONS]")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running scheduler (default: a LocalCluster on this machine)")
    parser.add_argument("--shards", type=int, metavar="N",
                        help="number of shards (default: the cluster's worker count)")
    parser.add_argument("--summary", required=True, metavar="FILE", help="the merged summary")
    parser.add_argument("fmu", metavar="FMU")
    parser.add_argument("table", metavar="TABLE")
    arguments = parser.parse_args(argv)
    if arguments.shards is not None and arguments.shards < 1:
        parser.error("--shards must be at least 1")
    arguments.options = options
    return arguments


def show_progress(futures, count):
    """Dask's progress bar on a terminal; elsewhere, where its redrawing
    would leave control characters, a line as each shard ends."""
    from distributed import as_completed, progress

    if sys.stdout.isatty():
        progress(futures)
        print(flush=True)
        return
    for done, future in enumerate(as_completed(futures), 1):
        print("shard %d/%d ended (%d of %d)" % (futures.index(future), count, done, count),
              flush=True)


def sweep(arguments):
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        print("dask_sweep.py: error: Python's distributed package is missing "
              "(Debian: apt-get install python3-distributed)", file=sys.stderr)
        return 1
    # The workers of a LocalCluster see this environment: say early when it
    # lacks the runner. A remote cluster's workers answer for themselves.
    if not arguments.scheduler and find_runner() is None:
        print("dask_sweep.py: error: brimgate-run is neither on the PATH nor where BRIMGATE_RUN points",
              file=sys.stderr)
        return 1
    fmu = os.path.abspath(arguments.fmu)
    table = os.path.abspath(arguments.table)

    cluster = None
    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(dashboard_address=None)
        client = Client(cluster)
    futures = []
    try:
        client.wait_for_workers(1, timeout=120)
        count = arguments.shards or len(client.scheduler_info()["workers"])
        futures = [client.submit(run_shard, fmu, table, i, count, arguments.options, pure=False)
                   for i in range(count)]
        show_progress(futures, count)
        results = client.gather(futures)
    except BaseException:
        client.cancel(futures)
        raise
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    statuses = []
    for index, (status, _, errors) in enumerate(results):
        for line in errors.splitlines():
            if not PROGRESS.match(line):
                print("shard %d/%d: %s" % (index, count, line), file=sys.stderr)
        statuses.append(status)
    if 2 in statuses:
        return 2
    broken = [i for i, status in enumerate(statuses) if status not in (0, 1)]
    if broken:
        print("dask_sweep.py: error: shard %d/%d ended with status %d; no summary written"
              % (broken[0], count, statuses[broken[0]]), file=sys.stderr)
        return 1
    write_atomically(arguments.summary, merge(summary for _, summary, _ in results))
    return 1 if 1 in statuses else 0


def main(argv):
    arguments = parse_arguments(argv)
    signal.signal(signal.SIGTERM, on_sigterm)
    try:
        return sweep(arguments)
    except KeyboardInterrupt:
        print("dask_sweep.py: interrupted", file=sys.stderr)
        return 128 + signal.SIGINT
    except Terminated:
        print("dask_sweep.py: terminated", file=sys.stderr)
        return 128 + signal.SIGTERM
    except Exception as error:  # the cluster's failures: a lost worker, a scheduler out of reach
        print("dask_sweep.py: error: %s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
