// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/help_screen.h"

#include <cstdio>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/modal_loop.h"

namespace {

// Shows a fixed table of text lines as a scrollable page over the whole screen. The table keeps
// each line at a base row, and one number, the scroll offset, decides which lines land on the
// screen. showHelp holds that offset in a local variable: it draws with drawHelp, waits for a key,
// lets helpKey turn the old offset into the next one, and ends when it gets the leave value
// instead. The lower scroll limit comes from the table's last entry, so the table has to stay
// sorted by row.
constexpr int kHeading = 15;
constexpr int kKeyText = 7;
constexpr int kParagraph = 7;
// Paragraph lines are drawn 79 characters wide, trailing spaces included, and the empty
// rows between paragraphs as 79 spaces.
constexpr int kParagraphWidth = 79;
// The title keeps this row at every offset. The table begins at row 1, so at offset 0 the title
// hides nothing; after scrolling it covers the line whose base row equals the offset.
constexpr int kTitleRow = 0;
constexpr int kTitleAttribute = 15;
constexpr int kTitleBackground = 1;   // white on blue
constexpr const char* kTitle = "TESSERA online help: Arrows scroll, other keys exit";
constexpr int kLeave = -1;

// Width 0 means no padding: a key text occupies just its own characters. A left-hand text has to
// stay under 40 characters, because the entry at column 40 of the same row comes later in the
// table and is drawn over it.
constexpr HelpLine keyLine(int row, int column, int attribute, const char* text) {
    return {row, column, attribute, text, 0};
}
// Fixed to column 0, for the reference part. The headings above the two key columns use keyLine
// with kHeading instead, because they need a column of their own.
constexpr HelpLine heading(int row, const char* text) { return {row, 0, kHeading, text, 0}; }
// An empty text still yields a full row of spaces, since the width and not the text sets how much
// is drawn.
constexpr HelpLine paragraph(int row, const char* text) {
    return {row, 0, kParagraph, text, kParagraphWidth};
}

}  // namespace

