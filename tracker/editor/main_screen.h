// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen: six pattern columns, the orderlist window, the instrument and filter
// window with the wavetable column, the song name field, the status rows and the title bar,
// and the cursor colour cycle.
#pragma once

// Step of the four-step cursor colour cycle, 0..3.
inline int cursorPhase = 0;
constexpr int kCursorPhases = 4;

// Screen attributes of the main screen.
constexpr int kAttrValue = 7;         // ordinary values
constexpr int kAttrMuted = 8;         // rows of a muted channel
constexpr int kAttrLit = 10;          // edit row, selected parameter, start position, status
constexpr int kAttrPlaying = 12;      // playing row and orderlist position
constexpr int kAttrAutoAdvance = 14;  // mode label with auto-advance 1
constexpr int kAttrHeading = 15;      // headings and labels
constexpr int kAttrMarked = 31;       // title bar and marked rows
constexpr int kBackgroundBlue = 1;    // highlightCells background of the mark

// Background of the cursor cells for the current cursorPhase (blue, green, grey, green).
int cursorBackground();

// Draws every region but the title bar from the song, the editor state and a copy of the
// player values taken under the player lock. Neither clears nor flushes. In the follow view
// it also moves the editor's cursors to where the music is.
void drawMainScreen();

// Clears the screen, draws the title bar and the main screen, and flushes.
void drawFullScreen();

// One step of the cursor colour cycle; the main loop's wait takes it every fifth frame tick.
void stepCursorPhase();
