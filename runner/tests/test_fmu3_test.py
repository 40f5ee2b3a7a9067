#!/usr/bin/python3
"""The runner's FMI 3.0 test FMU (runner/tests/test_fmu3.cpp) is a standard FMU.

Each variant's description is valid against the standard's schema (xmllint)
and, zipped with the library, passes FMPy's validate_fmu; the library exports
exactly the functions the standard's fmi3Functions.h declares; and FMPy's
simulate_fmu, on scripted cases with and without Event Mode and early return,
gives the rows the FMU's rules make. Where FMPy 0.3.30 departs from the
standard, the FMU refuses what FMPy does, and the test checks that it does so
for the reason it logs: should FMPy change, those cases tell. Sequences of
calls that simulate_fmu never makes, through FMPy's FMU3Slave, pin the paths a
host of its own takes (time events, termination from Event Mode, input
events, resets) and the refusals that make a host's faults show.

FMPy is looked for as fmpy_agreement_test.py looks for it. Without it, the
packages it needs, xmllint or nm, the test is skipped (exit status 77), except
in CI (CI=true), where that is a failure.

    test_fmu3_test.py --library build/runner/tests/brimgate_test_fmu3.so \\
        --descriptions build/runner/tests/test_fmu3 --standard ../shared/fmi3-standard \\
        [--fmpy ../shared/hosts/fmpy/src]
"""
import argparse
import contextlib
import io
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True  # this directory is the source tree
from fmpy_agreement_test import give_up, import_fmpy  # noqa: E402

NONE, INPUT, STATE, TIME, OTHER = range(5)  # lastEvent's items
EVENT_MODE = {"use_event_mode": True}
EARLY_RETURN = {"early_return_allowed": True}
BOTH = dict(EVENT_MODE, **EARLY_RETURN)