// Rows 1 to 29 hold the key bindings in two columns, row 30 the undo keys; from row 31 the
// reference follows in column 0, where a paragraph names its item at column 0 and describes
// it from column 13 (commands) or 22 (parameters).
const HelpLine kHelpLines[] = {
    keyLine(1, 0, kHeading, "GENERAL KEYS"),
    keyLine(1, 40, kHeading, "PATTERN EDIT MODE"),
    keyLine(2, 0, kKeyText, "TAB Cycle between editing modes"),
    keyLine(2, 40, kKeyText, "Enter notes like on piano (PT or DMC)"),
    keyLine(3, 0, kKeyText, "F1  Play from beginning    (w/ SHIFT = "),
    keyLine(3, 40, kKeyText, "0-9 & A-F to enter commands"),
    keyLine(4, 0, kKeyText, "F2  Play from current pos. follow play)"),
    keyLine(4, 40, kKeyText, "SPC Switch between jam/editmode"),
    keyLine(5, 0, kKeyText, "F3  Play current pattern               "),
    keyLine(5, 40, kKeyText, "RET (or CAPSLOCK) Insert keyoff"),
    keyLine(6, 0, kKeyText, "F4  Stop playing (w/ SHIFT = mute chn.)"),
    keyLine(6, 40, kKeyText, "BKS Insert rest"),
    keyLine(7, 0, kKeyText, "F5  Go to pattern editor"),
    keyLine(7, 40, kKeyText, "- + Select instrument"),
    keyLine(8, 0, kKeyText, "F6  Go to orderlist editor"),
    keyLine(8, 40, kKeyText, "/ * Select octave"),
    keyLine(9, 0, kKeyText, "F7  Go to instrument editor"),
    keyLine(9, 40, kKeyText, "< > Select pattern"),
    keyLine(10, 0, kKeyText, "F8  Go to songname editor"),
    keyLine(10, 40, kKeyText, "SHIFT+Q Transpose halfstep up"),
    keyLine(11, 0, kKeyText, "F9  Pack, relocate & save PRG,SID etc."),
    keyLine(11, 40, kKeyText, "SHIFT+A Transpose halfstep down"),
    keyLine(12, 0, kKeyText, "F10 Load song/instrument"),
    keyLine(12, 40, kKeyText, "SHIFT+CRSR Mark pattern"),
    keyLine(13, 0, kKeyText, "F11 Save song/instrument"),
    keyLine(13, 40, kKeyText, "SHIFT+L Mark/unmark whole pattern"),
    keyLine(14, 0, kKeyText, "F12 This screen"),
    keyLine(14, 40, kKeyText, "SHIFT+M,N Choose highlighting step"),
    keyLine(15, 0, kKeyText, "INS Insert row (Press on endmark"),
    keyLine(15, 40, kKeyText, "SHIFT+X,C,V Cut,copy,paste pattern"),
    keyLine(16, 0, kKeyText, "DEL Delete row to change pat.len)"),
    keyLine(16, 40, kKeyText, "SHIFT+E,R Copy,paste effects"),
    keyLine(17, 0, kKeyText, "SHIFT+ESC Clear music/Set pat.length"),
    keyLine(17, 40, kKeyText, "SHIFT+Z Cycle autoadvance-mode"),
    keyLine(18, 0, kKeyText, "ESC Exit program"),
    keyLine(19, 0, kKeyText, "PAUSE Show/hide the scope window"),
    keyLine(19, 40, kHeading, "SONG EDIT MODE"),
    keyLine(20, 0, kHeading, "INSTRUMENT EDIT MODE"),
    keyLine(20, 40, kKeyText, "0-9 & A-F to enter pattern numbers"),
    keyLine(21, 0, kKeyText, "0-9 & A-F to enter parameters"),
    keyLine(21, 40, kKeyText, "SPC Set start position for F2 key"),
    keyLine(22, 0, kKeyText, "SPC Play test note"),
    keyLine(22, 40, kKeyText, "RET Go to pattern (With SHIFT=all chns.)"),
    keyLine(23, 0, kKeyText, "RET Silence test note"),
    keyLine(23, 40, kKeyText, "< > Select subtune"),
    keyLine(24, 0, kKeyText, "- + Select instrument/filter"),
    keyLine(24, 40, kKeyText, "- + Insert transpose down/up command"),
    keyLine(25, 0, kKeyText, "/ * Select octave"),
    keyLine(25, 40, kKeyText, "SHIFT+R Insert repeat command"),
    keyLine(26, 0, kKeyText, "SHIFT+H Toggle hardrestart"),
    keyLine(26, 40, kKeyText, "SHIFT+X,C,V Cut,copy,paste orderlist"),
    keyLine(27, 0, kKeyText, "SHIFT+N Edit instrument name"),
    keyLine(28, 0, kKeyText, "SHIFT+X,C,V Cut,copy,paste inst./filt."),
    keyLine(28, 40, kHeading, "SONGNAME EDIT MODE"),
    keyLine(29, 40, kKeyText, "Use cursor UP/DOWN to change rows"),
    // The undo keys act in every mode; their line closes the key bindings, in the columns
    // of the two lists above it.
    paragraph(30, "CTRL+Z Undo last change to the song     CTRL+Y Redo the change undone last"),
    heading(31, "PATTERN COMMANDS"),
    paragraph(33, "Command 0XY: Arpeggio: the note, the note + X and the note + Y halftones,"),
    paragraph(34, "             one tick each, over and over; with X of 8 or more two ticks"),
    paragraph(35, "             each, and the first step is X - 8 halftones. Like commands 1 to"),
    paragraph(36, "             4 it works only once the note's wavetable has stopped."),
    paragraph(37, ""),
    paragraph(38, "Command 1XY: Portamento up: the frequency rises by XY x 4 each tick."),
    paragraph(39, ""),
    paragraph(40, "Command 2XY: Portamento down: the frequency falls by XY x 4 each tick."),
    paragraph(41, ""),
    paragraph(42, "Command 3XY: Toneportamento: the row's note is not started again (no gate"),
    paragraph(43, "             off, no hard restart); the pitch slides towards it by XY x 4"),
    paragraph(44, "             each tick, up or down as needed, and stops on it. Speed 00"),
    paragraph(45, "             ties the note: the pitch goes to the new note at once."),
    paragraph(46, ""),
    paragraph(47, "Command 4XY: Vibrato: X sets how often the direction changes (every X + 2"),
    paragraph(48, "             ticks, after a first half swing half as long); Y x 16 is added"),
    paragraph(49, "             to or taken from the frequency each tick."),
    paragraph(50, ""),
    paragraph(51, "Command 5XY: Set filter parameters: starts filter step XY (00 to 3F) on the"),
    paragraph(52, "             chip of this channel. Step 00 is activated at every song start."),
    paragraph(53, ""),
    paragraph(54, "Command 6XY: Set sustain/release to XY. On a row with a note it replaces"),
    paragraph(55, "             the instrument's sustain/release for that note."),
    paragraph(56, ""),
    paragraph(57, "Command 7XY: Set tempo: 03 to 7F set the tempo of all channels, a row"),
    paragraph(58, "             lasting XY ticks; 80 to EE set the tempo of this channel only,"),
    paragraph(59, "             with the value XY AND 7F. 02 and 82 change nothing. 00 and 01"),
    paragraph(60, "             (80 and 81 for one channel) mark funktempo: rows last as many"),
    paragraph(61, "             ticks as bytes 3 and 4 of filter step 00 (Freq/Spd, NextStep)"),
    paragraph(62, "             by turns, 00 starting with byte 3 and 01 with byte 4."),
    paragraph(63, "             Channels are handled from 1 to 6: when one row sets the tempo"),
    paragraph(64, "             of all channels and of one channel, put the all-channels"),
    paragraph(65, "             command on the lower channel, or it overrides the other."),
    paragraph(66, "             EF does nothing in the tracker; on the C64 it raises the timing"),
    paragraph(67, "             mark byte, which a program running the music may watch."),
    paragraph(68, "             F0 to FF drive the master volume fader: the volume of both"),
    paragraph(69, "             chips is ANDed with Y (FF gives full volume). It stays until"),
    paragraph(70, "             the tune resets it itself, and it clashes with manual fades."),
    paragraph(71, ""),
    heading(72, "INSTRUMENT PARAMETERS"),
    paragraph(74, "Attack/Decay          Envelope attack (high digit) and decay (low digit)."),
    paragraph(75, ""),
    paragraph(76, "Sustain/Release       Sustain level (high digit) and release (low digit), set"),
    paragraph(77, "                      at every note start; command 6XY can replace them."),
    paragraph(78, ""),
    paragraph(79, "Pulse Width           Start pulse width of every note: XY gives the 12-bit"),
    paragraph(80, "                      width XY0 + X, so 80 gives 808 (a square wave). 00"),
    paragraph(81, "                      leaves the width and its direction as they are."),
    paragraph(82, "                      Bit 0 is reserved for the hard-restart flag (Hr."),
    paragraph(83, "                      ON/OFF, switched with H); the digits leave it alone."),
    paragraph(84, ""),
    paragraph(85, "Pulse Speed           Added to or taken from the pulse width every tick, so"),
    paragraph(86, "                      it moves between the limits. Only even values are kept."),
    paragraph(87, ""),
    paragraph(88, "Pulse Limit Min/Max   The width rises until its upper two digits reach Max,"),
    paragraph(89, "                      then falls until they are below Min, then rises again."),
    paragraph(90, "                      The limits are compared with the upper 8 bits of the"),
    paragraph(91, "                      12-bit width, so their low digit is always 0. With"),
    paragraph(92, "                      both limits 0 the width only ever decreases. The"),
    paragraph(93, "                      modulation runs whatever the waveform."),
    paragraph(94, ""),
    paragraph(95, "Filter To Use         Filter step started with every note of the instrument,"),
    paragraph(96, "                      on the chip of the note's channel. 00 leaves the filter"),
    paragraph(97, "                      alone, so instruments use steps 01 to 3F. RETURN here"),
    paragraph(98, "                      shows the step in the filter editor."),
    paragraph(99, "                      Each chip runs one filter program: keep instruments"),
    paragraph(100, "                      that control the filter to one channel of a chip at a"),
    paragraph(101, "                      time, or they restart each other's program."),
    paragraph(102, ""),
    heading(103, "WAVE/NOTE TABLES"),
    paragraph(105, "Each pair holds a waveform byte (WAVETBL) and a note byte (NOTETBL). A note"),
    paragraph(106, "starts the table at pair 01, which then runs one pair per tick. A waveform"),
    paragraph(107, "byte of 00 to 07 waits that many extra ticks and keeps the waveform. FF ends"),
    paragraph(108, "the table: its note byte 00 stops it, 01 to 7E jumps to that pair, so the"),
    paragraph(109, "table can loop. A stopped table leaves waveform and pitch as they were."),
    paragraph(110, ""),
    paragraph(111, "Waveform bytes 08 to FE go to the voice's control register; their bits:"),
    paragraph(112, "                        01  Gate: on starts the envelope, off its release"),
    paragraph(113, "                        02  Sync with the chip's previous channel (1 with 3,"),
    paragraph(114, "                            2 with 1, 3 with 2; 4 with 6, 5 with 4, 6 with 5)"),
    paragraph(115, "                        04  Ring modulation by the same channel; use it"),
    paragraph(116, "                            together with triangle"),
    paragraph(117, "                        08  Test: silences and resets the oscillator; used"),
    paragraph(118, "                            automatically in the first tick of every note"),
    paragraph(119, "                        10  Triangle"),
    paragraph(120, "                        20  Sawtooth"),
    paragraph(121, "                        40  Pulse (needs a pulse width other than 00)"),
    paragraph(122, "                        80  Noise (not to be combined with other waveforms)"),
    paragraph(123, "Common values: 11 triangle, 21 sawtooth, 41 pulse, 81 noise, each gate on."),
    paragraph(124, ""),
    paragraph(125, "Note bytes 00 to 5F are relative: added to the note being played, so 00"),
    paragraph(126, "plays the note itself and 0C an octave higher. Note bytes 80 to DF are"),
    paragraph(127, "absolute: C-0 to B-7 whatever the note. A delay pair applies its note in"),
    paragraph(128, "its last tick. After the table has stopped, pattern commands 0 to 4 can"),
    paragraph(129, "change the pitch; while it runs, they do nothing."),
    paragraph(130, ""),
    heading(131, "FILTER PARAMETERS"),
    paragraph(133, "Filt. Control         Not 00: a step that sets the filter. The high digit is"),
    paragraph(134, "                      the resonance (0 to F); the low digit selects what goes"),
    paragraph(135, "                      through the filter, adding these bits:"),
    paragraph(136, "                        01  the chip's first channel (1 or 4)"),
    paragraph(137, "                        02  the chip's second channel (2 or 5)"),
    paragraph(138, "                        04  the chip's third channel (3 or 6)"),
    paragraph(139, "                        08  the external audio input"),
    paragraph(140, "                      00: a cutoff modulation step; Type/Time then gives its"),
    paragraph(141, "                      length and Freq/Spd its speed, while resonance,"),
    paragraph(142, "                      routing, modes and volume stay. Each chip runs its own"),
    paragraph(143, "                      program, started by an instrument or command 5XY."),
    paragraph(144, ""),
    paragraph(145, "Filt. Type/Time       In a set step the high digit selects the filter modes,"),
    paragraph(146, "                      adding these bits:"),
    paragraph(147, "                        1   low-pass"),
    paragraph(148, "                        2   band-pass"),
    paragraph(149, "                        4   high-pass"),
    paragraph(150, "                        8   silence channel 3 (the chip's third channel,"),
    paragraph(151, "                            unless it is routed through the filter)"),
    paragraph(152, "                      The low digit is the chip's master volume, 0 to F"),
    paragraph(153, "                      (default F); command 7 F0 to FF masks it."),
    paragraph(154, "                      In a modulation step: the number of ticks the cutoff"),
    paragraph(155, "                      modulation lasts."),
    paragraph(156, ""),
    paragraph(157, "Freq/Spd              Set step: the new cutoff frequency; 00 keeps it."),
    paragraph(158, "                      Modulation step: added to the cutoff every tick."),
    paragraph(159, ""),
    paragraph(160, "NextStep              The step that follows when this one is done; point it"),
    paragraph(161, "                      back to an earlier step to loop, 00 stops the program."),
    paragraph(162, "                      Step 00 never goes on: bytes 3 and 4 hold funktempo."),
    paragraph(163, ""),
};

