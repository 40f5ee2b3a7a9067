#!/usr/bin/env python3
"""Writes the seed corpus of fmi3_fuzz to fuzz/corpus_fmi3/: a few host
programs in the fuzzer's input encoding (see fmi3_call_sequence_fuzzer.cpp),
each a plausible run that the fuzzer then mutates. Run it after changing the
encoding; the seeds are committed."""
import pathlib
import struct

OPS = ["instantiate", "free", "setDebugLogging", "enterInitializationMode", "lifecycle", "get",
       "set", "doStep", "capability", "instantiateOther", "version"]
OP = {name: i for i, name in enumerate(OPS)}
# The fuzzer's special reals, by index.
REALS = {0.0: 0, 1.0: 2, -1.0: 3, 0.5: 4, 2.0: 5, 0.2: 6, 0.8: 7, 2.5: 8, 0.1: 14, 10.0: 15}
TYPES = {"float64": 0, "int32": 1, "boolean": 2, "string": 3}
LIFECYCLE = {"exit": 0, "terminate": 1, "reset": 2}
CATEGORIES = {"logEvents": 0, "logStatusWarning": 1, "logStatusError": 2, "logFmiCall": 3,
              "logAll": 4, None: 5}
NULL_INSTANCE = 7


def real(value):
    if value in REALS:
        return bytes([REALS[value]])
    return bytes([32]) + struct.pack("<d", value)


class Program:
    def __init__(self):
        self.data = bytearray()

    def op(self, name, slot, *parts):
        self.data += bytes([OP[name], slot])
        for part in parts:
            self.data += part if isinstance(part, (bytes, bytearray)) else bytes([part])
        return self

    def instantiate(self, slot, flags=1, name=0, token=0):
        return self.op("instantiate", slot, flags, name, token)

    def enter(self, slot, start=0.0, stop=None):
        return self.op("enterInitializationMode", slot, 2 if stop is not None else 0, real(start),
                       real(stop if stop is not None else 0.0))

    def lifecycle(self, slot, what):
        return self.op("lifecycle", slot, LIFECYCLE[what])

    def set_reals(self, slot, pairs):
        data = bytes([TYPES["float64"], len(pairs)]) + bytes(vr for vr, _ in pairs) + bytes([0])
        for _, value in pairs:
            data += real(value)
        return self.op("set", slot, data)

    def set_text(self, slot, length):
        return self.op("set", slot, TYPES["string"], 1, 11, 0, length)

    def get(self, slot, kind, refs):
        return self.op("get", slot, TYPES[kind], len(refs), bytes(refs), 0)

    def step(self, slot, size=0.5):
        return self.op("doStep", slot, 0x10, real(size))

    def debug(self, slot, on, names):
        data = bytes([1 if on else 0, len(names)]) + bytes(CATEGORIES[n] for n in names or [None])
        return self.op("setDebugLogging", slot, data)


def full_run():
    p = Program().instantiate(0).enter(0, 0.0, 10.0)
    p.set_reals(0, [(1, 0.8), (2, 0.2)]).set_text(0, 5).lifecycle(0, "exit")
    for level in (0.0, 0.5, 1.0, 0.5, 0.0, 0.2, 0.8):
        p.set_reals(0, [(4, level)]).step(0).get(0, "boolean", [10]).get(0, "float64", [0, 4])
    p.lifecycle(0, "terminate").get(0, "string", [11]).lifecycle(0, "reset").op("free", 0)
    return p


def refusals():
    p = Program().instantiate(1, name=1).instantiate(1, token=2).instantiate(1, flags=5)
    p.instantiate(1).get(1, "float64", [4]).instantiate(1).enter(1).get(1, "boolean", [4])
    p.instantiate(1).enter(1, 2.5).lifecycle(1, "exit").step(1, 0.0)
    for k in range(19):
        p.instantiate(1).op("capability", 1, k)
    p.op("instantiateOther", 0, 1).op("instantiateOther", 1, 1).op("version", 0)
    p.op("free", NULL_INSTANCE).get(NULL_INSTANCE, "float64", [4])
    return p


def logging():
    p = Program().instantiate(2).debug(2, False, [])
    p.debug(2, True, ["logStatusError"]).enter(2).get(2, "float64", [10])
    p.instantiate(2).debug(2, True, ["logAll"]).instantiate(2, flags=0).debug(2, True, [])
    p.instantiate(2, flags=3).debug(2, True, []).enter(2).set_text(2, 40)
    return p


def three_instances():
    p = Program()
    for slot in range(3):
        p.instantiate(slot).enter(slot, float(slot)).lifecycle(slot, "exit")
    for k in range(5):
        for slot in range(3):
            p.set_reals(slot, [(4, 0.3 * k)]).step(slot, 0.1 * (slot + 1))
            p.get(slot, "boolean", [10, 6])
    return p


def strings():
    p = Program().instantiate(0).enter(0)
    for length in (3, 30, 1, 47, 250, 252, 0):
        p.set_text(0, length).get(0, "string", [11])
    return p


SEEDS = {"full_run": full_run, "refusals": refusals, "logging": logging,
         "three_instances": three_instances, "strings": strings}

if __name__ == "__main__":
    directory = pathlib.Path(__file__).resolve().parent / "corpus_fmi3"
    directory.mkdir(exist_ok=True)
    for name, build in SEEDS.items():
        (directory / name).write_bytes(bytes(build().data))
