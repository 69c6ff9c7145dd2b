// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker when its X server goes away (the session ends): it ends with status 0 at
// once, without an abort from a second use of the dead connection and without a thread left
// running. The server is one of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "support/x_window.h"

namespace {

constexpr int kToolSeconds = 60;
constexpr int kExitSeconds = 10;

TEST(TrackerDisplayLost, EndsAtOnceWithStatusZero) {
    for (const bool playing : {false, true}) {
        XServer server;
        ASSERT_EQ(startXServer("1920x1080x24", &server), 1) << "Xvfb did not start";
        TempDir folder("tessduo-display-lost");
        const Environment environment = environmentWith({{"DISPLAY", server.display},
                                                         {"XDG_CONFIG_HOME", folder.path},
                                                         {"XDG_STATE_HOME", folder.path},
                                                         {"HOME", folder.path},
                                                         {"SDL_VIDEODRIVER", "x11"},
                                                         {"SDL_AUDIODRIVER", "dummy"}});
        const pid_t tracker = startProcess({std::string(TESSDUO_BINARY_DIR) + "/tessduo"}, environment,
                                           folder.path);
        ASSERT_GT(tracker, 0);
        const std::string tool = "DISPLAY=" + server.display + " " + kXdotool +
                                 " search --sync --onlyvisible --name '^Tessera' windowfocus --sync" +
                                 (playing ? " key F1" : "");
        ASSERT_EQ(runCommand({"/bin/sh", "-c", tool}, kToolSeconds).status, 0) << "no tracker window";
        stopXServer(&server, kToolSeconds);
        const int status = waitForExit(tracker, kExitSeconds);
        EXPECT_EQ(status, 0) << (playing ? "playing" : "idle") << ": -1 is still running, 134 an abort";
    }
}

}  // namespace