# Runs through simulate_fmu, with the default experiment (0 to 1, steps of
# 0.25) unless "options" says otherwise, and the rows they give: (time,
# events, lastEvent) and, where an input is given, the echo of its column.
RUNS = [
    {"name": "an event inside a step, handled at the step's end", "variant": "basic",
     "start_values": {"eventTime": 0.3},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.5, 1, STATE), (0.75, 1, STATE), (1, 1, STATE)]},
    {"name": "an early return at an event handled inside the step", "variant": "no-event-mode",
     "options": EARLY_RETURN, "start_values": {"eventTime": 0.3},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.3, 1, STATE), (0.5, 1, STATE), (0.75, 1, STATE),
              (1, 1, STATE)]},
    # FMPy records the row before the event and the row after it.
    {"name": "an early return with eventHandlingNeeded, three rounds in Event Mode", "variant": "full",
     "options": BOTH, "start_values": {"eventTime": 0.3, "rounds": 3},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.3, 0, NONE), (0.3, 1, STATE), (0.5, 1, STATE),
              (0.75, 1, STATE), (1, 1, STATE)]},
    {"name": "eventHandlingNeeded at the step's end where the FMU does not return early",
     "variant": "no-early-return", "options": BOTH, "start_values": {"eventTime": 0.3},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.5, 0, NONE), (0.5, 1, STATE), (0.75, 1, STATE),
              (1, 1, STATE)]},
    {"name": "terminateSimulation from fmi3DoStep, returning early", "variant": "no-event-mode",
     "options": EARLY_RETURN, "start_values": {"terminateTime": 0.6},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.5, 0, NONE), (0.6, 0, NONE)]},
    {"name": "terminateSimulation from fmi3DoStep at the step's end", "variant": "full",
     "options": EVENT_MODE, "start_values": {"terminateTime": 0.6},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.5, 0, NONE), (0.75, 0, NONE)]},
    # FMPy records a row after each of them.
    {"name": "two early returns without progress", "variant": "no-event-mode", "options": EARLY_RETURN,
     "start_values": {"stallTime": 0.5, "stallCount": 2},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.5, 0, NONE), (0.5, 0, NONE), (0.5, 0, NONE),
              (0.75, 0, NONE), (1, 0, NONE)]},
    # FMPy places a communication point at the jump, since the FMU can
    # vary its steps.
    {"name": "an input event between grid points, in Event Mode", "variant": "full", "options": EVENT_MODE,
     "input": ("int32In", [(0, -5), (0.6, -5), (0.6, 7), (1, 7)]),
     "rows": [(0, 0, NONE, -5), (0.25, 0, NONE, -5), (0.5, 0, NONE, -5), (0.6, 0, NONE, -5),
              (0.6, 1, INPUT, 7), (0.75, 1, INPUT, 7), (1, 1, INPUT, 7)]},
    {"name": "an input event on the grid of an FMU with fixed steps, in Event Mode", "variant": "fixed-step",
     "options": EVENT_MODE, "input": ("uint64In", [(0, 2**64 - 2), (0.5, 2**64 - 2), (0.5, 3), (1, 3)]),
     "rows": [(0, 0, NONE, 2**64 - 2), (0.25, 0, NONE, 2**64 - 2), (0.5, 0, NONE, 2**64 - 2),
              (0.5, 1, INPUT, 3), (0.75, 1, INPUT, 3), (1, 1, INPUT, 3)]},
    # Set before the step from 0.6, handled at that step's start.
    {"name": "an input change handled inside the step, without Event Mode", "variant": "basic",
     "input": ("booleanIn", [(0, True), (0.6, False), (1, False)]),
     "rows": [(0, 0, NONE, True), (0.25, 0, NONE, True), (0.5, 0, NONE, True), (0.6, 0, NONE, True),
              (0.75, 1, INPUT, False), (1, 1, INPUT, False)]},
    # A jump of a continuous input is an event of no kind of the FMU's own.
    {"name": "a jump of a continuous input, in Event Mode", "variant": "full", "options": EVENT_MODE,
     "input": ("float32In", [(0, 0.5), (0.5, 0.5), (0.5, 1.5), (1, 1.5)]),
     "rows": [(0, 0, NONE, 0.5), (0.25, 0, NONE, 0.5), (0.5, 0, NONE, 0.5), (0.5, 1, OTHER, 1.5),
              (0.75, 1, OTHER, 1.5), (1, 1, OTHER, 1.5)]},
    # FMPy never sets the input clock; the FMU runs as the full variant does.
    {"name": "an FMU with an input clock that is never set", "variant": "input-clock", "options": BOTH,
     "start_values": {"eventTime": 0.8},
     "rows": [(0, 0, NONE), (0.25, 0, NONE), (0.5, 0, NONE), (0.75, 0, NONE), (0.8, 0, NONE),
              (0.8, 1, STATE), (1, 1, STATE)]},
]

# Runs the FMU refuses, and why. Those marked "departure" are where FMPy
# departs from the standard; the others follow it.
REFUSALS = [
    {"name": "FMPy passes eventModeUsed to an FMU without Event Mode", "departure": True,
     "variant": "no-event-mode", "options": EVENT_MODE,
     "because": "eventModeUsed is true, but this FMU's description has hasEventMode=\"false\""},
    {"name": "FMPy passes a resource path where the archive has no resources/", "departure": True,
     "variant": "basic", "resources": False, "because": "resourcePath is not an existing directory"},
    {"name": "FMPy ignores the nextEventTime of fmi3UpdateDiscreteStates", "departure": True,
     "variant": "full", "options": EVENT_MODE, "start_values": {"timeEventTime": 0.5},
     "because": "the time event at 0.5 that fmi3UpdateDiscreteStates announced was not handled"},
    {"name": "FMPy ignores a terminateSimulation from fmi3UpdateDiscreteStates", "departure": True,
     "variant": "full", "options": BOTH, "start_values": {"eventTime": 0.3, "terminateAtEvent": 1},
     "because": "the FMU asked to terminate at 0.3 and takes no further step"},
    # Between two communication points of an FMU that cannot vary its steps,
    # FMPy sets the change in Step Mode before the next step.
    {"name": "FMPy applies in Event Mode only the input events on a communication point", "departure": True,
     "variant": "fixed-step", "options": EVENT_MODE, "input": ("int8In", [(0, -5), (0.6, 7), (1, 7)]),
     "because": "discrete input int8In changed in Step Mode"},
    {"name": "an FMU with clocks instantiated without Event Mode", "departure": False, "variant": "full",
     "because": "this FMU has clocks, so eventModeUsed must be true"},
    {"name": "a discarded step ends FMPy's run", "departure": False, "variant": "basic",
     "start_values": {"discardTime": 0.6}, "status": "discard",
     "because": "the step from 0.5 to 0.75 passes discardTime 0.6"},
]


