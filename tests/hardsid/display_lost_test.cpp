// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor library when the X server of its window goes away under a running host (run
// under xvfb-run; the server that goes is one of the test's own). Not in the
// ThreadSanitizer stage: Xlib's own return path from a broken connection unlocks the
// display's lock twice, which it reports though no other thread uses that display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "hardsid_library.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "support/x_window.h"

namespace {

constexpr int kToolSeconds = 60;
constexpr const char* kMonitorName = "^Fauxchip v0\\.2";

// The X server of the monitor's window goes away while the host runs (it may be a display of
// its own, or a server the host does not use): the host goes on, every write is still logged,
// and unloading the library afterwards ends in time. The host is a child process, so that a
// library taking the process down shows as its exit status.
TEST(MonitorDisplayLost, HostGoesOnAndLogsEveryWrite) {
    XServer server;
    ASSERT_EQ(startXServer("800x600x24", &server), 1) << "Xvfb did not start";
    TempDir folder("tessduo-monitor-display-lost");
    const std::string log = folder.file("writes.txt");
    constexpr int kWrites = 100;
    int up[2], go[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t host = fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        setenv("DISPLAY", server.display.c_str(), 1);
        setenv("HARDSID_MONITOR_LOG", log.c_str(), 1);
        auto* library = new HardsidLibrary;
        if (!library->open(hardsidLibraryPath())) _exit(2);
        if (runCommand({kXdotool, "search", "--sync", "--onlyvisible", "--name", kMonitorName}, kToolSeconds)
                .status != 0)
            _exit(3);
        char byte = 1;
        if (write(up[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(4);
        // Time for the window's thread to meet the broken connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int i = 0; i < kWrites; ++i) {
            library->write(0, static_cast<uint8_t>(i % 25), static_cast<uint8_t>(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (library->count() != 4) _exit(5);
        delete library;
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(up[0], &byte, 1), 1) << "the host saw no monitor window";
    stopXServer(&server, kToolSeconds);
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    EXPECT_EQ(waitForExit(host, kToolSeconds), 0);
    std::ifstream in(log, std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, kWrites);
}

}  // namespace
