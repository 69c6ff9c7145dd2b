// SPDX-License-Identifier: GPL-2.0-or-later
// Undo in the real tracker in an X window (run under xvfb-run): notes on screen, a clear of
// everything with the clear dialog, then Ctrl+Z brings the notes back and Ctrl+Y clears again.
#include <cstring>
#include <string>

#include "song/song.h"
#include "song/song_file.h"
#include "support/tracker_window.h"

namespace {

class UndoWindow : public TrackerWindow {};

TEST_F(UndoWindow, CtrlZBringsBackNotesAfterAClear) {
    // A song with notes in the first rows of channel 1, named on the command line.
    clearSong(kClearAll);
    song.patterns[0].rows[1] = {24, 0x08, 0x00};   // C-2
    song.patterns[0].rows[2] = {28, 0x08, 0x00};   // E-2
    std::strcpy(song.name, "Undo me");
    std::string path = (root / "work" / "notes.sng").string();
    ASSERT_TRUE(saveSong(path));
    startWindow({path});

    // Pattern rows 1 and 2 of channel 1, below the edit row.
    auto rowsShow = [&](const std::string& row1, const std::string& row2) {
        return [this, row1, row2](const Image& image) {
            std::string d = compareText(image, 2, 15, row1, kGreyRgb, kBlackRgb);
            if (d.empty()) d = compareText(image, 2, 16, row2, kGreyRgb, kBlackRgb);
            return d;
        };
    };
    EXPECT_EQ(waitForScreen(rowsShow("C-2", "E-2")), "") << "the loaded notes";

    press("shift+Escape");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 28, 27, "Clear orderlists (y/n)?", kWhiteRgb, kBlackRgb);
              }),
              "");
    for (int answer = 0; answer < 5; ++answer) press("y");
    press("Return");   // the pattern length stays
    EXPECT_EQ(waitForScreen(rowsShow("---", "---")), "") << "cleared";

    press("ctrl+z");
    EXPECT_EQ(waitForScreen(rowsShow("C-2", "E-2")), "") << "after Ctrl+Z";
    press("ctrl+y");
    EXPECT_EQ(waitForScreen(rowsShow("---", "---")), "") << "after Ctrl+Y";
    press("ctrl+z");
    EXPECT_EQ(waitForScreen(rowsShow("C-2", "E-2")), "") << "after a second Ctrl+Z";
    EXPECT_TRUE(running());
}

}  // namespace
