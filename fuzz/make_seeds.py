#!/usr/bin/env python3
"""Writes the seed corpus of brimgate_fuzz to fuzz/corpus/: a few host
programs in the fuzzer's input encoding (see call_sequence_fuzzer.cpp), each
a plausible run that the fuzzer then mutates. Run it after changing the
encoding; the seeds are committed."""
import math
import pathlib
import struct

OPS = ["instantiate", "freeInstance", "setDebugLogging", "setupExperiment", "lifecycle",
       "getReal", "getInteger", "getBoolean", "getString", "setReal", "setInteger",
       "setBoolean", "setString", "setStringExport", "doStep", "statusQuery", "derivatives",
       "unsupported", "constants", "hooks", "hostControl"]
OP = {name: i for i, name in enumerate(OPS)}
REALS = {0.0: 0, 1.0: 2, -1.0: 3, 0.5: 4, 2.0: 5, 1.5: 6, 3.0: 7}
LIFECYCLE = {"enter": 0, "exit": 1, "terminate": 2, "reset": 3, "cancel": 4}
NULL_HANDLE = 7


def real(value):
    """A real argument: one of the fuzzer's special values by index, or raw."""
    if value == 0.0 and math.copysign(1.0, value) < 0:
        return bytes([1])
    if value in REALS:
        return bytes([REALS[value]])
    return bytes([32]) + struct.pack("<d", value)


def text(value):
    """A text argument: None, a short literal, or ("back", slot, offset)."""
    if value is None:
        return bytes([0])
    if isinstance(value, tuple):
        _, slot, offset = value
        return bytes([6, slot, offset])
    data = value.encode()
    assert len(data) < 48
    return bytes([2, len(data)]) + data


class Program:
    def __init__(self):
        self.data = bytearray()

    def op(self, name, *parts):
        self.data.append(OP[name])
        for part in parts:
            self.data += part if isinstance(part, (bytes, bytearray)) else bytes([part])
        return self

    def instantiate(self, slot, logging=1, model_exchange=False):
        # record kind 6: complete; name kind 1: "inst<slot>"; guid kind 0: the model's
        return self.op("instantiate", slot, 6, 1, 0, 1, 0 if model_exchange else 1, logging, 0,
                       text(None))

    def lifecycle(self, slot, what):
        return self.op("lifecycle", slot, LIFECYCLE[what])

    def set_reals(self, slot, pairs):
        return self.op("setReal", slot, len(pairs), bytes(vr for vr, _ in pairs),
                       b"".join(real(v) for _, v in pairs))

    def get(self, kind, slot, vrs):
        return self.op(kind, slot, len(vrs), bytes(vrs))

    def set_strings(self, slot, texts):
        return self.op("setString", slot, len(texts), bytes(len(texts)),
                       b"".join(text(t) for t in texts))

    def step(self, slot, size=0.5, point=0.0):
        return self.op("doStep", slot, real(point), real(size), 1)


def full_run():
    p = Program().instantiate(0)
    p.op("setupExperiment", 0, 0, real(0.0), real(1.5), 0, real(3.0))
    p.lifecycle(0, "enter").set_reals(0, [(0, 2.0), (1, 1.0)]).lifecycle(0, "exit")
    for level in (0.5, 1.5, 2.0, 1.5, 1.0, 1.5):
        p.set_reals(0, [(3, level)]).step(0).get("getBoolean", 0, [4])
    # Every query with every kind, each followed by a step: no query may
    # move the instance.
    for query in range(5):
        for kind in range(5):
            p.op("statusQuery", 0, query, kind, 1).step(0)
    p.lifecycle(0, "terminate").lifecycle(0, "reset").op("freeInstance", 0)
    return p


