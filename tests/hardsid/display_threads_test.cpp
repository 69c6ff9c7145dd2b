// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor library with its window up (run under xvfb-run): two threads write while the
// main thread mutes and shows the window, as the tracker's timer and main thread do; the log
// keeps each thread's order, and unloading the library stops the window's thread and takes
// the window down. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hardsid_library.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/x_window.h"

namespace {

constexpr int kToolSeconds = 60;
constexpr const char* kMonitorName = "^Fauxchip v0\\.2";

TEST(MonitorDisplayThreads, WritesFromTwoThreadsWhileTheWindowRunsThenUnload) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
    TempDir folder("tessduo-monitor-threads");
    const std::string log = folder.file("writes.txt");
    setenv("HARDSID_MONITOR_LOG", log.c_str(), 1);
    {
        HardsidLibrary library;
        ASSERT_EQ(library.open(hardsidLibraryPath()), 1) << dlerror();
        ASSERT_EQ(runCommand({kXdotool, "search", "--sync", "--onlyvisible", "--name", kMonitorName},
                             kToolSeconds).status, 0) << "no monitor window";
        std::thread control([&library] {
            for (int i = 0; i < 200; ++i) {
                library.muteLine(i % 2);
                if (i % 50 == 0) library.initMapper();
                library.count();
            }
        });
        writeFromTwoThreads(library, kThreadWrites);
        control.join();
        EXPECT_EQ(checkTwoThreadLog(log, kThreadWrites), "");
    }
    EXPECT_NE(runCommand({kXdotool, "search", "--onlyvisible", "--name", kMonitorName}, kToolSeconds).status, 0)
        << "the window outlived the library";
}

}  // namespace
