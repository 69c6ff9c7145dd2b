// SPDX-License-Identifier: GPL-2.0-or-later
// Where the monitor's widgets go. Everything is worked out from the widths of the texts the
// widgets can show, measured in the fonts they show them in, so no text is cut off in any
// font the display has; a larger window gives the extra room to the register grid.
#pragma once

#include <FL/Enumerations.H>

#include "monitor_state.h"

struct MonitorFont {
    Fl_Font face;
    Fl_Fontsize size;
};

inline constexpr MonitorFont kTitleFont{FL_HELVETICA_BOLD_ITALIC, 32};
inline constexpr MonitorFont kNormalFont{FL_HELVETICA, 11};
inline constexpr MonitorFont kWriteFont{FL_HELVETICA_BOLD, 13};
inline constexpr MonitorFont kGridFont{FL_HELVETICA_BOLD, 10};

inline constexpr const char* kTitleText = " fauxchip";
inline constexpr const char* kChipItems[kMonitorChips] = {"1 SID (Default)", "2 SIDs", "3 SIDs",
                                                          "4 SIDs (HS quattro)"};
inline constexpr const char* kOutfileText = "outfile";
inline constexpr const char* kUpdateText = "update ";
inline constexpr const char* kToOutfileText = "to outfile";
inline constexpr const char* kFirstWriteText = "let's play some music!";
inline constexpr const char* kMuteTexts[] = {"MuteLine (wasn't called)", "Mute line TRUE", "Mute line FALSE"};

// A header row and one row for each of the 25 write registers, so that resonance and
// routing ($17) and mode and volume ($18) are shown too; a header column and one column
// for each chip the window can show.
inline constexpr int kGridRows = kMonitorRegisters + 1;
inline constexpr int kGridColumns = kMonitorChips + 1;

// The grid's frame; the cells fill what is inside it.
inline constexpr Fl_Boxtype kGridBox = FL_THIN_DOWN_FRAME;

// The room the toolkit's widgets take around their texts, in pixels.
// A label inside its box keeps 3 pixels free on each side.
inline constexpr int kLabelRoom = 6;
// A check box's square is as wide as its label's font is high and sits 2 pixels in, with 2
// more before the text.
inline constexpr int checkRoom(MonitorFont font) { return 2 + font.size + 2; }
// A drop-down list: its frame, the arrow button (as wide as the list is high inside its
// frame, at most 20) and 3 pixels on each side of the chosen item's text.
inline constexpr int kChoiceFrame = 2;
inline constexpr int choiceArrow(int height) {
    return height - 2 * kChoiceFrame > 20 ? 20 : height - 2 * kChoiceFrame;
}
inline constexpr int choiceRoom(int height) { return 2 * kChoiceFrame + choiceArrow(height) + 6; }
// A push button's raised frame.
inline constexpr int kButtonFrame = 2;

// The texts' sizes: for each widget the widest of the texts it ever shows.
struct MonitorTextSizes {
    int titleWidth = 0, titleHeight = 0;
    int normalHeight = 0;   // the line height of the normal font
    int chipItemWidth = 0;
    int outfileWidth = 0, updateWidth = 0, toOutfileWidth = 0;
    int writeWidth = 0, writeHeight = 0;   // also the widest write that can be shown
    int muteWidth = 0;
    int cellWidth = 0, cellHeight = 0;     // grid headers and two hex digits
    int gridFrame = 0;                     // both sides of the grid's frame together
};

// Widths and line heights of texts, in pixels.
struct TextMeasure {
    int (*width)(MonitorFont font, const char* text);
    int (*height)(MonitorFont font);
};

// The toolkit's fonts on its display, which must be open.
extern const TextMeasure kToolkitMeasure;

MonitorTextSizes measureMonitorTexts(const TextMeasure& measure = kToolkitMeasure);

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
};

struct MonitorLayout {
    int width = 0, height = 0;   // the window's inside
    Rect title, chips, outfile, update, toOutfile, write, grid, mute;
    int columnWidth = 0, rowHeight = 0;   // of the grid's cells
};

// The layout for a window of the given inside size; a size below the smallest that shows
// every text whole (the window's first size) gets that smallest layout.
MonitorLayout layoutMonitor(const MonitorTextSizes& sizes, int width = 0, int height = 0);
