// SPDX-License-Identifier: GPL-2.0-or-later
// The caption's "*" for unsaved changes in the real tracker in an X window (run under
// xvfb-run): a table of steps a musician takes, each with the caption it leaves. The text
// screen is not touched by the mark.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kClean = "Tessera Stereo";
constexpr const char* kMarked = "*Tessera Stereo";

struct Step {
    const char* what;
    std::vector<std::string> keys;
    const char* caption;
};

const Step kSteps[] = {
    {"a note typed", {"space", "z"}, kMarked},
    {"saved as tune.sng", {"F11", "t", "u", "n", "e", "Return"}, kClean},
    {"another note", {"x"}, kMarked},
    {"undone back to the saved state", {"ctrl+z"}, kClean},
    {"undone past the save", {"ctrl+z"}, kMarked},
    {"redone to the saved state", {"ctrl+y"}, kClean},
    {"redone past it", {"ctrl+y"}, kMarked},
    {"the song cleared", {"shift+Escape", "y", "y", "y", "y", "y", "Return"}, kMarked},
    {"tune.sng loaded", {"F10", "Return"}, kClean},
    {"the load undone", {"ctrl+z"}, kMarked},
    {"the load redone", {"ctrl+y"}, kClean},
    {"a note, then fullscreen and back", {"c", "alt+Return", "alt+Return"}, kMarked},
};

class UnsavedMarkWindow : public TrackerWindow {
protected:
    // Looked up by the process each time: a switch to fullscreen and back opens a new window.
    std::string caption() {
        std::string id = runCommand({kXdotool, "search", "--pid", std::to_string(pid), "--name", "Tessera Stereo$"},
                                    kToolSeconds)
                             .output;
        id = id.substr(0, id.find('\n'));
        if (id.empty()) return "(no window)";
        std::string name = runCommand({kXdotool, "getwindowname", id}, kToolSeconds).output;
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

    // The caption once it is `want`, or the last one seen when the time is up.
    std::string waitForCaption(const std::string& want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
        std::string seen = caption();
        while (seen != want && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            seen = caption();
        }
        return seen;
    }
};

TEST_F(UnsavedMarkWindow, FollowsEditSaveUndoAndLoad) {
    startWindow();
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 0, 27, "JAM MODE", kLightGreenRgb, kBlackRgb);
              }),
              "");
    EXPECT_EQ(caption(), kClean) << "at start";
    for (const Step& step : kSteps) {
        for (const std::string& key : step.keys) {
            press(key);
            // Let a dialog or a fullscreen switch settle before the next key.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(waitForCaption(step.caption), step.caption) << step.what;
        // A mark that should not be there might come late: look again a little later.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(caption(), step.caption) << step.what << ", a moment later";
    }
    EXPECT_TRUE(fs::exists(root / "work" / "tune.sng"));
    EXPECT_TRUE(running());
}

}  // namespace
