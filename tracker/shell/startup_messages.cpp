// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup_messages.h"

#include <cstdio>

#include "console/keyboard.h"
#include "console/text_screen.h"

namespace {

// Keeps the texts of the screens start-up can end on as tables of row and text, and puts them out
// in two ways. The draw functions print each entry at its fixed row of the text screen, and the
// show functions add the flush and the wait for a key. The plain-text writer walks the same usage
// table but turns gaps between rows into blank lines, so the entries must stay in ascending row
// order.
struct ScreenLine {
    int row;
    const char* text;
    // What --help prints instead, where the screen's own text misnames the raw dump's file
    // or leaves a parenthesis open.
    const char* printed = nullptr;
};

constexpr ScreenLine kUsageLines[] = {
    {0, "Usage: TESSDUO [options]"},
    {2, "Options:"},
    {3, "/Axx Set ADSR parameter for hardrestart in hex. DEFAULT=0f00"},
    {4, "/Bxx Set sound buffer length in milliseconds DEFAULT=200"},
    {5, "/Exx Set emulated SID model (0 = 6581 1 = 8580) DEFAULT=6581"},
    {6, "/Ixx Set reSID interpolation (0 = off 1 = on) DEFAULT=off"},
    {7, "/Kxx Note-entry mode (0 = PROTRK. 1 = DMC) DEFAULT=PROTRK."},
    {8, "/Mxx Set sound mixing rate DEFAULT=44100"},
    {9, "/Rxx Set hardrestart length (1 or 2) DEFAULT=2"},
    {10, "/Sxx Set speed multiplier (2 for 2x tunes, 4 for 4x tunes etc.)"},
    {11, "/N   Use NTSC timing"},
    {12, "/P   Use PAL timing (DEFAULT)"},
    {13, "/W   Write sound output to a file SIDAUDIO.RAW",
     "/W   Write sound output to a file sidaudio.raw"},
    {14, "/?   Show this info again"},
    {16, "/Hxx Use HardSID (0 = off, 1 = HardSID ID0", "/Hxx Use HardSID (0 = off, 1 = HardSID ID0)"},
    {17, "/Dxx select 2nd hardsid ID"},
    {19, "/Oxx Scope window (0 = off 1 = on) DEFAULT=off"},
    {20, "/Lxx Set the raster-time meter's cycle limit for a play call DEFAULT=3500"},
    {21, "/Jxx MIDI input (0 = off, 1 = on, or a port name) DEFAULT=on"},
};

constexpr ScreenLine kSoundFailureLines[] = {
    {11, "Sound init failed."},
    {12, "Check that soundcard drivers are installed."},
};

}  // namespace

void writeUsageOptions(FILE* out) {
    // Starts at row 2, the "Options:" entry, so the loop passes over the "Usage:" line at row 0.
    // That entry must stay second in the table.
    int row = kUsageLines[1].row;
    for (const ScreenLine& line : kUsageLines) {
        if (line.row < row) continue;
        // Prints a blank line for each row the table leaves out: after /? at row 14, row is 15, so
        // /H at 16 gets one before it.
        for (; row < line.row; ++row) std::fputc('\n', out);
        std::fprintf(out, "%s\n", line.printed ? line.printed : line.text);
        row = line.row + 1;
    }
}

void drawUsageScreen() {
    for (const ScreenLine& line : kUsageLines) printText(0, line.row, kColourWhite, line.text);
}

void showUsageScreen() {
    drawUsageScreen();
    flushScreen();
    waitAnyKey();
}

void drawSoundFailure() {
    for (const ScreenLine& line : kSoundFailureLines) {
        printCentred(line.row, kColourWhite, line.text);
    }
}

void showSoundFailure() {
    drawSoundFailure();
    flushScreen();
    waitAnyKey();
}
