// SPDX-License-Identifier: GPL-2.0-or-later
// The one song in memory: fixed-size tables, their encodings and limits, the derived values
// (orderlist lengths, pattern lengths, highest used pattern) and the operations that recompute
// them, and the song clear. The records are laid out byte for byte as the song and instrument
// files store them, so the file code copies whole records.
#pragma once

#include <cstddef>
#include <cstdint>

// Limits.
constexpr int kSubtunes = 32;
constexpr int kChannels = 6;              // channels per subtune; 0..2 first chip, 3..5 second
constexpr int kChannelsPerChip = 3;
constexpr int kOrderlistBytes = 256;
constexpr int kMaxOrderlistEntries = 254;  // entries before the end mark
constexpr int kPatterns = 208;
constexpr int kPatternRows = 81;           // 80 playable rows and room for the end row
constexpr int kMaxPatternLength = 80;
constexpr int kMinPatternLength = 1;
constexpr int kStartPatternLength = 64;    // defaultPatternLength at program start
constexpr int kInstruments = 32;           // 0..31; 1..31 are stored in song files
constexpr int kFirstStoredInstrument = 1;
constexpr int kInstrumentNameBytes = 16;
constexpr int kWavetablePairs = 127;       // numbered 1..127
constexpr int kWavetableBytes = kWavetablePairs * 2;
constexpr int kFilterSteps = 64;
constexpr int kSongNameBytes = 32;         // name, author, copyright

// Orderlist entries.
constexpr uint8_t kOrderHighestPattern = 0xCF;   // 0x00..0xCF play that pattern
constexpr uint8_t kOrderRepeatFirst = 0xD0;      // 0xD0..0xDF repeat the next pattern 1..16 times
constexpr uint8_t kOrderRepeatLast = 0xDF;
constexpr uint8_t kOrderTransposeFirst = 0xE0;   // 0xE0..0xFE transpose by value - 0xF0
constexpr uint8_t kOrderTransposeZero = 0xF0;
constexpr uint8_t kOrderTransposeLast = 0xFE;
constexpr uint8_t kOrderEndMark = 0xFF;          // followed by the restart position

// Pattern row note bytes.
constexpr uint8_t kNoteFirst = 0x00;             // C-0
constexpr uint8_t kNoteLast = 0x5D;
constexpr uint8_t kNoteKeyOff = 0x5E;
constexpr uint8_t kNoteRest = 0x5F;
constexpr uint8_t kNoteEndRow = 0xFF;
constexpr int kNotesPerOctave = 12;

// Pattern row info byte: instrument in bits 3..7, command in bits 0..2.
constexpr int kInfoInstrumentShift = 3;
constexpr uint8_t kInfoCommandMask = 0x07;
constexpr uint8_t kCommandSetFilterStep = 5;     // data byte names a filter step

// Instrument pulse byte.
constexpr uint8_t kPulseWidthMask = 0xFE;        // 0 keeps pulse width and direction
constexpr uint8_t kPulseHardRestartOff = 0x01;   // bit 0 set: no hard restart

// Wavetable bytes.
constexpr uint8_t kWaveDelayLast = 0x07;         // waveform 0x00..0x07: delay
constexpr uint8_t kWaveEndMark = 0xFF;           // note byte is the jump target, 0 = stop
constexpr uint8_t kWaveNoteAbsolute = 0x80;      // note byte bit 7: absolute note
constexpr uint8_t kWaveNoteMask = 0x7F;

// Filter steps.
constexpr uint8_t kFilterStepMask = 0x3F;
constexpr uint8_t kFilterRoutingMask = 0x0F;
constexpr uint8_t kFilterVolumeMask = 0x0F;
constexpr uint8_t kFilterModeLowPass = 0x10;
constexpr uint8_t kFilterModeBandPass = 0x20;
constexpr uint8_t kFilterModeHighPass = 0x40;
constexpr uint8_t kFilterModeThirdOff = 0x80;

struct PatternRow {
    uint8_t note;   // kNoteFirst..kNoteLast, kNoteKeyOff, kNoteRest, kNoteEndRow
    uint8_t info;   // instrument << 3 | command
    uint8_t data;   // command parameter
};

struct Pattern {
    PatternRow rows[kPatternRows];
};

struct Orderlist {
    uint8_t bytes[kOrderlistBytes];   // entries, kOrderEndMark, restart position, unused
};