def strings():
    p = Program().instantiate(0)
    p.set_strings(0, ["abcdef"]).set_strings(0, ["ab"]).lifecycle(0, "enter")
    p.get("getString", 0, [0])
    p.set_strings(0, [("back", 0, 128)])  # "def", beyond the stored "ab"
    p.get("getString", 0, [0])
    p.set_strings(0, [("back", 0, 0)])  # the handed-out pointer itself
    p.set_strings(0, [None, "abcd", "x"])
    p.op("setStringExport", 0, 0, text("a longer text than before"))
    p.get("getString", 0, [0, 1])
    return p


def refusals():
    p = Program().instantiate(1)
    p.get("getReal", 1, [0])  # not before initialization
    p.lifecycle(1, "reset").lifecycle(1, "enter").set_reals(1, [(4, 1.0)])
    p.get("getReal", 1, [0, 3]).lifecycle(1, "reset").lifecycle(1, "enter")
    p.lifecycle(1, "exit").step(1, 0.0).lifecycle(1, "reset").lifecycle(1, "enter")
    p.lifecycle(1, "exit").lifecycle(1, "cancel")
    p.op("statusQuery", 1, 0, 0, 1).op("derivatives", 1, 1, 3).op("unsupported", 1, 6)
    p.op("setDebugLogging", 1, 1, 3, text("logError"), text(None), text("logall"))
    p.op("statusQuery", NULL_HANDLE, 0, 0, 1).op("freeInstance", 1)
    return p


def out_of_memory():
    p = Program()
    p.op("hostControl", 0, 2).instantiate(0)  # the third request fails
    p.instantiate(0)
    p.op("hostControl", 0, 0).set_strings(0, ["first"])  # the next request fails
    p.lifecycle(0, "reset").set_strings(0, ["again"])
    p.op("hostControl", 1).instantiate(1)  # zero-element requests answered with null
    p.lifecycle(1, "enter").lifecycle(1, "exit").step(1).op("freeInstance", 1)
    p.op("hostControl", 1).instantiate(1)
    return p


def two_runs():
    """One instance reused for a second run after a reset, as parameter
    sweeps do: the time, the values and the text start afresh."""
    p = Program().instantiate(0)
    p.op("setupExperiment", 0, 0, real(0.0), real(1.5), 0, real(3.0))
    p.set_strings(0, ["first run"]).lifecycle(0, "enter")
    p.set_reals(0, [(0, 2.0), (1, 1.0), (2, 0.5)]).lifecycle(0, "exit")
    for i, level in enumerate((0.5, 3.0, 1.5)):
        p.set_reals(0, [(3, level)]).step(0, 0.5, 1.5 + 0.5 * i).get("getBoolean", 0, [4])
        p.op("statusQuery", 0, 1, 2, 1)  # fmi2LastSuccessfulTime
    p.lifecycle(0, "terminate").lifecycle(0, "reset").lifecycle(0, "enter")
    p.get("getString", 0, [0]).get("getReal", 0, [0, 1, 2, 3]).get("getBoolean", 0, [4])
    p.set_strings(0, ["second"]).op("hooks", 0, 2, b"\0\0\0\0")  # setStartValues
    p.get("getString", 0, [0]).lifecycle(0, "exit").op("statusQuery", 0, 1, 2, 1)
    return p


def three_instances():
    p = Program().instantiate(0, 0).instantiate(1, 1, model_exchange=True).instantiate(2, 1)
    for slot in range(3):
        p.lifecycle(slot, "enter").set_reals(slot, [(0, 2.0), (1, 1.0), (3, 3.0)])
        p.lifecycle(slot, "exit")
    p.step(0).step(1).step(2).op("hooks", 2, 0, b"\x02\0\0\0")
    p.op("setDebugLogging", 0, 1, 0).op("hostControl", 3, 0)
    p.get("getBoolean", 0, [4, 3]).lifecycle(1, "terminate").op("freeInstance", 2)
    return p


SEEDS = {"full_run": full_run, "strings": strings, "refusals": refusals,
         "out_of_memory": out_of_memory, "three_instances": three_instances,
         "two_runs": two_runs}

if __name__ == "__main__":
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for name, build in SEEDS.items():
        (corpus / name).write_bytes(bytes(build().data))
