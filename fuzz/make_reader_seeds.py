#!/usr/bin/env python3
"""Writes the seed corpora of the runner's reader and plot fuzz targets:
fuzz/corpus_csv/, fuzz/corpus_description/, fuzz/corpus_archive/ and
fuzz/corpus_plot/ (in plot_fuzzer.cpp's encoding). Each
seed is small and shows one feature the reader must handle, for the fuzzer
to mutate. Run it after changing what a reader accepts; the seeds are
committed."""
import io
import pathlib
import struct
import zipfile

HERE = pathlib.Path(__file__).resolve().parent


def write(corpus, name, data):
    directory = HERE / f"corpus_{corpus}"
    directory.mkdir(exist_ok=True)
    (directory / name).write_bytes(data if isinstance(data, bytes) else data.encode())


CSV = {
    "held": "time,upperThreshold,lowerThreshold,level\n0,2,1,0\n0.3,2,1,5\n0.9,2,1,0.5\n",
    "quoted_crlf": '"time","level"\r\n0,1\r\n0.5,1.5\r\n',
    "cr_only": "time,level\r0,1\r1,2\r",
    "bom": "\ufefftime,level\n0,1e-3\n",
    "jump": "time,level\n0,0\n1,0\n1,4\n2,4\n",
    "numbers": "time,a,b\n-1,inf,nan\n0,0x1p-3,-0\n1e-300,4.9e-324,1.7976931348623157e308\n",
    "blank_lines": "\n  \ntime , level \n\n0 , 1\n",
}

DESCRIPTION = """<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="brimgate" guid="{{9f2b6c1e-0000-4000-8000-000000000000}}">
  <CoSimulation modelIdentifier="{identifier}" canHandleVariableCommunicationStepSize="true"/>
  <LogCategories><Category name="logAll"/><Category name="logError"/></LogCategories>
  <DefaultExperiment {experiment}/>
  <ModelVariables>
    <ScalarVariable name="upperThreshold" valueReference="0" causality="parameter" variability="tunable"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="level" valueReference="3" causality="input"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="switchOutput" valueReference="4" causality="output" initial="exact"><Boolean start="false"/></ScalarVariable>
    <ScalarVariable name="{last}" valueReference="0" causality="local"><{type}/></ScalarVariable>
  </ModelVariables>
</fmiModelDescription>
"""


def description(identifier="brimgate", experiment='startTime="0" stopTime="10" stepSize="0.01"',
                last="label", type="String"):
    return DESCRIPTION.format(identifier=identifier, experiment=experiment, last=last, type=type)


DESCRIPTIONS = {
    "valid": description(),
    "denormal_step": description(experiment='stopTime="1e-323" stepSize="4.9e-324" tolerance=" INF "'),
    "nan_times": description(experiment='startTime="NaN" stopTime="-INF" stepSize="1e400"'),
    "path_identifier": description(identifier="../../lib/x"),
    "duplicate_name": description(last="level", type="Integer"),
    "enumeration": description(last="mode", type='Enumeration declaredType="Modes"'),
    # A Real's own unit, and one from its declared type.
    "units": description(last="flow", type='Real declaredType="Flow"').replace(
        "<LogCategories>", '<TypeDefinitions><SimpleType name="Flow"><Real unit="m3/s"/></SimpleType>'
        '</TypeDefinitions>\n  <LogCategories>').replace('<Real start="0"/>', '<Real start="0" unit="m"/>', 1),
    "entities": '<?xml version="1.0"?>\n<!DOCTYPE a [<!ENTITY e "&#x26;#x3C;">]>\n'
                '<fmiModelDescription fmiVersion="2.0" guid="&e;"><CoSimulation modelIdentifier="m"/>'
                '</fmiModelDescription>\n',
}


FMI3_DESCRIPTION = """<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="{version}" modelName="brimgate" instantiationToken="{{9f2b6c1e-0000-4000-8000-000000000000}}">
  <CoSimulation modelIdentifier="brimgate" canHandleVariableCommunicationStepSize="true" hasEventMode="true"
      mightReturnEarlyFromDoStep="true"/>
  <TypeDefinitions><Float64Type name="Length" unit="m"/>
    <EnumerationType name="E"><Item name="a" value="-1"/><Item name="b" value="5000000000"/></EnumerationType>
  </TypeDefinitions>
  <LogCategories><Category name="logStatusError"/><Category name="logEvents"/></LogCategories>
  <DefaultExperiment startTime="0" stopTime="1" stepSize="0.25"/>
  <ModelVariables>
    <Float64 name="time" valueReference="0" causality="independent" variability="continuous"/>
    <Float64 name="level" valueReference="1" causality="input" start="0" declaredType="Length"/>
    <UInt64 name="rows" valueReference="2" causality="structuralParameter" variability="fixed" start="2"/>
    <Float64 name="matrix" valueReference="3" causality="output"><Dimension valueReference="2"/><Dimension start="3"/></Float64>
    <Int8 name="i8" valueReference="4" causality="output"/>
    <UInt64 name="u64" valueReference="5" causality="output"/>
    <Enumeration name="mode" valueReference="6" declaredType="E" causality="output"/>
    <String name="label" valueReference="7" causality="output"/>
    <Binary name="bytes" valueReference="8" causality="output"/>
    <Clock name="tick" valueReference="9" causality="output" intervalVariability="triggered"/>
    {last}
  </ModelVariables>
</fmiModelDescription>
"""


