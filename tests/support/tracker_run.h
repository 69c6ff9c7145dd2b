// SPDX-License-Identifier: GPL-2.0-or-later
// A real tessduo process in a folder of its own: its configuration and state folders, home and
// working folder are temporary, and sound goes to SDL's dummy driver.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

inline constexpr const char* kDefaultConfigBytes =
    "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1";
inline constexpr const char* kNoMidiNotice = "tessduo: no MIDI input:";
inline constexpr int kStartSeconds = 60;   // generous: sanitizer builds start slowly
inline constexpr int kExitSeconds = 60;

class TrackerRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path.empty());
        root = folder_.path;
        std::filesystem::create_directories(root / "work");
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitForExit(pid, kExitSeconds);
        }
        if (outputFd_ >= 0) close(outputFd_);
    }

    std::filesystem::path configFolder() const { return root / "config" / "tessduo"; }
    std::filesystem::path configFile() const { return configFolder() / "tessduo.cfg"; }
    // Where the recovery copies go: the test's own, never the real home's.
    std::filesystem::path stateHome() const { return root / "state"; }
    std::filesystem::path recoveryFolder() const { return stateHome() / "tessduo"; }

    void writeConfig(const std::string& bytes) {
        std::filesystem::create_directories(configFolder());
        std::ofstream(configFile(), std::ios::binary) << bytes;
    }
    std::string readConfig() const {
        std::ifstream in(configFile(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Starts `program` with the arguments and the given SDL video and audio drivers.
    void start(const std::vector<std::string>& options, const std::string& videoDriver,
               const std::string& audioDriver = "dummy") {
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<std::pair<std::string, std::string>> variables = {
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"XDG_STATE_HOME", stateHome().string()},
            {"HOME", root.string()},
            {"SDL_VIDEODRIVER", videoDriver},
            {"SDL_AUDIODRIVER", audioDriver},
        };
        variables.insert(variables.end(), extraEnvironment.begin(), extraEnvironment.end());
        const Environment environment = environmentWith(variables);
        // A pipe rather than a file, so a file size limit on the process does not reach it.
        int ends[2] = {-1, -1};
        if (captureOutput) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        }
        pid = startProcess(argv, environment, (root / "work").string(), ends[1]);
        if (ends[1] >= 0) close(ends[1]);
        outputFd_ = ends[0];
        ASSERT_GT(pid, 0);
    }

    // What the process printed on standard output and standard error, with captureOutput;
    // read to the end, so after finish(). A few lines only: the pipe is not read before.
    // Whether the machine has a MIDI system changes nothing else, so the line that says it has
    // none is left out unless asked for.
    std::string output(bool withMidiNotice = false) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; outputFd_ >= 0 && (n = read(outputFd_, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        if (outputFd_ >= 0) close(outputFd_);
        outputFd_ = -1;
        if (withMidiNotice) return text;
        const size_t notice = text.find(kNoMidiNotice);
        if (notice != std::string::npos) text.erase(notice, text.find('\n', notice) + 1 - notice);
        return text;
    }

    // Waits for the exit and returns its status; the process is gone afterwards.
    int finish() {
        const int status = waitForExit(pid, kExitSeconds);
        pid = -1;
        return status;
    }

    // build/tessduo unless a test runs a copy elsewhere (for the libraries found beside it).
    std::filesystem::path program = std::filesystem::path(TESSDUO_BINARY_DIR) / "tessduo";
    std::vector<std::pair<std::string, std::string>> extraEnvironment;
    bool captureOutput = false;   // standard output and error into output() instead of the test's

    TempDir folder_{"tessduo-run"};
    std::filesystem::path root;   // folder_, removed after TearDown
    pid_t pid = -1;

private:
    int outputFd_ = -1;
};
