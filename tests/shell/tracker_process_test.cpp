// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker without a display (SDL's dummy video driver): ended with SIGTERM, which SDL
// turns into a close request, it exits with 0 and writes its configuration file, except
// from the usage screen.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "support/tracker_run.h"

namespace {

struct ProcessCase {
    const char* name;
    const char* fileBefore;   // null: no configuration file
    std::vector<std::string> options;
    const char* fileAfter;
    bool rawDump;             // /W: the sound output goes to sidaudio.raw in the working folder
};

const ProcessCase kProcessCases[] = {
    {"no file, no options", nullptr, {}, kDefaultConfigBytes, false},
    {"options are written back", nullptr, {"/S4", "/K1", "-a0f09", "/R1", "/b300", "/n", "/e1", "/I1", "/w"},
     "300 44100 0 0 1 1 1 4096 252 0 1 4 4 54528 1 3849 54272 1 0 3500 1", true},
    {"short file", "100 22050", {}, "100 22050 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1", false},
    {"damaged file is bounded", "100 22050 0 0 0 0 7 4097 252 0 9 1 999 70000 -3 123456 0 0", {},
     "100 22050 0 0 0 0 1 4096 252 0 0 2 32 54528 1 57920 54272 0 0 3500 1", false},
    {"garbage file", "\x7f" "ELF garbage 99999999999", {}, kDefaultConfigBytes, false},
    // "%u" reads -1 as 4294967295, which the settings hold as -1; sound bounds the buffer
    // length and rate before it uses them, and the values are written back as they are.
    {"values read modulo 2^32", nullptr, {"/B4294967295", "/M-1", "/S-1", "/A-1"},
     "-1 -1 0 0 0 0 1 4096 252 0 0 4 32 54528 2 65535 54272 0 0 3500 1", false},
    {"negative buffer and rate from the file", "-1 -1", {},
     "-1 -1 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1", false},
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

class TrackerProcess : public TrackerRun, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P(TrackerProcess, EndsOnSigtermAndWritesTheConfiguration) {
    const ProcessCase& c = GetParam();
    if (c.fileBefore) writeConfig(c.fileBefore);
    captureOutput = true;
    start(c.options, "dummy");
    // SDL turns SIGTERM into a close request once it has its handler in place.
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), c.fileAfter);
    EXPECT_EQ(output(), "") << "a written configuration is not mentioned";
    EXPECT_EQ(std::filesystem::exists(root / "work" / "sidaudio.raw"), c.rawDump);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerProcess, ::testing::ValuesIn(kProcessCases));

// The usage screen waits for a key; a close request ends that wait too, and the program
// still ends without writing the configuration file. Sound never started: the raw dump
// asked for before /? was not opened.
TEST_F(TrackerRun, UsageScreenEndedBySigtermWritesNoConfiguration) {
    start({"/S4", "/W", "/?"}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "config"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "work"));
}

TEST_F(TrackerRun, UsageScreenLeavesAnExistingConfigurationAlone) {
    writeConfig("100 22050");
    start({"/B300", "/?"}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "100 22050");
}

// The start-up failures leave before the main loop: no configuration file is written and
// the exit status is still 0. An unknown video driver makes the console's start fail, which
// ends the program at once without a word; an audio driver that starts but finds no device
// (ALSA on a machine without a sound card) reaches the sound failure screen, which waits for
// a key or a close request.
// The console's start fails on a video driver SDL does not know, and without any display,
// where SDL would fall back to a driver that shows nothing.
struct ConsoleFailureCase {
    const char* name;
    const char* videoDriver;   // null: SDL_VIDEODRIVER and every display variable unset
};

const ConsoleFailureCase kConsoleFailureCases[] = {
    {"unknown video driver", "no-such-driver"},
    {"no display at all", nullptr},
};

void PrintTo(const ConsoleFailureCase& c, std::ostream* os) { *os << c.name; }

class ConsoleFailure : public TrackerRun,
                       public ::testing::WithParamInterface<ConsoleFailureCase> {};

