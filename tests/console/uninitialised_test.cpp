// SPDX-License-Identifier: GPL-2.0-or-later
// Before initConsole has ever run: the console is not ready, so nothing draws. A program of
// its own, since no other test may have opened the console first.
#include <gtest/gtest.h>

#include "console/text_screen.h"
#include "console/video.h"

namespace {

TEST(TextScreenBeforeInit, DrawingChangesNothing) {
    printText(0, 0, 15, "text");
    printCentred(1, 15, "text");
    fillCells(0, 2, 15, 10);
    highlightCells(0, 0, 1, 4);
    clearScreen();
    drawBox(0, 0, 15, 5, 5);
    flushScreen();
    for (const ScreenCell& c : textScreen.cells) {
        ASSERT_EQ(c.character, 0);
        ASSERT_EQ(c.colour, 0);
    }
    EXPECT_EQ(videoPicture(), nullptr);
}

}  // namespace
