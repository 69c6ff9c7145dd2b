// SPDX-License-Identifier: GPL-2.0-or-later
// F9 in the real tracker in an X window (run under xvfb-run): the packer's menus show, the
// keys move the settings, Escape brings the main screen back, and the settings the packer
// changed are in the configuration file at exit; a close request inside the packer ends the
// program.
#include <csignal>
#include <string>

#include "support/tracker_window.h"

namespace {

constexpr Rgb kLightGreen = kLightGreenRgb;

class PackerWindow : public TrackerWindow {
protected:
    void SetUp() override {
        TrackerRun::SetUp();
        startWindow();
    }

    std::string waitForText(int column, int row, const std::string& text, Rgb foreground,
                            Rgb background = kBlackRgb) {
        return waitForScreen([&](const Image& image) {
            return compareText(image, column, row, text, foreground, background);
        });
    }
};

TEST_F(PackerWindow, F9OpensThePackerAndItsSettingsAreKept) {
    press("F9");
    EXPECT_EQ(waitForText(0, 0, "Tessera PACKER/RELOCATOR", kWhiteRgb, kBlueRgb), "");
    EXPECT_EQ(waitForText(1, 2, "SELECT PLAYROUTINE: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", kWhiteRgb), "");
    press("Up");
    EXPECT_EQ(waitForText(1, 3, "Gamemusic (save musicdata only, no author-info/timing marks)", kLightGreen), "");
    press("Return");
    EXPECT_EQ(waitForText(1, 2, "PACKING RESULTS:", kWhiteRgb), "");
    EXPECT_EQ(waitForText(1, 13, "Total size:      98 bytes", kGreyRgb), "");
    EXPECT_EQ(waitForText(1, 16, "$1000 Ok address.", kLightGreen), "");
    press("Right");
    EXPECT_EQ(waitForText(1, 16, "$1400 Ok address.", kLightGreen), "");
    press("Return");
    EXPECT_EQ(waitForText(1, 19, "$D400", kLightGreen), "");
    press("Up");
    EXPECT_EQ(waitForText(1, 19, "$D420", kLightGreen), "");
    press("Return");
    press("Return");
    EXPECT_EQ(waitForText(1, 25, "PRG - C64 native format", kLightGreen), "");
    press("Escape");
    EXPECT_EQ(waitForText(0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb), "");
    press("Escape");
    press("y");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 5120 252 1 0 4 1 54528 2 3840 54304 0 0 3500 1");
}

TEST_F(PackerWindow, ACloseRequestInThePackerEndsTheProgram) {
    press("F9");
    EXPECT_EQ(waitForText(0, 0, "Tessera PACKER/RELOCATOR", kWhiteRgb, kBlueRgb), "");
    press("Down");
    EXPECT_EQ(waitForText(1, 3, "Gamemusic", kLightGreen), "");
    kill(pid, SIGTERM);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 4096 252 1 0 4 1 54528 2 3840 54272 0 0 3500 1");
}

}  // namespace