TEST_P(ConsoleFailure, EndsSilently) {
    const ConsoleFailureCase& c = GetParam();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    std::vector<std::string> argv = {std::string(TESSDUO_BINARY_DIR) + "/tessduo", "/S4"};
    Environment environment = environmentWith({{"XDG_CONFIG_HOME", (root / "config").string()},
                                               {"XDG_STATE_HOME", stateHome().string()},
                                               {"HOME", root.string()},
                                               {"SDL_VIDEODRIVER", c.videoDriver ? c.videoDriver : ""},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"XDG_RUNTIME_DIR", root.string()}});
    if (c.videoDriver == nullptr) {
        std::erase_if(environment, [](const std::string& entry) {
            for (const char* name : {"SDL_VIDEODRIVER=", "DISPLAY=", "WAYLAND_DISPLAY="})
                if (entry.rfind(name, 0) == 0) return true;
            return false;
        });
    }
    pid = startProcess(argv, environment, (root / "work").string(), output[1]);
    close(output[1]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(finish(), 0);
    std::string printed;
    char buffer[256];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, n);
    close(output[0]);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(std::filesystem::exists(root / "config"));
    EXPECT_TRUE(std::filesystem::is_empty(root / "work"));
}

INSTANTIATE_TEST_SUITE_P(Startup, ConsoleFailure, ::testing::ValuesIn(kConsoleFailureCases));

TEST_F(TrackerRun, SoundFailureScreenEndedBySigtermWritesNoConfiguration) {
    writeConfig("100 22050");
    start({"/B300"}, "dummy", "alsa");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "100 22050");
}

// A named pipe as the configuration file: the tracker does not wait in open() for a writer
// but starts with the start values, and at the end it leaves the pipe as it was.
TEST_F(TrackerRun, NamedPipeAsConfigurationIsNeitherWaitedForNorWritten) {
    std::filesystem::create_directories(configFolder());
    ASSERT_EQ(mkfifo(configFile().c_str(), 0600), 0);
    captureOutput = true;
    start({"/S4"}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1) << "still waiting in open()";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0) << "ended by the deadline, waiting to write the pipe";
    EXPECT_TRUE(std::filesystem::is_fifo(configFile()));
    EXPECT_EQ(output(), "tessduo: cannot write the configuration file " + configFile().string() + ": " +
                            std::strerror(EPERM) + "\n");
}

// A configuration file that cannot be written back is told on standard error with its name
// and the system's reason; the exit status stays 0 and what stands in the way is untouched.
struct UnwritableCase {
    const char* name;
    void (*block)(const std::filesystem::path& configFile);
    int error;
};

const UnwritableCase kUnwritableCases[] = {
    {"a plain file in place of the configuration folder",
     [](const std::filesystem::path& file) {
         std::filesystem::create_directories(file.parent_path().parent_path());
         std::ofstream(file.parent_path(), std::ios::binary) << "kept";
     },
     ENOTDIR},
    {"a folder in place of the file",
     [](const std::filesystem::path& file) {
         std::filesystem::create_directories(file / "inside");
     },
     EISDIR},
};

void PrintTo(const UnwritableCase& c, std::ostream* os) { *os << c.name; }

class UnwritableConfiguration : public TrackerRun,
                                public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableConfiguration, IsToldOnStandardError) {
    const UnwritableCase& c = GetParam();
    c.block(configFile());
    captureOutput = true;
    start({"/S4"}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "tessduo: cannot write the configuration file " + configFile().string() + ": " +
                            std::strerror(c.error) + "\n");
    if (c.error == EISDIR) {
        EXPECT_TRUE(std::filesystem::is_directory(configFile() / "inside"));
    } else {
        std::ifstream in(configFolder(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableConfiguration, ::testing::ValuesIn(kUnwritableCases));

// A write that fails, as on a full disk: the file size limit makes the kernel refuse the
// bytes, with SIGXFSZ ignored so that write() returns EFBIG instead of ending the tracker.
// The old file stays as it was.
TEST_F(TrackerRun, FailedWriteOfTheConfigurationIsToldAndKeepsTheOldFile) {
    writeConfig("100 22050");
    const auto configText = [&] {
        std::ifstream in(configFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = configText();
    ASSERT_FALSE(before.empty());
    const std::string tracker = program.string();
    program = "/bin/sh";
    captureOutput = true;
    start({"-c", "ulimit -f 0 && trap '' XFSZ && exec \"$0\" /S4", tracker}, "dummy");
    ASSERT_EQ(waitForSignalHandler(pid, SIGTERM, kStartSeconds), 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(), "tessduo: cannot write the configuration file " + configFile().string() + ": " +
                            std::strerror(EFBIG) + "\n");
    EXPECT_EQ(configText(), before);
}

}  // namespace
