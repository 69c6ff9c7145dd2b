// SPDX-License-Identifier: GPL-2.0-or-later
// build.sh and scripts/test.sh, the real scripts copied into a folder of their own, with
// stand-ins for the set-up script, cmake, ctest, nproc and the built tracker that write down
// how they were called: a real build and test run inside a test would take an hour.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTimeout = 60;
constexpr const char* kMachineCores = "5";   // what the stand-in nproc says

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeScript(const std::string& path, const std::string& body) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

class BuildScripts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        const fs::path source = TESSDUO_SOURCE_DIR;
        fs::create_directories(dir.file("tree/scripts"));
        fs::copy_file(source / "build.sh", dir.file("tree/build.sh"));
        fs::copy_file(source / "scripts/test.sh", dir.file("tree/scripts/test.sh"));
        const std::string log = "echo \"$(basename \"$0\") $*\" >> '" + dir.file("calls") + "'\n";
        writeScript(dir.file("tree/scripts/setup.sh"), log);
        writeScript(dir.file("tree/build/tessduo"), log);
        for (const char* tool : {"cmake", "ctest"}) writeScript(dir.file(std::string("bin/") + tool), log);
        writeScript(dir.file("bin/nproc"), std::string("echo ") + kMachineCores + "\n");
    }

    // Runs `script arguments` in the copied tree with JOBS set to `jobs`, or unset when it is
    // null; the calls the stand-ins saw, one line each.
    CommandResult build(const char* jobs, const std::string& arguments, std::vector<std::string>& calls,
                        const std::string& script = "./build.sh") {
        fs::remove(dir.file("calls"));
        const std::string setJobs = jobs ? std::string("export JOBS='") + jobs + "'" : "unset JOBS";
        const CommandResult result = runCommand(
            {"/bin/sh", "-c",
             setJobs + " && cd '" + dir.path + "/tree' && PATH='" + dir.file("bin") + "':\"$PATH\" " + script + " " +
                 arguments + " 2>&1"},
            kTimeout);
        calls = lines(readText(dir.file("calls")));
        return result;
    }

    TempDir dir{"tessduo-scripts"};
};

// The -j value of each cmake --build and ctest call, in order ("none" for a call without one).
std::vector<std::string> jobValues(const std::vector<std::string>& calls) {
    std::vector<std::string> values;
    for (const std::string& call : calls) {
        if (call.rfind("cmake --build", 0) != 0 && call.rfind("ctest", 0) != 0) continue;
        const size_t at = call.find(" -j ");
        values.push_back(at == std::string::npos ? "none" : call.substr(at + 4, call.find(' ', at + 4) - at - 4));
    }
    return values;
}

TEST_F(BuildScripts, JobsSetsTheParallelBuildAndTestJobs) {
    const struct {
        const char* command;
        const char* jobs;
        const char* expected;   // every -j value
    } cases[] = {
        {"run", nullptr, kMachineCores}, {"run", "2", "2"},  {"run", "", kMachineCores},
        {"test", nullptr, kMachineCores}, {"test", "3", "3"}, {"test", "12", "12"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.command) + " JOBS=" + (c.jobs ? c.jobs : "(unset)");
        std::vector<std::string> calls;
        const CommandResult result = build(c.jobs, c.command, calls);
        EXPECT_EQ(result.status, 0) << what << ": " << result.output;
        const std::vector<std::string> values = jobValues(calls);
        // run: one build; test: a build and a ctest for the plain, ASan and TSan builds, and the fuzzers' build.
        EXPECT_EQ(values.size(), std::string(c.command) == "run" ? 1u : 7u) << what;
        for (const std::string& value : values) EXPECT_EQ(value, c.expected) << what;
    }
}

TEST_F(BuildScripts, JobsThatIsNoCountStopsBeforeBuilding) {
    for (const char* jobs : {"0", "00", "abc", "-2", "3x", " 4"}) {
        for (const char* command : {"run", "test"}) {
            std::vector<std::string> calls;
            const CommandResult result = build(jobs, command, calls);
            EXPECT_EQ(result.status, 2) << command << " JOBS=" << jobs;
            EXPECT_NE(result.output.find("JOBS"), std::string::npos) << command << " JOBS=" << jobs << ": "
                                                                      << result.output;
            EXPECT_EQ(jobValues(calls).size(), 0u) << command << " JOBS=" << jobs;
        }
    }
}

// scripts/test.sh run on its own reads JOBS as build.sh does.
TEST_F(BuildScripts, TestScriptAloneTakesJobs) {
    for (const char* jobs : {static_cast<const char*>(nullptr), "1", "4"}) {
        const std::string what = std::string("JOBS=") + (jobs ? jobs : "(unset)");
        std::vector<std::string> calls;
        const CommandResult result = build(jobs, "", calls, "scripts/test.sh");
        EXPECT_EQ(result.status, 0) << what << ": " << result.output;
        const std::vector<std::string> values = jobValues(calls);
        EXPECT_EQ(values.size(), 7u) << what;
        for (const std::string& value : values) EXPECT_EQ(value, jobs ? jobs : kMachineCores) << what;
    }
    std::vector<std::string> calls;
    const CommandResult result = build("x", "", calls, "scripts/test.sh");
    EXPECT_EQ(result.status, 2) << result.output;
    EXPECT_NE(result.output.find("JOBS"), std::string::npos) << result.output;
    EXPECT_TRUE(calls.empty());
}

// ./build.sh run builds the programs, the register monitor and the demo song generator the
// README sends the user to, then starts the tracker with the further arguments.
TEST_F(BuildScripts, RunBuildsTheDemoGeneratorAndStartsTheTracker) {
    std::vector<std::string> calls;
    const CommandResult result = build("2", "run /B100 song.sng", calls);
    ASSERT_EQ(result.status, 0) << result.output;
    std::string targets;
    for (const std::string& call : calls)
        if (call.rfind("cmake --build", 0) == 0) targets = call.substr(call.find("--target"));
    EXPECT_EQ(targets, "--target tessduo chanconv hardsid make_demos");
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "setup.sh ");
    EXPECT_EQ(calls.back(), "tessduo /B100 song.sng");
}

}  // namespace
