// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker without a display (SDL's dummy video driver): ended with SIGTERM, which SDL
// turns into a close request, it exits with 0 and writes its configuration file, except
// from the usage screen.
#include <csignal>

#include "tracker_fixture.h"

namespace {

struct ProcessCase {
    const char* name;
    const char* fileBefore;   // null: no configuration file
    std::vector<std::string> options;
    const char* fileAfter;
};

const ProcessCase kProcessCases[] = {
    {"no file, no options", nullptr, {}, kDefaultConfigBytes},
    {"options are written back", nullptr, {"/S4", "/K1", "-a0f09", "/R1", "/b300", "/n", "/e1", "/I1", "/w"},
     "300 44100 0 0 1 1 1 4096 252 0 1 4 4 54528 1 3849 54272 1"},
    {"short file", "100 22050", {}, "100 22050 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0"},
    {"damaged file is bounded", "100 22050 0 0 0 0 7 4097 252 0 9 1 999 70000 -3 123456 0 0", {},
     "100 22050 0 0 0 0 1 4096 252 0 0 2 32 54528 1 57920 54272 0"},
    {"garbage file", "\x7f" "ELF garbage 99999999999", {}, kDefaultConfigBytes},
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

class TrackerProcess : public TrackerRun, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P(TrackerProcess, EndsOnSigtermAndWritesTheConfiguration) {
    const ProcessCase& c = GetParam();
    if (c.fileBefore) writeConfig(c.fileBefore);
    start(c.options, "dummy");
    // SDL turns SIGTERM into a close request once it has its handler in place.
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), c.fileAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerProcess, ::testing::ValuesIn(kProcessCases));

// The usage screen waits for a key; a close request ends that wait too, and the program
// still ends without writing the configuration file.
TEST_F(TrackerRun, UsageScreenEndedBySigtermWritesNoConfiguration) {
    start({"/S4", "/?"}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "config"));
}

TEST_F(TrackerRun, UsageScreenLeavesAnExistingConfigurationAlone) {
    writeConfig("100 22050");
    start({"/B300", "/?"}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "100 22050");
}

}  // namespace
