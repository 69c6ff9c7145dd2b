// SPDX-License-Identifier: GPL-2.0-or-later
// The usage screen and the sound failure message as they land in the text screen.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "console/console.h"
#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"
#include "shell/startup_messages.h"

namespace {

// Checks the full contents of the text screen after each of two drawing calls. The fixture starts
// the console once for the suite and clears the shared screen before each test. A test then draws
// one message and passes its table of positioned lines to expectScreen, which builds the expected
// text and colours row by row and compares them with the screen cells.
struct ExpectedLine {
    int column;
    int row;
    const char* text;
};

const ExpectedLine kUsageScreen[] = {
    {0, 0, "Usage: TESSDUO [options]"},
    {0, 2, "Options:"},
    {0, 3, "/Axx Set ADSR parameter for hardrestart in hex. DEFAULT=0f00"},
    {0, 4, "/Bxx Set sound buffer length in milliseconds DEFAULT=200"},
    {0, 5, "/Exx Set emulated SID model (0 = 6581 1 = 8580) DEFAULT=6581"},
    {0, 6, "/Ixx Set reSID interpolation (0 = off 1 = on) DEFAULT=off"},
    {0, 7, "/Kxx Note-entry mode (0 = PROTRK. 1 = DMC) DEFAULT=PROTRK."},
    {0, 8, "/Mxx Set sound mixing rate DEFAULT=44100"},
    {0, 9, "/Rxx Set hardrestart length (1 or 2) DEFAULT=2"},
    {0, 10, "/Sxx Set speed multiplier (2 for 2x tunes, 4 for 4x tunes etc.)"},
    {0, 11, "/N   Use NTSC timing"},
    {0, 12, "/P   Use PAL timing (DEFAULT)"},
    {0, 13, "/W   Write sound output to a file SIDAUDIO.RAW"},
    {0, 14, "/?   Show this info again"},
    {0, 16, "/Hxx Use HardSID (0 = off, 1 = HardSID ID0"},
    {0, 17, "/Dxx select 2nd hardsid ID"},
    {0, 19, "/Oxx Scope window (0 = off 1 = on) DEFAULT=off"},
    {0, 20, "/Lxx Set the raster-time meter's cycle limit for a play call DEFAULT=3500"},
    {0, 21, "/Jxx MIDI input (0 = off, 1 = on, or a port name) DEFAULT=on"},
};

// The columns match centring on an 80-column row: 18 characters give (80 - 18) / 2 = 31, and 43
// give 18 after rounding down.
const ExpectedLine kSoundFailure[] = {
    {31, 11, "Sound init failed."},
    {18, 12, "Check that soundcard drivers are installed."},
};

class StartupMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        openArchive(builtinArchive, builtinArchiveSize);
        consoleUp = initConsole();
    }
    void SetUp() override {
        // A fatal failure here skips the test body, so nothing is drawn on a console that did not
        // start.
        ASSERT_EQ(consoleUp, 1);
        clearScreen();
    }

    // Every cell holds the expected text in white on black, and every other cell is still
    // a cleared space.
    static void expectScreen(const ExpectedLine* lines, size_t count) {
        // Rows without a table entry are compared too, so stray output on row 1 of the usage
        // screen fails the test.
        for (int row = 0; row < kScreenRows; ++row) {
            std::string expected(kScreenColumns, ' ');
            std::string colours(kScreenColumns, static_cast<char>(kColourCleared));
            for (size_t i = 0; i < count; ++i) {
                if (lines[i].row != row) continue;
                const size_t length = strlen(lines[i].text);
                expected.replace(lines[i].column, length, lines[i].text);
                // Blanks inside a text count as white, such as those after "/N", while blanks
                // outside it keep the cleared colour.
                colours.replace(lines[i].column, length, length, static_cast<char>(kColourWhite));
            }
            EXPECT_EQ(cellText(0, row, kScreenColumns), expected) << "row " << row;
            for (int column = 0; column < kScreenColumns; ++column) {
                // Cells are stored row by row. The expected colour went through a char, so where
                // char is signed it has to stay below 128 to compare equal.
                EXPECT_EQ(textScreen.cells[row * kScreenColumns + column].colour,
                          static_cast<uint16_t>(colours[column]))
                    << "column " << column << " row " << row;
            }
        }
    }

    static int consoleUp;
};

int StartupMessages::consoleUp = 0;

TEST_F(StartupMessages, UsageScreen) {
    drawUsageScreen();
    expectScreen(kUsageScreen, std::size(kUsageScreen));
}

TEST_F(StartupMessages, SoundFailure) {
    drawSoundFailure();
    expectScreen(kSoundFailure, std::size(kSoundFailure));
}

}  // namespace