class Refused:
    """A call the FMU must answer with fmi3Error, logging `why`."""

    def __init__(self, why):
        self.why = why

    def __repr__(self):
        return "refused for '%s'" % self.why


ANY = object()  # a call whose answer the session does not check
INIT = [("enterInitializationMode", (None, 0.0, 1.0), ANY), ("exitInitializationMode", (), ANY)]
SETTLED = (False, False, False, False, False, 0.0)  # fmi3UpdateDiscreteStates' answer with nothing to do
STEP_MODE = INIT + [("updateDiscreteStates", (), SETTLED), ("enterStepMode", (), ANY)]
GO_ON = (False, False, False)  # fmi3DoStep's flags for a step taken whole, before lastSuccessfulTime

# Calls in order, on one instance of a variant: (method of FMPy's FMU3Slave,
# arguments, the answer). A get's or set's first argument names the variable.
# Instantiated with Event Mode where the variant has it, and early return.
SESSIONS = [
    {"name": "a time event announced, stepped to and handled in Event Mode", "variant": "full", "calls": [
        ("setFloat64", ("timeEventTime", [0.5]), ANY), *INIT,
        ("updateDiscreteStates", (), (False, False, False, False, True, 0.5)),
        ("enterStepMode", (), ANY), ("doStep", (0.0, 0.5), GO_ON + (0.5,)),
        ("enterEventMode", (), ANY), ("getClock", ("tick",), [True]),
        ("updateDiscreteStates", (), SETTLED), ("getClock", ("tick",), [False]),
        ("getInt32", ("events",), [1]), ("getInt64", ("lastEvent",), [TIME]),
        ("enterStepMode", (), ANY), ("doStep", (0.5, 0.5), GO_ON + (1.0,))]},
    {"name": "a step over an announced time event", "variant": "full", "calls": [
        ("setFloat64", ("timeEventTime", [0.3]), ANY), *STEP_MODE[:2],
        ("updateDiscreteStates", (), (False, False, False, False, True, 0.3)), ("enterStepMode", (), ANY),
        ("doStep", (0.0, 0.5), Refused("the step from 0 to 0.5 passes the time event at 0.3"))]},
    {"name": "terminateSimulation from fmi3UpdateDiscreteStates", "variant": "full", "calls": [
        ("setInt32", ("terminateAtEvent", [1]), ANY), *STEP_MODE, ("enterEventMode", (), ANY),
        ("updateDiscreteStates", (), (False, True, False, False, False, 0.0)),
        ("terminate", (), ANY), ("getInt32", ("events",), [1]), ("getInt64", ("lastEvent",), [OTHER])]},
    {"name": "rounds of fmi3UpdateDiscreteStates, and fmi3EnterStepMode before they end", "variant": "full",
     "calls": [
        ("setInt32", ("rounds", [2]), ANY), *INIT,
        ("updateDiscreteStates", (), (True, False, False, False, False, 0.0)),
        ("updateDiscreteStates", (), SETTLED), ("enterStepMode", (), ANY), ("enterEventMode", (), ANY),
        ("updateDiscreteStates", (), (True, False, False, False, False, 0.0)),
        ("enterStepMode", (), Refused("the discrete states still need an update"))]},
    {"name": "fmi3EnterStepMode without fmi3UpdateDiscreteStates", "variant": "full", "calls": [
        *INIT, ("enterStepMode", (), Refused("fmi3UpdateDiscreteStates was not called in this Event Mode"))]},
    {"name": "an input event in Event Mode, and a set after the last update", "variant": "full", "calls": [
        *STEP_MODE, ("setInt8", ("int8In", [-128]), ANY), ("doStep", (0.0, 0.25), GO_ON + (0.25,)),
        ("enterEventMode", (), ANY), ("setInt8", ("int8In", [3]), ANY), ("updateDiscreteStates", (), SETTLED),
        ("getInt8", ("int8Out",), [3]), ("getInt64", ("lastEvent",), [INPUT]),
        ("setInt8", ("int8In", [4]), ANY),
        ("enterStepMode", (), Refused("variables were set after the last fmi3UpdateDiscreteStates"))]},
    {"name": "a discrete input changed in Step Mode with Event Mode", "variant": "full", "calls": [
        *STEP_MODE, ("setString", ("stringIn", ['a "b", c']), ANY),
        ("setString", ("stringIn", ["d"]), Refused("discrete input stringIn changed in Step Mode"))]},
    {"name": "a get after a set in Step Mode", "variant": "no-event-mode", "calls": [
        *INIT, ("setFloat64", ("float64In", [2.0]), ANY),
        ("getFloat64", ("float64Out",), Refused("cannot be got after a set in Step Mode")),
        ("reset", (), ANY), *INIT, ("setFloat64", ("float64In", [2.0]), ANY),
        ("doStep", (0.0, 0.25), GO_ON + (0.25,)), ("getFloat64", ("float64Out",), [2.0])]},
    {"name": "a step after eventHandlingNeeded without Event Mode", "variant": "full", "calls": [
        ("setFloat64", ("eventTime", [0.3]), ANY), *STEP_MODE,
        ("doStep", (0.0, 0.5), (True, False, True, 0.3)),
        ("doStep", (0.3, 0.2), Refused("the event at 0.3 (eventHandlingNeeded) was not handled in Event Mode"))]},
    {"name": "a step that does not start at lastSuccessfulTime", "variant": "no-event-mode", "calls": [
        ("setFloat64", ("eventTime", [0.3]), ANY), *INIT, ("doStep", (0.0, 0.5), (False, False, True, 0.3)),
        ("doStep", (0.5, 0.5), Refused("currentCommunicationPoint 0.5 is not the FMU's time 0.3"))]},
    {"name": "early returns without progress and without end", "variant": "no-event-mode", "calls": [
        ("setInt32", ("stallCount", [-1]), ANY), *INIT] + [("doStep", (0.0, 0.25), (False, False, True, 0.0))] * 3},
    {"name": "a step of another size where steps do not vary", "variant": "fixed-step", "calls": [
        *STEP_MODE, ("doStep", (0.0, 0.25), GO_ON + (0.25,)),
        ("doStep", (0.25, 0.5), Refused("communicationStepSize 0.5 is not the first step's, 0.25"))]},
    {"name": "a step past the stop time, and a reset after it", "variant": "basic", "calls": [
        *INIT, ("doStep", (0.0, 1.5), Refused("the step from 0 to 1.5 passes the stop time 1")),
        ("reset", (), ANY), *INIT, ("doStep", (0.0, 1.0), GO_ON + (1.0,)), ("getFloat64", ("fmuTime",), [1.0])]},
    {"name": "clocks got only in Initialization Mode and Event Mode", "variant": "full", "calls": [
        *STEP_MODE[:1], ("getClock", ("tick",), [False]), *STEP_MODE[1:],
        ("getClock", ("tick",), Refused("is a clock, got only in Initialization Mode and Event Mode"))]},
    {"name": "an input clock, set in Event Mode", "variant": "input-clock", "calls": [
        *STEP_MODE, ("setClock", ("trigger", [True]), Refused("is a clock, set only in Event Mode")),
        ("reset", (), ANY), *STEP_MODE, ("enterEventMode", (), ANY), ("setClock", ("trigger", [True]), ANY),
        ("getClock", ("trigger",), [True]), ("updateDiscreteStates", (), SETTLED),
        ("getClock", ("trigger",), [False])]},
    {"name": "strings, binaries and the array, with their starts and as set", "variant": "basic", "calls": [
        ("getString", ("stringIn",), ['a "b", c']), ("getBinary", ("binaryIn",), [b"\x00\xff"]),
        ("setString", ("stringIn", ["x,\ny"]), ANY), ("setBinary", ("binaryIn", [b"\x01\x00"]), ANY),
        ("setFloat64", ("offsets", [1, 2, 3, 4]), ANY), *INIT, ("getString", ("stringOut",), ["x,\ny"]),
        ("getBinary", ("binaryOut",), [b"\x01\x00"]), ("getFloat64", ("matrix", 4), [12, 14, 24, 26])]},
    {"name": "gets that do not fit", "variant": "basic", "calls": [
        ("getInt32", ("events",), Refused("events has no value before fmi3EnterInitializationMode")),
        ("getFloat64", ("matrix", 1), Refused("nValues is 1, but the variables hold 4 values")),
        ("getInt32", ("eventTime",), Refused("eventTime is of type Float64")),
        ("getFloat64", (55,), Refused("no variable has value reference 55")),
        ("getFMUState", (), Refused("fmi3GetFMUState is not supported by this FMU"))]},
    # "{resources}" stands for the unpacked FMU's resources folder, without
    # the final separator.
    {"name": "no resource path", "variant": "basic", "resource_path": None, "calls": [
        *INIT, ("getBoolean", ("resourcesGiven",), [False])]},
    {"name": "a resource path without its final separator", "variant": "basic", "resource_path": "{resources}",
     "refused": "resourcePath is not an absolute path ending in '/'"},
    {"name": "a resource path to no folder", "variant": "basic", "resource_path": "{resources}/missing/",
     "refused": "resourcePath is not an existing directory"},
    {"name": "a relative resource path", "variant": "basic", "resource_path": "resources/",
     "refused": "resourcePath is not an absolute path ending in '/'"},
    {"name": "an unknown instantiation token", "variant": "basic", "token": "{brimgate-test-fmu3}",
     "refused": "unknown instantiationToken {brimgate-test-fmu3}"},
]