def fmi3_description(version="3.0", last='<Boolean name="on" valueReference="10" causality="output"/>'):
    return FMI3_DESCRIPTION.format(version=version, last=last)


DESCRIPTIONS.update({
    "fmi3_valid": fmi3_description(),
    "fmi3_version_forms": fmi3_description(version="3.1.0-alpha.2"),
    "fmi3_shared_reference": fmi3_description(last='<Float32 name="other" valueReference="4" causality="local"/>'),
    "fmi3_second_independent": fmi3_description(last='<Float32 name="angle" valueReference="10" causality="independent"/>'),
    "fmi3_input_clock": fmi3_description(last='<Clock name="trigger" valueReference="10" causality="input"/>'),
    "fmi3_huge_array": fmi3_description(
        last='<Float64 name="big" valueReference="10" causality="output"><Dimension start="4294967296"/>'
             '<Dimension start="4294967296"/></Float64>'),
    "fmi3_dimension_of_nothing": fmi3_description(
        last='<Int32 name="v" valueReference="10" causality="output"><Dimension valueReference="99"/></Int32>'),
})


def archive(entries, method=zipfile.ZIP_DEFLATED):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", method) as z:
        for name, content in entries:
            # A fixed date, so that the seeds are the same bytes on every run.
            z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), content, compress_type=method)
    return data.getvalue()


ARCHIVES = {
    "fmu": archive([("modelDescription.xml", description()), ("binaries/linux64/", ""),
                    ("binaries/linux64/brimgate.so", b"\x7fELF" + bytes(60)),
                    ("resources/data.txt", "x\n")]),
    "stored": archive([("resources/a.txt", "stored\n"), ("resources/dir/b.txt", "b" * 100)], zipfile.ZIP_STORED),
    "escape": archive([("resources/../../escaped.txt", "out\n")]),
    "absolute": archive([("/tmp/absolute.txt", "out\n")]),
    "compressible": archive([("resources/big.bin", bytes(300000))]),
    "duplicate": archive([("resources/same.txt", "1"), ("resources/same.txt/", "")]),
    # Entries a run never reads: checked, never unpacked.
    "unread": archive([("modelDescription.xml", "<x/>"), ("sources/big.c", bytes(300000)),
                       ("documentation/index.html", "<p/>"), ("binaries/win64/brimgate.dll", "MZ")]),
    "unread_escape": archive([("resources/data.txt", "x\n"), ("sources/../../escaped.c", "out\n")]),
}


SPECIAL = {0.0: 0, 1.0: 2, -1.0: 3, "max": 4, "-max": 5, "inf": 8, "-inf": 9, "nan": 10, 1e15: 11, 1e18: 12,
           0.125: 13}


def number(value):
    if value in SPECIAL:
        return bytes([SPECIAL[value]])
    return bytes([16]) + struct.pack("<d", value)


def trace(name, values, boolean=False, steps=False, ulps=False, points=1):
    flags = boolean | steps << 1 | ulps << 2
    name = name if isinstance(name, bytes) else name.encode()
    data = bytes([flags, len(name)]) + name + bytes([points]) + number(values[0])
    for value in values[1:]:
        data += number(value)
    return data


PLOTS = {
    "run": number(0.0) + number(10.0) + trace("level", [0.0, 1.5, 3.0, 0.5], steps=False, points=2)
           + trace("switch", [0.0, 1.0, 0.0], boolean=True, steps=True, points=2),
    "ulps": number(1e18) + number(1e18 + 256) + trace("near", [1e15], ulps=True, points=4),
    "extremes": number(0.0) + number(1.0) + trace("big", ["max", "-max", "inf", "nan"], points=2),
    "escapes": number(-1.0) + number(-1.0) + trace('a&b<c"d\x01', [0.125, "nan"], steps=True, points=1),
    # U+FFFF (which once went through unchanged), U+FFFE, a surrogate and a
    # truncated sequence: none is a character XML allows.
    "noncharacters": number(0.0) + number(1.0) + trace(b"a\xef\xbf\xbf", [1.0], points=1)
                     + trace(b"\xef\xbf\xbe\xed\xa0\x80\xe2\x82", [0.0], boolean=True, points=1),
}


def main():
    for name, text in CSV.items():
        write("csv", name, text)
    for name, text in DESCRIPTIONS.items():
        write("description", name, text)
    for name, data in ARCHIVES.items():
        write("archive", name, data)
    for name, data in PLOTS.items():
        write("plot", name, data)


if __name__ == "__main__":
    main()
