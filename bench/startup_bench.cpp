// What brimgate-run pays before its first step, by the number of names: a
// description of N variables and an input header of N columns. Each must
// grow linearly in N (a search for duplicates by comparing every pair once
// took 3.4 s at 40,000 variables and nearly a minute at 160,000).
//
//   startup/N          brimgate-run, a whole program, on brimgate.fmu with N
//                      extra local variables and a run of no step: unpack,
//                      read the description, load, initialize, one row
//   description/N      reading that modelDescription.xml and finding every
//                      name in it
//   input_header/N     reading an input file whose header names N columns
//                      and finding each in the description
//
// Google Benchmark fits each family to N and prints the fit as its "_BigO"
// and "_RMS" rows: O(N) with a small RMS is linear.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "runner/fmu/model_description.h"
#include "runner/io/input_table.h"
#include "runner/tests/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path directory = [] {
        std::string pattern = (fs::temp_directory_path() / "brimgate-startup-bench.XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return directory;
}

std::string variableName(long i) { return "extra" + std::to_string(i); }

// The shipped description with `count` more variables; every name is
// unique, so the reader must check each against all the others.
const std::string& description(long count) {
    static std::map<long, std::string> made;
    std::string& text = made[count];
    if (!text.empty())
        return text;
    const std::string shipped = zipEntry(BRIMGATE_FMU, "modelDescription.xml");
    if (shipped.empty())
        std::abort();
    std::string extra;
    for (long i = 0; i < count; ++i)
        extra += "<ScalarVariable name=\"" + variableName(i) + "\" valueReference=\"" + std::to_string(1000 + i) +
                 "\" causality=\"input\"><Real start=\"0\"/></ScalarVariable>\n";
    const size_t end = shipped.find("</ModelVariables>");
    text = shipped.substr(0, end) + extra + shipped.substr(end);
    return text;
}

fs::path fmuWith(long count) {
    const fs::path path = scratch() / ("variables" + std::to_string(count) + ".fmu");
    if (fs::exists(path))
        return path;
    if (!writeZip(path, {{"modelDescription.xml", description(count)},
                         {"binaries/linux64/brimgate.so", readText(BRIMGATE_LIBRARY)}}))
        std::abort();
    return path;
}

void startup(benchmark::State& state) {
    const std::string fmu = fmuWith(state.range(0)).string();
    const Spawn program{{BRIMGATE_RUN, "--stop-time", "0", "--step-size", "1", fmu}, {}, "/dev/null", {}};
    for (auto _ : state) {
        if (waitFor(spawn(program)).status != 0) {
            state.SkipWithError("brimgate-run failed");
            break;
        }
    }
    state.SetComplexityN(state.range(0));
}

void readDescription(benchmark::State& state) {
    const long count = state.range(0);
    const fs::path file = scratch() / ("modelDescription" + std::to_string(count) + ".xml");
    writeText(file, description(count));
    for (auto _ : state) {
        const ModelDescription read = readModelDescription(file);
        size_t found = 0;
        for (long i = 0; i < count; ++i)
            found += read.find(variableName(i)) != nullptr;
        if (found != static_cast<size_t>(count))
            state.SkipWithError("a variable was not found");
    }
    state.SetComplexityN(count);
}

void inputHeader(benchmark::State& state) {
    const long count = state.range(0);
    const ModelDescription read = parseModelDescription(description(count));
    std::string header = "time";
    for (long i = 0; i < count; ++i)
        header += "," + variableName(i);
    header += "\n0";
    for (long i = 0; i < count; ++i)
        header += ",0";
    header += '\n';
    for (auto _ : state) {
        const InputTable table = parseInputTable(header, "input.csv");
        size_t found = 0;
        for (const std::string& column : table.columns)
            found += read.find(column) != nullptr;
        if (found != static_cast<size_t>(count))
            state.SkipWithError("a column was not found");
    }
    state.SetComplexityN(count);
}

void sizes(benchmark::internal::Benchmark* family) {
    family->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(startup)->Apply(sizes)->UseRealTime();
BENCHMARK(readDescription)->Name("description")->Apply(sizes);
BENCHMARK(inputHeader)->Name("input_header")->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    return 0;
}