// The header declares the array without a size, so the count can be taken only here, where the
// initialiser has fixed it. Lines added to the table are counted without further changes.
const int kHelpLineCount = sizeof kHelpLines / sizeof kHelpLines[0];

// Reads only the last entry, so an entry with a higher row placed earlier would become
// unreachable. The last row is 163; on a screen of 30 rows, for example, the result would be 163 -
// 29 = 134. The table must reach below the screen's last row, or the result turns negative and
// helpKey could no longer tell it from the leave value.
int helpBottomOffset() { return kHelpLines[kHelpLineCount - 1].row - (kScreenRows - 1); }

// Draws every line on each call and keeps nothing between calls, so the picture depends on the
// offset alone. The title has to come after the lines and the flush after everything else.
void drawHelp(int offset) {
    // Key lines are not padded, so they would not wipe longer text left over from the previous
    // offset; the screen has to be emptied first.
    clearScreen();
    // No line is skipped here: with a large offset many rows are negative, with a small one many
    // lie past the bottom. Leaving those out is up to printText.
    for (int i = 0; i < kHelpLineCount; ++i) {
        const HelpLine& line = kHelpLines[i];
        // One screen row and the terminator. The buffer must hold the 79 characters of a padded
        // paragraph, so kScreenColumns may not fall below 79 without cutting them.
        char text[kScreenColumns + 1];
        // The width is a minimum: shorter texts get spaces on the right, and with width 0 the text
        // is copied as it is. A text longer than the buffer is cut by snprintf and still
        // terminated.
        std::snprintf(text, sizeof text, "%-*s", line.width, line.text);
        // At offset 10 the line of base row 12 appears on row 2, and the line of base row 10 lands
        // on row 0, where the title replaces it.
        printText(line.column, line.row - offset, line.attribute, text);
    }
    // A scrolled line may already stand on this row and may be wider than the centred title, so
    // its remains have to go before the title is printed.
    clearCells(0, kTitleRow, kScreenColumns);
    printCentred(kTitleRow, kTitleAttribute, kTitle);
    // Colours the full width of the row, not just the cells under the title's text, so the title
    // shows as a bar.
    highlightCells(0, kTitleRow, kTitleBackground, kScreenColumns);
    flushScreen();
}

