#!/usr/bin/python3
"""examples/dask_sweep.py against brimgate-run in one process.

    dask_sweep_test.py BRIMGATE_RUN FMU DASK_SWEEP

A LocalCluster of two workers runs sweeps in shards through the example; each
merged summary must equal, byte for byte, the summary that brimgate-run
writes for the same sweep on its own, and its standard output, not a
terminal here, must be plain lines. Skipped (exit 77) without Python's
distributed package, except under CI=true, where that is a failure.
"""

import os
import subprocess
import sys
import tempfile
import unittest

SKIP = 77

RUNNER, FMU, EXAMPLE = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)

# A ramp of the level up to 2 and back, shared by every run.
INPUT = "time,level\n0,0\n2,2\n4,0\n"
OPTIONS = ["--stop-time", "4", "--step-size", "0.05"]


def table(runs):
    """Thresholds on a grid that puts some runs on, some off, some switching."""
    lines = ["upperThreshold,lowerThreshold,spareInteger,spareBoolean0"]
    for i in range(runs):
        upper = 0.25 + (i % 17) * 0.125
        lower = upper - 0.1 - (i % 5) * 0.3
        lines.append("%r,%r,%d,%s" % (upper, lower, i, "true" if i % 2 else "0"))
    return "\n".join(lines) + "\n"


class DaskSweep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from distributed import LocalCluster

        # The workers find brimgate-run as the example's docstring asks.
        os.environ["BRIMGATE_RUN"] = RUNNER
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                   dashboard_address=None)
        cls.scratch = tempfile.TemporaryDirectory()
        cls.input = cls.file("in.csv", INPUT)

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()
        cls.scratch.cleanup()

    @classmethod
    def file(cls, name, text):
        path = os.path.join(cls.scratch.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def options(self):
        return OPTIONS + ["--input", self.input]

    def single(self, table_path):
        summary = os.path.join(self.scratch.name, "single.csv")
        done = subprocess.run([RUNNER, "--sweep", table_path, "--summary", summary] + self.options() + [FMU],
                              stderr=subprocess.PIPE, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(summary, "rb") as f:
            return f.read()

    def through_dask(self, table_path, shards, summary):
        done = subprocess.run([sys.executable, EXAMPLE, "--scheduler", self.cluster.scheduler_address,
                               "--shards", str(shards), "--summary", summary, FMU, table_path, "--"]
                              + self.options(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Decoded here rather than in text mode, which would turn a carriage
        # return into a newline.
        done.stdout = done.stdout.decode()
        done.stderr = done.stderr.decode(errors="replace")
        return done

    def assertPlainLines(self, output, shards):
        """Off a terminal the progress is a plain line per shard: no escape
        sequence or carriage return of a progress bar, a newline at the end."""
        self.assertNotIn("\x1b", output)
        self.assertNotIn("\r", output)
        self.assertTrue(output.endswith("\n"), repr(output[-40:]))
        lines = output.splitlines()
        self.assertEqual(len(lines), shards, output)
        self.assertEqual(sorted(line.split(" ")[1] for line in lines),
                         sorted("%d/%d" % (i, shards) for i in range(shards)), output)

    def test_merged_shards_equal_one_process(self):
        # More shards than workers, and a table smaller than the shard count.
        for runs, shards in ((300, 4), (3, 4)):
            with self.subTest(runs=runs, shards=shards):
                path = self.file("table-%d.csv" % runs, table(runs))
                summary = os.path.join(self.scratch.name, "merged-%d.csv" % runs)
                done = self.through_dask(path, shards, summary)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertPlainLines(done.stdout, shards)
                with open(summary, "rb") as f:
                    merged = f.read()
                self.assertEqual(merged.count(b"\n"), runs + 1)
                self.assertEqual(merged, self.single(path))

    def test_a_refused_table_exits_2_without_a_summary(self):
        path = self.file("bad.csv", "upperThreshold,lowerThreshold\n1,0\n2,high\n")
        summary = os.path.join(self.scratch.name, "refused.csv")
        done = self.through_dask(path, 2, summary)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("'high' is not a number", done.stderr)
        self.assertFalse(os.path.exists(summary))


def main():
    if RUNNER is None:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        import distributed  # noqa: F401
    except ImportError as error:
        message = "Python's distributed package is missing (%s): apt-get install python3-distributed" % error
        if os.environ.get("CI") == "true":
            print("FAIL: " + message, file=sys.stderr)
            return 1
        print("SKIP: " + message, file=sys.stderr)
        return SKIP
    result = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
