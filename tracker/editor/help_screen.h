// SPDX-License-Identifier: GPL-2.0-or-later
// The online help that F12 opens: the key bindings of every edit mode and a reference of the
// pattern commands, instrument parameters, wave and note tables and filter parameters, in a
// fixed table of lines scrolled over the whole screen.
#pragma once

struct HelpLine {
    int row;            // base row; drawn at row - scroll offset
    int column;         // 0 or 40
    int attribute;      // 15 headings, 7 the rest
    const char* text;
    int width;          // the text is padded with spaces to this many characters
};

// The lines, sorted by row, and their count.
extern const HelpLine kHelpLines[];
extern const int kHelpLineCount;

// The largest scroll offset: the last line then stands on the bottom row.
int helpBottomOffset();

// Clears the screen, draws the lines for scroll offset s, the title row, and flushes.
void drawHelp(int offset);

// The scroll offset after a key (keyCode, keyChar) at offset; -1 when the key leaves the
// help. Keys without a character that do not scroll keep the offset.
int helpKey(int offset);

// Draws the help from the top and scrolls it until a key with a character leaves it or the
// window is asked to close (then quitRequested is set). The caller redraws the main screen.
void showHelp();