class Host:
    """The FMU's variants as archives, run through FMPy with its messages caught."""

    def __init__(self, fmpy, library, descriptions, scratch):
        self.fmpy = fmpy
        self.library = library
        self.descriptions = descriptions
        self.scratch = scratch
        self.messages = []

    def unpacked(self, variant):
        """The variant as a host unpacks it, with a resources folder."""
        directory = os.path.join(self.scratch, variant)
        if not os.path.isdir(directory):
            with zipfile.ZipFile(self.archive(variant)) as fmu:
                fmu.extractall(directory)
        return directory

    def archive(self, variant, resources=True):
        path = os.path.join(self.scratch, "%s%s.fmu" % (variant, "" if resources else "-bare"))
        if not os.path.exists(path):
            with zipfile.ZipFile(path, "w") as fmu:
                fmu.write(os.path.join(self.descriptions, variant + ".xml"), "modelDescription.xml")
                fmu.write(self.library, "binaries/x86_64-linux/" + os.path.basename(self.library))
                if resources:
                    fmu.writestr("resources/readme.txt", "The FMU only looks whether this folder is there.\n")
        return path

    def simulate(self, case):
        """The rows, or the exception, of the case's run."""
        import numpy
        self.messages = []
        arguments = dict(case.get("options", {}), start_values=dict(case.get("start_values", {})))
        if "input" in case:
            name, rows = case["input"]
            variables = self.fmpy.read_model_description(self.archive(case["variant"])).modelVariables
            dtype = {"Int8": numpy.int8, "Int32": numpy.int32, "UInt64": numpy.uint64, "Boolean": numpy.bool_,
                     "Float32": numpy.float32}[next(v.type for v in variables if v.name == name)]
            arguments["input"] = numpy.array(rows, dtype=[("time", numpy.float64), (name, dtype)])
        try:
            # FMPy prints a warning for each input without a column.
            with contextlib.redirect_stdout(io.StringIO()):
                return self.fmpy.simulate_fmu(self.archive(case["variant"], case.get("resources", True)),
                                              fmi_type="CoSimulation", debug_logging=True, logger=self.log,
                                              **arguments)
        except Exception as error:  # FMPy raises Exception itself
            return error

    def log(self, environment, status, category, message):
        self.messages.append((status, category.decode(), message.decode()))


