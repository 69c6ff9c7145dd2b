// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/main_screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/text_screen.h"
#include "editor/editor_state.h"
#include "editor/note_names.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

// Screen places.
constexpr int kPatternColumnWidth = 11;   // channel c starts at column 11c
constexpr int kHeadingRow = 2;
constexpr int kFirstPatternLine = 3;
constexpr int kRowNumberCells = 2;
constexpr int kRowBodyCells = 8;          // note, instrument, command, data
constexpr int kNoteCells = 3;
// Column 1 lands on 11c + 5, the first cell behind two row digits and three note cells.
constexpr int kDigitCursorOffset = 4;     // pattern column k > 0 is the cell at 11c + 4 + k

constexpr int kOrderColumn = 66;
constexpr int kFirstOrderRow = 3;
constexpr int kFirstOrderEntryColumn = 70;
constexpr int kOrderEntryWidth = 3;
constexpr int kLastOrderPosition = kOrderlistBytes - 1;

constexpr int kInstrumentColumn = 66;
constexpr int kInstrumentHeadingRow = 10;
constexpr int kFirstParameterRow = 11;
constexpr int kParameterCursorColumn = 82;
constexpr int kHardRestartColumn = 96;
constexpr int kHardRestartLabelRow = 16;
constexpr int kHardRestartValueRow = 17;
// Wavetable cursor cells: column + 86 for the waveform digits (88, 89), column + 87 for the
// note digits (91, 92).
constexpr int kWaveformCursorBase = 86;
constexpr int kWaveNoteCursorBase = 87;
constexpr int kNameCursorColumn = 86;    // behind the instrument name
constexpr int kFilterHeadingRow = 19;
constexpr int kFirstFilterRow = 20;
constexpr int kFilterRightColumn = 86;
constexpr int kFilterColumnStride = 13;   // cursor step from the left to the right column
constexpr int kWaveLabelColumn = 86;
constexpr int kWavePairColumn = 88;

constexpr int kSongNameColumn = 66;
constexpr int kSongNameLabelRow = 23;
constexpr int kSongNameTextRow = 24;

constexpr int kStatusRow = 26;
constexpr int kModeRow = 27;
constexpr int kPlayStateColumn = 10;
constexpr int kChannelStatusColumn = 60;
constexpr int kChannelStatusWidth = 7;
constexpr int kTimeColumn = 10;

constexpr int kCursorCycle[kCursorPhases] = {1, 2, 7, 2};

// The text is cut at 127 characters, so a longer line loses its tail instead of overrunning the
// buffer. The attribute has the compiler check literal formats against their arguments: parameter
// 4 is the format, and the values start at 5.
__attribute__((format(printf, 4, 5))) void printFormatted(int x, int y, int colour,
                                                           const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printText(x, y, colour, text);
}

// Pattern numbers come from the editors and the player; keep a stray one inside the table.
int patternLength(int pattern) {
    // Length 0 for a stray number makes formatPatternLine show just an end line at row 0 and read
    // no row.
    return pattern >= 0 && pattern < kPatterns ? song.patternLength[pattern] : 0;
}

// The channel's current orderlist position: the entry before orderPos, at least 0.
int playingOrderPosition(const PlayerReadback::Channel& ch) {
    return ch.orderPos > 0 ? ch.orderPos - 1 : 0;
}

// The row the follow view centres on: the next row to fetch, or the end row.
int playingRow(const PlayerReadback::Channel& ch) {
    // rowPos moves in threes, so 12 is row 4. The end value is no row position and has to be
    // tested before the division.
    return ch.rowPos == kPatternEnded ? patternLength(ch.pattern) : ch.rowPos / 3;
}

// Near the start the window stands still. Further on, the playing entry stays in the last cell:
// position kOrderPositionsShown gives start 1.
int followOrderViewStart(int position) {
    return position < kOrderPositionsShown ? 0 : position - (kOrderPositionsShown - 1);
}

