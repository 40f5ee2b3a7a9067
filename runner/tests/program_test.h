// The fixture of the tests that run brimgate-run: a scratch directory of its
// own for each test, the shipped description to vary, and the program's start and end checked as they happen.
#ifndef BRIMGATE_RUNNER_TESTS_PROGRAM_TEST_H
#define BRIMGATE_RUNNER_TESTS_PROGRAM_TEST_H

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "runner/tests/test_support.h"

// The modelDescription.xml that brimgate.fmu ships.
inline const std::string& shippedDescription() {
    static const std::string text = zipEntry(BRIMGATE_FMU, "modelDescription.xml");
    return text;
}

inline std::string replaced(const std::string& text, const std::string& pattern, const std::string& by) {
    return std::regex_replace(text, std::regex(pattern), by);
}

class ProgramTest : public ::testing::Test, public Scratch {
protected:
    explicit ProgramTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        ASSERT_NE(shippedDescription().find("fmiModelDescription"), std::string::npos) << BRIMGATE_FMU;
        ASSERT_TRUE(make(prefix_)) << "no scratch directory for " << prefix_;
    }
    void TearDown() override { remove(); }

    // The runner started; see Scratch::start.
    pid_t start(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
        const pid_t pid = Scratch::start(BRIMGATE_RUN, std::move(arguments), environment);
        EXPECT_NE(pid, -1) << BRIMGATE_RUN;
        return pid;
    }
    Outcome finish(pid_t pid) {
        Outcome outcome = Scratch::finish(pid);
        EXPECT_NE(outcome.status, -1) << "the runner did not exit normally";
        return outcome;
    }
    Outcome run(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) {
        return finish(start(std::move(arguments), environment));
    }

private:
    std::string prefix_;
};

#endif