def session_faults(fmpy, host, session):
    """Where the FMU answers a session's calls otherwise than the session says."""
    from fmpy.fmi1 import FMICallException
    from fmpy.fmi3 import FMU3Slave, fmi3IntermediateUpdateCallback, fmi3LogMessageCallback, fmi3ValueReference
    directory = host.unpacked(session["variant"])
    description = fmpy.read_model_description(directory)
    refs = {variable.name: variable.valueReference for variable in description.modelVariables}
    fmu = FMU3Slave(guid=session.get("token", description.guid), unzipDirectory=directory, instanceName="session",
                    modelIdentifier=description.coSimulation.modelIdentifier)
    messages = []

    def log(environment, status, category, message):
        messages.append((status, message.decode()))

    event_mode = description.coSimulation.hasEventMode
    if "resource_path" in session and "token" not in session:
        path = session["resource_path"]
        if path is not None:
            path = path.replace("{resources}", os.path.join(os.path.abspath(directory), "resources")).encode()
        fmu.logMessage = fmi3LogMessageCallback(log)  # kept from the garbage collector
        fmu.intermediateUpdate = fmi3IntermediateUpdateCallback()
        fmu.component = fmu.fmi3InstantiateCoSimulation(b"session", fmu.guid.encode(), path, False, True, event_mode,
                                                        True, (fmi3ValueReference * 0)(), 0, None, fmu.logMessage,
                                                        fmu.intermediateUpdate)
    else:
        try:
            fmu.instantiate(loggingOn=True, eventModeUsed=event_mode, earlyReturnAllowed=True, logMessage=log)
        except Exception:
            fmu.component = None
    if "refused" in session:
        if fmu.component:
            fmu.freeInstance()
            return ["instantiated"]
        return [] if any(session["refused"] in message for _, message in messages) else [
            "not instantiated, but the FMU logged %s" % messages]
    if not fmu.component:
        return ["not instantiated: %s" % messages]
    faults = []
    for number, (method, arguments, expected) in enumerate(session["calls"], 1):
        if method[:3] in ("get", "set") and arguments and isinstance(arguments[0], (str, int)):
            arguments = ([refs.get(arguments[0], arguments[0])],) + arguments[1:]
        del messages[:]
        try:
            answer = getattr(fmu, method)(*arguments)
        except FMICallException as error:
            if not (isinstance(expected, Refused) and error.status == 3
                    and any(expected.why in message for _, message in messages)):
                faults.append("call %d, %s: %s, logging %s; expected %r" % (number, method, error, messages, expected))
        else:
            if isinstance(expected, Refused) or (expected is not ANY and answer != expected):
                faults.append("call %d, %s: %r, expected %r" % (number, method, answer, expected))
        if faults:
            break
    fmu.freeInstance()
    return faults