// In the follow view editing resumes where the music is.
void followPlayingPositions(const PlayerReadback& view) {
    EditorState& e = editorState;
    for (int c = 0; c < kChannels; ++c) e.channelPattern[c] = view.channels[c].pattern;
    int row = playingRow(view.channels[e.patternChannel]);
    e.patternRow = row;
    // drawPatternColumns puts row patternViewTop + j on line j, so this places the playing row on
    // line kPatternEditLine.
    e.patternViewTop = row - kPatternEditLine;
    // The row above follows the channel of the pattern editor, while the orderlist position
    // follows the channel of the orderlist editor; the two may differ.
    int position = playingOrderPosition(view.channels[e.orderChannel]);
    e.orderViewStart = followOrderViewStart(position);
    // The end mark at the list's length is still accepted. A position beyond it leaves the old
    // cursor in place.
    if (position <= song.orderlistLength[e.subtune][e.orderChannel]) e.orderPosition = position;
}

// Chooses the colour of a row's body by priority, which differs between the views. In the follow
// view the playing row wins over mute; in the edit view the last assignment wins, so the edit row
// covers mute and mute covers the playing row.
int rowAttribute(const PlayerReadback& view, int c, int r) {
    const EditorState& e = editorState;
    const PlayerReadback::Channel& ch = view.channels[c];
    if (view.followPlay) {
        if (r == playingRow(ch)) return kAttrPlaying;
        return ch.mute ? kAttrMuted : kAttrValue;
    }
    int attr = kAttrValue;
    // The column may show another pattern than the channel plays, so the row number alone is not
    // enough to mark the playing row.
    if (view.playerState == kPlayerPlaying && ch.pattern == e.channelPattern[c] &&
        ch.rowPos != kPatternEnded && ch.rowPos / 3 == r)
        attr = kAttrPlaying;
    if (ch.mute) attr = kAttrMuted;
    if (r == e.patternRow) attr = kAttrLit;
    return attr;
}

// Each form has its row number in the first two cells and its body from cell 2 on, because
// drawPatternColumns prints the two parts in different colours. Rows outside the pattern become
// blanks, which overwrite what an earlier redraw left there. The row equal to the length is the
// end line.
void formatPatternLine(char* text, size_t size, int pattern, int r) {
    int length = patternLength(pattern);
    if (r < 0 || r > length) {
        std::snprintf(text, size, "           ");
    } else if (r == length) {
        std::snprintf(text, size, "%02dPATT.END", r);
    } else {
        // The info byte holds the instrument in its upper bits and the command in its lower ones.
        // Row 5 with note 48, instrument 2, command 3 and data 0x0F reads 05C-40230F.
        const PatternRow& row = song.patterns[pattern].rows[r];
        std::snprintf(text, size, "%02d%s%02X%01X%02X", r, noteName(row.note),
                      row.info >> kInfoInstrumentShift, row.info & kInfoCommandMask, row.data);
    }
}

bool rowHighlighted(int r) {
    int step = settings.highlightStep;
    // Step 0 turns highlighting off and must be tested first, since the remainder by zero is
    // undefined. Rows above the pattern can match too, but their text is blank.
    return step != 0 && r % step == 0;
}

// The mark may run upwards or downwards and includes both ends: start 9 and end 4 mark rows 4 to
// 9. A markChannel of -1 matches no column, so nothing is marked.
bool rowMarked(int c, int r) {
    const EditorState& e = editorState;
    if (c != e.markChannel) return false;
    int first = e.markStart < e.markEnd ? e.markStart : e.markEnd;
    int last = e.markStart < e.markEnd ? e.markEnd : e.markStart;
    return r >= first && r <= last;
}

