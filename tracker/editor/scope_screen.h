// SPDX-License-Identifier: GPL-2.0-or-later
// The picture of the scope window: six voice scopes laid out as the two chips (voices 1 to
// 3 left, 4 to 6 right), both chips' registers as the register monitor shows them, and a
// panel for the C64 play routine's processor time at the bottom left.
//
//   row 0       title bar
//   rows 1-21   the scopes, columns 0-40 chip 1, 41-81 chip 2, 7 rows per voice: a label
//               row (voice, note, waveform, gate, filter, envelope) over its trace
//   rows 22-27  the processor-time panel, columns 0-81
//   columns 83-101, rows 1-27: the registers: a header row of chips "0:" "1:", one row per
//               register $00-$18, then the play time of the frame heard
#pragma once

#include <string>
#include <vector>

#include "console/picture.h"
#include "sound/scope_feed.h"

// Where things are, in 8 x 16 cells of the picture.
inline constexpr int kScopeTitleRow = 0;
inline constexpr int kScopeFirstRow = 1;
inline constexpr int kScopeRowsPerVoice = 7;
inline constexpr int kScopeChipColumns = 41;
inline constexpr int kProcessorPanelRow = 22;
inline constexpr int kProcessorPanelRows = 6;   // a heading and five lines
inline constexpr int kProcessorPanelColumns = 82;
inline constexpr int kRegisterColumn = 83;
inline constexpr int kRegisterHeaderRow = 1;
inline constexpr int kRegisterFirstRow = 2;
inline constexpr int kRegisterChipColumn[kSidChipCount] = {87, 91};
inline constexpr int kPlayTimeRow = kRegisterFirstRow + kSidRegisterCount;

// The lines the processor-time panel shows when nothing else gives it any.
std::vector<std::string> noProcessorTimeLines();

// Draws the whole picture from the snapshot (see ScopeSnapshot; an invalid one draws the
// layout with "no sound" traces) and the panel's lines.
void drawScopeScreen(Picture& picture, const ScopeSnapshot& snapshot,
                     const std::vector<std::string>& processorTimeLines);

// The processor-time panel alone: its heading and up to five lines, each cut to the panel's
// width; the rest of the panel is cleared.
void drawProcessorTimePanel(Picture& picture, const std::vector<std::string>& lines);

// A panel line in the plain colour, or in the warning colour (a call past the limit).
struct ProcessorTimeLine {
    std::string text;
    bool warning = false;
};
inline constexpr uint8_t kProcessorWarningColour = 12;   // light red
void drawProcessorTimePanel(Picture& picture, const std::vector<ProcessorTimeLine>& lines);

// The parts of a voice's label, for the picture and for tests. Voice 0..5.
std::string voiceLabel(const ScopeFrame& frame, int voice);
// The note of the tracker's note table nearest to a frequency register value, as the
// pattern editor names it ("C-4"); "---" for 0.
const char* nearestNoteName(unsigned frequency);
// Samples of one period of the voice's oscillator at the given rates; 0 when it stands.
double oscillatorPeriod(unsigned frequency, int sampleRate, int clockFrequency);