def echo_starts(fmpy, fmu):
    """Each echo output's value, as a Python number, while its input keeps the
    start the description gives it."""
    import numpy
    convert = {"Float64": float, "Float32": lambda text: float(numpy.float32(text)),
               "Boolean": lambda text: text == "true"}
    starts = {}
    for variable in fmpy.read_model_description(fmu).modelVariables:
        if variable.causality == "input" and variable.type not in ("String", "Binary", "Clock"):
            starts[variable.name[:-2] + "Out"] = convert.get(variable.type, int)(variable.start)
    return starts


def row_faults(case, result, starts):
    """What is wrong with the rows of a run."""
    import numpy
    if isinstance(result, Exception):
        return ["FMPy failed: %s" % result]
    faults = []
    echo = case["input"][0][:-2] + "Out" if "input" in case else None
    got = [(float(row["time"]), int(row["events"]), int(row["lastEvent"]))
           + ((row[echo].item(),) if echo else ()) for row in result]
    expected = case["rows"]
    same = len(got) == len(expected) and all(
        math.isclose(a[0], b[0], rel_tol=1e-9, abs_tol=1e-12) and a[1:] == b[1:] for a, b in zip(got, expected))
    if not same:
        faults.append("rows %s, expected %s" % (got, expected))
    for row in result:
        if not math.isclose(row["fmuTime"], row["time"], rel_tol=1e-9, abs_tol=1e-12):
            faults.append("fmuTime %r at time %r" % (row["fmuTime"], row["time"]))
        matrix = numpy.array([[11, 12], [21, 22]]) + 100.0 * row["events"]
        if not numpy.array_equal(row["matrix"], matrix):
            faults.append("matrix %s at time %r, expected %s" % (row["matrix"].tolist(), row["time"], matrix.tolist()))
        if not row["resourcesGiven"]:
            faults.append("resourcesGiven false at time %r" % row["time"])
        for name, value in starts.items():
            if name != echo and row[name].item() != value:
                faults.append("%s is %r at time %r, not its input's start %r" % (name, row[name], row["time"], value))
    return faults[:5]