void drawPatternColumns(const PlayerReadback& view) {
    const EditorState& e = editorState;
    for (int c = 0; c < kChannels; ++c) {
        const PlayerReadback::Channel& ch = view.channels[c];
        int pattern = view.followPlay ? ch.pattern : e.channelPattern[c];
        // In the follow view each column scrolls by its own channel's row; in the edit view all
        // columns share patternViewTop.
        int top = view.followPlay ? playingRow(ch) - kPatternEditLine : e.patternViewTop;
        int x = kPatternColumnWidth * c;
        printFormatted(x, kHeadingRow, kAttrHeading, "CH%d PATT%02X", c + 1, pattern);
        for (int j = 0; j < kPatternLinesShown; ++j) {
            int r = top + j;
            int y = kFirstPatternLine + j;
            char text[32];
            formatPatternLine(text, sizeof text, pattern, r);
            // The whole line goes out first in the highlight colour, then the body is printed over
            // it in the row's own colour. The highlight therefore remains on the row number alone.
            printText(x, y, rowHighlighted(r) ? kAttrLit : kAttrValue, text);
            printText(x + kRowNumberCells, y, rowAttribute(view, c, r), text + kRowNumberCells);
            if (view.followPlay) continue;
            // The mark is coloured before the cursor, so that the cursor stays visible inside a
            // marked block.
            if (rowMarked(c, r)) highlightCells(x + kRowNumberCells, y, kBackgroundBlue, kRowBodyCells);
            if (e.editMode == PatternEdit && c == e.patternChannel && r == e.patternRow) {
                if (e.patternColumn == kPatternColumnNote)
                    highlightCells(x + kRowNumberCells, y, cursorBackground(), kNoteCells);
                else
                    highlightCells(x + kDigitCursorOffset + e.patternColumn, y, cursorBackground(), 1);
            }
        }
    }
}

// Spells one orderlist cell in three characters, so that a new text fully replaces the old one.
// The tests go from the highest range down because each checks just the lower bound: 0xF3 gives
// +3, 0xED gives -3 (16 - 13) and 0xD2 gives R3 (2 + 1).
void formatOrderEntry(char* text, size_t size, int subtune, int c, int q) {
    int length = song.orderlistLength[subtune][c];
    // Position length + 1 is the restart position and still shown. The check against the last byte
    // comes before the read, so a full list is not read past its end.
    if (q < 0 || q > kLastOrderPosition || q > length + 1) {
        std::snprintf(text, size, "   ");
        return;
    }
    uint8_t v = song.orderlists[subtune][c].bytes[q];
    // The special spellings hold for entries in front of the end mark. The restart position falls
    // through to plain hex, even when its value lies in the transpose or repeat range.
    if (q < length && v >= kOrderTransposeZero)
        std::snprintf(text, size, "+%01X ", v & 0x0F);
    else if (q < length && v >= kOrderTransposeFirst)
        std::snprintf(text, size, "-%01X ", 16 - (v & 0x0F));
    else if (q < length && v >= kOrderRepeatFirst)
        std::snprintf(text, size, "R%01X ", (v + 1) & 0x0F);
    else if (q == length && v == kOrderEndMark)
        std::snprintf(text, size, "RST");
    else
        std::snprintf(text, size, "%02X ", v);
}

void drawOrderlistWindow(const PlayerReadback& view) {
    const EditorState& e = editorState;
    int shownPosition =
        view.followPlay ? playingOrderPosition(view.channels[e.orderChannel]) : e.orderPosition;
    printFormatted(kOrderColumn, kHeadingRow, kAttrHeading, "CHN ORDERLIST (SUBTUNE %02X, POS %02X)",
                   e.subtune, shownPosition);
    for (int c = 0; c < kChannels; ++c) {
        int y = kFirstOrderRow + c;
        int playing = playingOrderPosition(view.channels[c]);
        // The follow view scrolls each channel by its own position, while the edit view keeps all
        // six on one common start.
        int start = view.followPlay ? followOrderViewStart(playing) : e.orderViewStart;
        printFormatted(kOrderColumn, y, kAttrHeading, " %d ", c + 1);
        for (int k = 0; k < kOrderPositionsShown; ++k) {
            int q = start + k;
            int x = kFirstOrderEntryColumn + kOrderEntryWidth * k;
            int attr = kAttrValue;
            // While the player is stopped, the edit view leaves its position uncoloured.
            if (q == playing && (view.followPlay || view.playerState == kPlayerPlaying)) attr = kAttrPlaying;
            // Assigned last, so a start position stays visible even where the music is playing.
            if (q == startPosition[c]) attr = kAttrLit;
            char text[8];
            formatOrderEntry(text, sizeof text, e.subtune, c, q);
            printText(x, y, attr, text);
            // Digit 0 or 1 selects the first or second cell of the entry; the third cell separates
            // it from the next.
            if (!view.followPlay && e.editMode == OrderlistEdit && c == e.orderChannel &&
                q == e.orderPosition)
                highlightCells(x + e.orderDigit, y, cursorBackground(), 1);
        }
    }
}

