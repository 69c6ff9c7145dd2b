// SPDX-License-Identifier: GPL-2.0-or-later
// Undo in the real tracker in an X window (run under xvfb-run): notes typed into the pattern
// editor, a clear of everything with the clear dialog, then Ctrl+Z brings the notes back on
// screen and Ctrl+Y clears them again.
#include <string>

#include "support/tracker_window.h"

namespace {

class UndoWindow : public TrackerWindow {
protected:
    void SetUp() override {
        TrackerRun::SetUp();
        startWindow();
    }

    // The note cells of channel 1 on two screen rows, in grey as rows off the edit row.
    std::function<std::string(const Image&)> notesShow(int row, const std::string& first,
                                                      const std::string& second) {
        return [this, row, first, second](const Image& image) {
            std::string d = compareText(image, 2, row, first, kGreyRgb, kBlackRgb);
            if (d.empty()) d = compareText(image, 2, row + 1, second, kGreyRgb, kBlackRgb);
            return d;
        };
    }
};

// The edit row stands on screen row 14: after two notes the cursor is on pattern row 2, so
// rows 0 and 1 show on screen rows 12 and 13; after the clear the cursor is back on row 0 and
// rows 1 and 2 show on 15 and 16.
TEST_F(UndoWindow, CtrlZBringsBackNotesAfterAClear) {
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 0, 27, "JAM MODE", kLightGreenRgb, kBlackRgb);
              }),
              "");
    press("space");   // edit mode
    press("z");       // C of octave 2, and the cursor moves down
    press("x");       // D
    EXPECT_EQ(waitForScreen(notesShow(12, "C-2", "D-2")), "") << "typed";

    press("shift+Escape");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 28, 27, "Clear orderlists (y/n)?", kWhiteRgb, kBlackRgb);
              }),
              "");
    for (int answer = 0; answer < 5; ++answer) press("y");
    press("Return");   // the pattern length stays
    EXPECT_EQ(waitForScreen(notesShow(15, "---", "---")), "") << "cleared";

    press("ctrl+z");
    EXPECT_EQ(waitForScreen(notesShow(12, "C-2", "D-2")), "") << "after Ctrl+Z";
    press("ctrl+y");
    EXPECT_EQ(waitForScreen(notesShow(15, "---", "---")), "") << "after Ctrl+Y";
    press("ctrl+z");
    press("ctrl+z");   // the D goes, and the cursor is back on row 1, where it was typed
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 2, 13, "C-2", kGreyRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 2, 15, "---", kGreyRgb, kBlackRgb);
                  return d;
              }),
              "")
        << "after two Ctrl+Z";
    EXPECT_TRUE(running());
}

}  // namespace