def refusal_faults(case, result, messages):
    if not isinstance(result, Exception):
        return ["FMPy ran %d rows where the FMU should refuse" % len(result)]
    status = case.get("status", "error")
    logged = [m for s, _, m in messages if s == {"error": 3, "discard": 2}[status]]
    if not any(case["because"] in message for message in logged):
        return ["FMPy failed with '%s'; the FMU logged %s, not '%s'" % (result, logged, case["because"])]
    if "Failed to instantiate" not in str(result) and "(%s)" % status not in str(result):
        return ["FMPy failed with '%s', not for an fmi3%s" % (result, status.capitalize())]
    return []


def export_faults(library, header):
    """The library's exports against the functions fmi3Functions.h declares."""
    with open(header) as text:
        declared = set(re.findall(r"^FMI3_Export\s+fmi3\w+TYPE\s+(fmi3\w+);", text.read(), re.MULTILINE))
    listed = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True, check=True)
    exported = {line.split()[-1] for line in listed.stdout.splitlines() if line.split()[1:2] == ["T"]}
    faults = []
    if len(declared) != 75:
        faults.append("fmi3Functions.h declares %d functions, not 75" % len(declared))
    if declared - exported:
        faults.append("not exported: " + ", ".join(sorted(declared - exported)))
    if exported - declared:
        faults.append("exported besides: " + ", ".join(sorted(exported - declared)))
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True)
    parser.add_argument("--descriptions", required=True, help="the folder of the variants' descriptions")
    parser.add_argument("--standard", required=True, help="the FMI 3.0 standard's folder (schema/, headers/)")
    parser.add_argument("--fmpy", help="a directory holding FMPy's 'fmpy' package")
    arguments = parser.parse_args()
    schema = os.path.join(arguments.standard, "schema", "fmi3ModelDescription.xsd")
    header = os.path.join(arguments.standard, "headers", "fmi3Functions.h")
    if not (os.path.isfile(schema) and os.path.isfile(header)):
        give_up(False, "the FMI 3.0 standard's schema or headers are not in " + arguments.standard)
    for tool in ("xmllint", "nm"):
        if not shutil.which(tool):
            give_up(False, tool + " is missing")
    fmpy = import_fmpy(arguments.fmpy)

    checks = []  # (what, faults)
    checks.append(("the exports are those of fmi3Functions.h", export_faults(arguments.library, header)))
    with tempfile.TemporaryDirectory() as scratch:
        host = Host(fmpy, arguments.library, arguments.descriptions, scratch)
        variants = sorted(name[:-4] for name in os.listdir(arguments.descriptions) if name.endswith(".xml"))
        for variant in variants:
            description = os.path.join(arguments.descriptions, variant + ".xml")
            linted = subprocess.run(["xmllint", "--noout", "--schema", schema, description],
                                    capture_output=True, text=True)
            checks.append(("%s: valid against the schema" % variant,
                           [linted.stderr.strip()] if linted.returncode else []))
            checks.append(("%s: validate_fmu finds nothing" % variant,
                           fmpy.validation.validate_fmu(host.archive(variant))))
        starts = echo_starts(fmpy, host.archive("full"))
        for case in RUNS:
            checks.append((case["name"], row_faults(case, host.simulate(case), starts)))
        for case in REFUSALS:
            result = host.simulate(case)
            checks.append((("departure: " if case["departure"] else "refused: ") + case["name"],
                           refusal_faults(case, result, host.messages)))
        for session in SESSIONS:
            checks.append(("calls: " + session["name"], session_faults(fmpy, host, session)))
    for what, faults in checks:
        print("%s: %s" % ("FAIL" if faults else "ok", what))
        for fault in faults:
            print("  " + fault)
    sys.exit(1 if any(faults for _, faults in checks) else 0)


if __name__ == "__main__":
    main()