// The row numbers are those of instrumentRow: 0 to 6 follow the order of the parameter table, 8 to
// 11 are the filter fields.
int parameterAttribute(int row) {
    return editorState.instrumentRow == row ? kAttrLit : kAttrValue;
}

void drawInstrumentWindow() {
    const EditorState& e = editorState;
    // The instrument and filter numbers index the song tables directly, so the editors must keep
    // them in range.
    const Instrument& ins = song.instruments[e.instrument];
    // The precision stops reading after 16 characters, so the name needs no terminator; the
    // padding erases the rest of a longer name shown before.
    printFormatted(kInstrumentColumn, kInstrumentHeadingRow, kAttrHeading,
                   "INSTRUMENT NUM. %02X  %-16.16s", e.instrument, ins.name);

    struct Parameter {
        const char* format;
        int value;
    };
    // An entry's place here is both its screen line and its instrumentRow, so reordering moves the
    // cursor's meaning too. The compiler cannot check these formats when they are passed on, so
    // each must take exactly one int.
    const Parameter parameters[] = {
        {"Attack/Decay    %02X", ins.attackDecay},
        {"Sustain/Release %02X", ins.sustainRelease},
        {"Pulse Width     %02X", ins.pulse & kPulseWidthMask},
        {"Pulse Speed     %02X", ins.pulseSpeed},
        {"Pulse Limit Min %02X", ins.pulseLimitLow},
        {"Pulse Limit Max %02X", ins.pulseLimitHigh},
        {"Filter To Use   %02X", ins.filterStep},
    };
    int row = 0;
    for (const Parameter& p : parameters) {
        printFormatted(kInstrumentColumn, kFirstParameterRow + row, parameterAttribute(row),
                       p.format, p.value);
        ++row;
    }
    // Hard restart shares the pulse value with the pulse width, and a set bit means off. The blank
    // behind ON covers the last letter of OFF.
    printText(kHardRestartColumn, kHardRestartLabelRow, kAttrValue, "Hr.");
    printText(kHardRestartColumn, kHardRestartValueRow, kAttrValue,
              ins.pulse & kPulseHardRestartOff ? "OFF" : "ON ");

    const FilterStep& step = song.filterTable.steps[e.filterNumber];
    printFormatted(kInstrumentColumn, kFilterHeadingRow, kAttrHeading, "FILTER NUM.     %02X",
                   e.filterNumber);
    printFormatted(kInstrumentColumn, kFirstFilterRow, parameterAttribute(8), "Filt. Control   %02X",
                   step.control);
    printFormatted(kInstrumentColumn, kFirstFilterRow + 1, parameterAttribute(9),
                   "Filt. Type/Time %02X", step.typeTime);
    printFormatted(kFilterRightColumn, kFirstFilterRow, parameterAttribute(10), "Freq/Spd %02X",
                   step.freqSpeed);
    printFormatted(kFilterRightColumn, kFirstFilterRow + 1, parameterAttribute(11), "NextStep %02X",
                   step.next);

    // These labels have to be printed before the pairs: their blanks span columns 87 to 93, and
    // the pairs then fill 88 to 92 between the two vertical words.
    printText(kWaveLabelColumn, 11, kAttrHeading, "W       N POS");
    // The position is shown counted from 1, in hex: wavePosition 15 reads 10.
    printFormatted(kWaveLabelColumn, 12, kAttrHeading, "A       O %02X", e.wavePosition + 1);
    printText(kWaveLabelColumn, 13, kAttrHeading, "V       T");
    printText(kWaveLabelColumn, 14, kAttrHeading, "E       E");
    printText(kWaveLabelColumn, 15, kAttrHeading, "T       T");
    printText(kWaveLabelColumn, 16, kAttrHeading, "B       B");
    printText(kWaveLabelColumn, 17, kAttrHeading, "L       L");
    const Wavetable& wave = song.wavetables[e.instrument];
    for (int k = 0; k < kWavePairsShown; ++k) {
        // The view may begin before the table or run past its end; such lines are blanked and not
        // read.
        int i = e.waveViewTop + k;
        int y = kFirstParameterRow + k;
        int attr = i == e.wavePosition ? kAttrLit : kAttrValue;
        if (i < 0 || i > kLastWavePosition)
            printText(kWavePairColumn, y, attr, "     ");
        else
            printFormatted(kWavePairColumn, y, attr, "%02X %02X", wave.pairs[i].waveform,
                           wave.pairs[i].note);
    }

    if (e.editMode != InstrumentEdit) return;
    int column = e.instrumentColumn;
    // Subtracting the view top keeps the cursor on the line where the selected pair was drawn.
    int waveRow = kFirstParameterRow + e.wavePosition - e.waveViewTop;
    // The wavetable has no instrumentRow of its own. On these rows the column decides: the lower
    // ones are the parameter's digits, the next two the waveform digits, the rest the note digits.
    if (e.instrumentRow <= kInstrumentRowFilterToUse) {
        if (column < kInstrumentColumnWaveFirst)
            highlightCells(kParameterCursorColumn + column, kFirstParameterRow + e.instrumentRow,
                           cursorBackground(), 1);
        else if (column < kInstrumentColumnWaveFirst + 2)
            highlightCells(kWaveformCursorBase + column, waveRow, cursorBackground(), 1);
        else
            highlightCells(kWaveNoteCursorBase + column, waveRow, cursorBackground(), 1);
    } else if (e.instrumentRow == kInstrumentRowName) {
        // A name that fills its field may lack a terminator, so the search is bounded. The cursor
        // then stands directly behind the last character.
        int length = int(strnlen(ins.name, kInstrumentNameBytes));
        highlightCells(kNameCursorColumn + length, kInstrumentHeadingRow, cursorBackground(), 1);
    } else if (column < kInstrumentColumnWaveFirst) {
        int filterRow = e.instrumentRow - kInstrumentRowFilterControl;
        highlightCells(kParameterCursorColumn + kFilterColumnStride * (filterRow / 2) + column,
                       kFirstFilterRow + filterRow % 2, cursorBackground(), 1);
    }
}