struct Instrument {
    uint8_t attackDecay;
    uint8_t sustainRelease;
    uint8_t pulse;            // bits 1..7 start pulse width, bit 0 hard restart off
    uint8_t pulseSpeed;
    uint8_t pulseLimitLow;
    uint8_t pulseLimitHigh;
    uint8_t filterStep;       // 0 = leave the filter program alone
    uint8_t wavetableLength;  // only meaningful inside files
    char name[kInstrumentNameBytes];
};

struct WavePair {
    uint8_t waveform;
    uint8_t note;
};

// Pair k (1..127) is pairs[k - 1].
struct Wavetable {
    WavePair pairs[kWavetablePairs];
};

struct FilterStep {
    uint8_t control;     // resonance << 4 | routing; 0 = modulation step
    uint8_t typeTime;    // modes | volume, or modulation frames
    uint8_t freqSpeed;   // cutoff (0 keeps it), or cutoff added per frame
    uint8_t next;        // following step, 0 = stop
};

struct FilterTable {
    FilterStep steps[kFilterSteps];
};

struct Song {
    char name[kSongNameBytes];
    char author[kSongNameBytes];
    char copyright[kSongNameBytes];
    Orderlist orderlists[kSubtunes][kChannels];
    Pattern patterns[kPatterns];
    Instrument instruments[kInstruments];
    Wavetable wavetables[kInstruments];
    FilterTable filterTable;

    // Derived; recomputed by recountSong and recountCurrent, never stored.
    int orderlistLength[kSubtunes][kChannels];
    int patternLength[kPatterns];
    int highestUsedPattern;
};

static_assert(sizeof(PatternRow) == 3);
static_assert(sizeof(Pattern) == 243);
static_assert(sizeof(Orderlist) == 256);
static_assert(sizeof(Instrument) == 24);
static_assert(sizeof(WavePair) == 2);
static_assert(sizeof(Wavetable) == 254);
static_assert(sizeof(FilterStep) == 4);
static_assert(sizeof(FilterTable) == 256);

extern Song song;

// Rows a cleared pattern gets: kStartPatternLength at start, set by the clear dialog within
// kMinPatternLength..kMaxPatternLength.
extern int defaultPatternLength;

// Which parts a clear touches, in the order the clear dialog asks for them.
struct ClearSelection {
    bool orderlists;
    bool patterns;
    bool instruments;
    bool filterTable;
    bool names;
};

// A clear listener resets the state outside the song tables that belongs to a clear: the
// values reset by every clear (pattern mark, volume mask, stop request, channel tempo and
// mute, playing subtune) and those that go with each selected part (orderlists: start
// positions and the orderlist and pattern cursors; names: songNameRow; instruments: the
// instrument clipboard and cursors; filter table: filterNumber). clearSong calls every
// registered listener first, before it changes any table, so the stop request is made before
// the tables change. A listener must not read or write the song tables. The shell registers
// the player's and the editor's listeners at start-up; loadSong clears through clearSong too.
using ClearListener = void (*)(const ClearSelection&);
// Adding a listener that is already registered changes nothing.
void addClearListener(ClearListener listener);
void removeClearListeners();

// Clears the selected parts of the song, then recounts.
void clearSong(const ClearSelection& selection);
void clearSong(bool orderlists, bool patterns, bool instruments, bool filterTable, bool names);
constexpr ClearSelection kClearAll{true, true, true, true, true};

// Recomputes every pattern length, then highestUsedPattern and every orderlist length.
void recountSong();
// The same for a copy of the song, such as one taken to be written out away from the lock.
void recountSong(Song& target);
// Recomputes one pattern's and one orderlist's length and raises (never lowers)
// highestUsedPattern to that orderlist's highest pattern. Out-of-range arguments do nothing.
void recountCurrent(int pattern, int subtune, int channel);
// 1 + the highest filter step byte the song refers to (command 5 data, instrument filter
// fields, next fields), taken unmasked.
int highestUsedFilterStep();
int highestUsedFilterStep(const Song& from);

// The single-item scans recountSong is made of, for code that needs one value.
int countOrderlistEntries(const Orderlist& orderlist);
int countPatternRows(const Pattern& pattern);

// The cleared contents of the parts, for code that clears one item.
void clearPattern(Pattern& pattern, int length);
void clearWavetable(Wavetable& wavetable);
void clearFilterStep(FilterStep& step);