namespace {

// Pairs a key with its movement. A step other than 0 is relative to the current offset; a step of
// 0 marks a jump, and end chooses between the two targets.
struct ScrollKey {
    int code;
    int step;   // 0: to the top, or with end set to the bottom
    bool end;
};

// These keys are looked up before the character test in helpKey, so a key listed here scrolls even
// if it also carries a character. Each code appears once, as the first match decides.
constexpr ScrollKey kScrollKeys[] = {
    {kKeyUp, -1, false},    {kKeyLeft, -1, false},   {kKeyDown, 1, false},
    {kKeyRight, 1, false},  {kKeyPageUp, -4, false}, {kKeyPageDown, 4, false},
    {kKeyHome, 0, false},   {kKeyEnd, 0, true},
};

}  // namespace

// Changes no state: it reads the current key and returns the next offset, which the caller must
// store. Scrolling results are kept between 0 and the bottom offset, which is what frees -1 to
// mean that the help is left.
int helpKey(int offset) {
    const int bottom = helpBottomOffset();
    for (const ScrollKey& key : kScrollKeys) {
        if (key.code != keyCode) continue;
        // Has to be tested before the step, because the End entry also has step 0 and would
        // otherwise jump to the top.
        if (key.end) return bottom;
        if (key.step == 0) return 0;
        const int next = offset + key.step;
        // Steps that overshoot stop at the edge instead of being refused: Page Up at offset 2
        // gives -2 and so 0, and Page Down two rows above the bottom goes to the bottom itself.
        return next < 0 ? 0 : next > bottom ? bottom : next;
    }
    // Reached only by keys outside the table. One with a character leaves; one without, such as a
    // function or modifier key that reports no character, gives back the same offset and the help
    // stays open.
    return keyChar != 0 ? kLeave : offset;
}

// Returns in two ways, on a failed wait or on the leave value, and restores nothing on the screen
// in either case. The offset is local, so each opening starts at the top again.
void showHelp() {
    int offset = 0;
    for (;;) {
        // Drawing comes before the wait, so the first page is visible before any key is pressed. A
        // key that leaves the offset alone still causes one more, identical, drawing.
        drawHelp(offset);
        // Redrawn only after its own keys; the screen has no cursor to blink.
        if (!waitModalKey(nullptr)) return;
        // From here until the next line the offset may hold kLeave. It must be tested before the
        // loop goes round, or drawHelp would draw the page shifted down by one row.
        offset = helpKey(offset);
        if (offset == kLeave) return;
    }
}