const char* songNameText(int row) {
    if (row == 1) return song.author;
    if (row == 2) return song.copyright;
    return song.name;
}

void drawSongNameField() {
    const EditorState& e = editorState;
    static const char* const kLabels[kSongNameRows] = {"NAME:     ", "AUTHOR:   ", "COPYRIGHT:"};
    // An out-of-range row falls back to the name, so that the label and the text still belong
    // together.
    int row = e.songNameRow >= 0 && e.songNameRow < kSongNameRows ? e.songNameRow : 0;
    const char* text = songNameText(row);
    printText(kSongNameColumn, kSongNameLabelRow, kAttrHeading, kLabels[row]);
    // Padding to 32 cells wipes what remains of a longer text when the field changes.
    printFormatted(kSongNameColumn, kSongNameTextRow, kAttrLit, "%-32.32s", text);
    if (e.editMode == SongNameEdit)
        highlightCells(kSongNameColumn + int(strnlen(text, kSongNameBytes)), kSongNameTextRow,
                       cursorBackground(), 1);
}

void drawStatusRows(const PlayerReadback& view) {
    const EditorState& e = editorState;
    printFormatted(0, kStatusRow, kAttrHeading, "OCTAVE %d", e.octave);
    printText(kPlayStateColumn, kStatusRow, kAttrHeading,
              view.playerState == kPlayerPlaying ? "PLAYING" : "STOPPED");
    printText(kChannelStatusColumn, kStatusRow, kAttrHeading,
              " CHN1   CHN2   CHN3   CHN4   CHN5   CHN6");

    static const int kModeAttributes[] = {kAttrLit, kAttrAutoAdvance, kAttrPlaying};
    // The value indexes a table of three colours, so anything outside 0 to 2 is drawn as 0.
    int advance = e.autoAdvance >= 0 && e.autoAdvance <= 2 ? e.autoAdvance : 0;
    printText(0, kModeRow, kModeAttributes[advance], e.recordMode ? "EDITMODE" : "JAM MODE");

    // The colon blinks by being shown during the first half second. At multiplier 2 without NTSC
    // timing the limit is 50, so frames 0 to 49 show it and frame 50 does not. A multiplier of 0
    // gives a blank instead of a division by zero.
    int framesPerHalfSecond = (settings.ntscTiming ? 30 : 25) * settings.speedMultiplier;
    char separator = framesPerHalfSecond > 0 && view.timeFrames / framesPerHalfSecond == 0 ? ':' : ' ';
    printFormatted(kTimeColumn, kModeRow, kAttrLit, " %02d%c%02d ", view.timeMinutes, separator,
                   view.timeSeconds);
    for (int c = 0; c < kChannels; ++c) {
        const PlayerReadback::Channel& ch = view.channels[c];
        // Six characters in a stride of seven line up with the channel headings above. A finished
        // pattern shows row 00 here, whereas playingRow gives its length.
        printFormatted(kChannelStatusColumn + kChannelStatusWidth * c, kModeRow, kAttrLit,
                       "%03d/%02d", playingOrderPosition(ch),
                       ch.rowPos == kPatternEnded ? 0 : ch.rowPos / 3);
    }
}

// Called from drawFullScreen alone, so changed settings appear in the title bar after a full
// redraw, not after drawMainScreen. The fill comes first because it would erase the texts.
void drawTitleBar() {
    fillCells(0, 0, kAttrMarked, kScreenColumns);
    printText(0, 0, kAttrMarked, "TESSERA v1.53 Stereo");
    printFormatted(61, 0, kAttrMarked, "ADSR:%04X", settings.hardRestartAdsr);
    printFormatted(72, 0, kAttrMarked, "HR:%d-fr", settings.hardRestartFrames);
    printFormatted(81, 0, kAttrMarked, "Speed:%dX", settings.speedMultiplier);
    printText(91, 0, kAttrMarked, "F12 = HELP");
}

}  // namespace

int cursorBackground() {
    // The mask keeps the index inside the table and works because the number of phases is a power
    // of two.
    return kCursorCycle[cursorPhase & (kCursorPhases - 1)];
}

void drawMainScreen() {
    // One copy serves all the regions, so the pattern columns, the orderlist and the status rows
    // show the same moment even while the player runs on.
    PlayerReadback view = readPlayer();
    if (view.followPlay) followPlayingPositions(view);
    drawPatternColumns(view);
    drawOrderlistWindow(view);
    drawInstrumentWindow();
    drawSongNameField();
    drawStatusRows(view);
}

void drawFullScreen() {
    // Clearing has to come first, as it would wipe the title bar; the flush comes last and shows
    // the finished picture at once.
    clearScreen();
    drawTitleBar();
    drawMainScreen();
    flushScreen();
}

void stepCursorPhase() {
    // Phase 3 wraps to 0.
    cursorPhase = (cursorPhase + 1) & (kCursorPhases - 1);
}
