// SPDX-License-Identifier: GPL-2.0-or-later
#include "corpus.h"

#include <cstdio>
#include <cstring>

#include "player/player_lock.h"
#include "song/settings.h"

namespace {

// Commands.
constexpr int kArp = 0, kUp = 1, kDown = 2, kTone = 3, kVib = 4, kFilter = 5, kSustain = 6, kTempo = 7;
constexpr uint8_t R = kNoteRest;
constexpr uint8_t OFF = kNoteKeyOff;

// Filter step 0 without a control byte keeps the cutoff on both routines; its last two bytes
// are the funktempo row lengths.
void funktempo(uint8_t first, uint8_t second) { setFilterStep(0, 0x00, 0x00, first, second); }

// A row list for one pattern: {row, note, instrument, command, data}.
struct Cell {
    int row;
    uint8_t note;
    int instrument, command;
    uint8_t data;
};

// Each cell's command and data also stand on the rows after it, up to the next cell or the
// end, so the effects run for whole stretches (and pack into short rows and runs).
void setPattern(int pattern, int length, std::initializer_list<Cell> cells) {
    setPatternLength(pattern, length);
    for (const Cell* c = cells.begin(); c != cells.end(); ++c) {
        const int until = c + 1 != cells.end() ? (c + 1)->row : length;
        setRow(pattern, c->row, c->note, c->instrument, c->command, c->data);
        for (int row = c->row + 1; row < until; ++row) setRow(pattern, row, R, 0, c->command, c->data);
    }
}

void commonInstruments() {
    // 1: pulse with a short wavetable that stops, so the commands' effects act on it.
    setInstrument(1, 0x09, 0xA8, 0x08, 0x20, 0x10, 0x60);
    setWavetable(1, {{0x41, 0x00}, {0x41, 0x0C}, {0x41, 0x00}, {0xFF, 0x00}});
    // 2: sawtooth with absolute and relative notes, hard restart off, falling pulse.
    setInstrument(2, 0x22, 0x8A, 0x05, 0x30, 0x00, 0x00);
    setWavetable(2, {{0x21, 0x80 + 60}, {0x11, 0x07}, {0x21, 0x00}, {0xFF, 0x00}});
    // 3: a delay pair and a loop back to pair 2 that never stops.
    setInstrument(3, 0x5A, 0x6C, 0x0C, 0x10, 0x20, 0x90);
    setWavetable(3, {{0x81, 0x0C}, {0x41, 0x00}, {0x03, 0x0C}, {0x41, 0x07}, {0xFF, 0x02}});
    // 4: triangle, filter program 1 on its chip at each note.
    setInstrument(4, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 1);
    setWavetable(4, {{0x11, 0x00}, {0xFF, 0x00}});
}

void filterSteps() {
    funktempo(0, 0);
    setFilterStep(1, 0xF1, 0x1F, 0x30, 2);   // low-pass, voice 1, cutoff $30, then 2
    setFilterStep(2, 0x00, 0x06, 0x08, 3);   // six frames up by 8, then 3
    setFilterStep(3, 0x00, 0x04, 0xF8, 2);   // four frames down by 8, back to 2
    setFilterStep(4, 0xA2, 0x2F, 0x00, 5);   // band-pass, voice 2, cutoff kept
    setFilterStep(5, 0x00, 0x03, 0x20, 0);   // three frames up by $20, stop
    setFilterStep(6, 0x74, 0x4F, 0xC0, 0);   // high-pass, voice 3
}

// --- Songs --------------------------------------------------------------------------------

// Every command, on every channel, with notes, ties and rows without notes.
void buildCommands() {
    commonInstruments();
    filterSteps();
    setPattern(0, 16, {{0, 36, 1, kArp, 0x37}, {4, 40, 0, kArp, 0xA4}, {8, R, 0, kArp, 0x05},
                       {10, 43, 0, kArp, 0}, {12, 36, 2, kArp, 0x47}});
    setPattern(1, 16, {{0, 30, 1, kUp, 0x08}, {3, R, 0, kUp, 0x02}, {6, 42, 0, kDown, 0x06},
                       {9, R, 0, kDown, 0x11}, {12, 33, 4, kUp, 0x01}});
    setPattern(2, 16, {{0, 38, 1, kTone, 0x00}, {2, 45, 0, kTone, 0x10}, {6, 40, 0, kTone, 0x05},
                       {10, 40, 0, kTone, 0x08}, {12, 36, 2, kTone, 0x20}, {14, 47, 0, kTone, 0x03}});
    setPattern(3, 16, {{0, 41, 1, kVib, 0x24}, {4, R, 0, kVib, 0x13}, {6, 45, 0, kVib, 0x6F},
                       {10, OFF, 0, kVib, 0x32}, {12, 29, 3, kVib, 0x24}});
    setPattern(4, 16, {{0, 48, 4, kFilter, 4}, {4, 36, 1, kFilter, 6}, {6, R, 0, kFilter, 1},
                       {8, 50, 1, kSustain, 0xF8}, {11, R, 0, kSustain, 0x4A}, {13, 31, 2, 0, 0}});
    setPattern(5, 16, {{0, 24, 3, kTempo, 0xFC}, {3, R, 0, kTempo, 0xEF}, {5, 26, 0, kTempo, 0xFF},
                       {8, 28, 4, kTempo, 0xEF}, {12, R, 0, kVib, 0x11}, {14, 55, 1, kUp, 0x04}});
    // Second halves: the effects on other instruments, vibrato after toneportamento.
    setPattern(6, 12, {{0, 43, 3, kTone, 0x04}, {3, R, 0, kVib, 0x22}, {6, 38, 1, kTone, 0x40},
                       {9, R, 0, kVib, 0x31}});
    setPattern(7, 12, {{0, 50, 1, kVib, 0x52}, {4, R, 0, kTone, 0x02}, {8, 52, 0, kArp, 0x0C}});
    for (int c = 0; c < kChannels; ++c)
        setOrderlist(0, c, {static_cast<uint8_t>(c), static_cast<uint8_t>(6 + c % 2)}, 0);
}

// Tempo changes for all channels and for one, funktempo from filter step 0, timing marks.
void buildTempo() {
    commonInstruments();
    funktempo(7, 5);
    setPattern(0, 12, {{0, 36, 1, kTempo, 0x04}, {2, 38, 0, 0, 0}, {4, 40, 2, kTempo, 0x00},
                       {7, 43, 0, 0, 0}, {9, 41, 0, kTempo, 0x06}});
    setPattern(1, 12, {{0, 48, 3, 0, 0}, {3, OFF, 0, 0, 0}, {5, 47, 1, kTempo, 0x83}, {8, 45, 0, kTempo, 0x81},
                       {10, 43, 0, kTempo, 0xEF}});
    setPattern(2, 10, {{0, 31, 4, kTempo, 0x88}, {2, 33, 0, 0, 0}, {5, 35, 2, kTempo, 0x80}, {8, 36, 0, 0, 0}});
    setPattern(3, 8, {{0, 55, 1, kTempo, 0xF8}, {4, 57, 0, kTempo, 0xFF}, {6, 59, 3, 0, 0}});
    setPattern(4, 14, {{0, 24, 2, 0, 0}, {5, 26, 0, kTempo, 0x85}, {9, 28, 1, 0, 0}});
    setPattern(5, 9, {{0, 60, 3, 0, 0}, {3, 62, 0, kTempo, 0xEF}, {6, 64, 4, kTempo, 0x07}});
    for (int c = 0; c < kChannels; ++c) setOrderlist(0, c, {static_cast<uint8_t>(c)}, 0);
}

// Repeats, transposes and restart positions, patterns of many lengths, empty-row runs and
// short rows, three subtunes on the same patterns.
void buildOrderlists() {
    commonInstruments();
    funktempo(0, 0);
    setPattern(0, 4, {{0, 36, 1, 0, 0}, {2, 36, 0, 0, 0}});
    setPattern(1, 1, {{0, 40, 2, 0, 0}});
    setPattern(2, 64, {{0, 43, 3, 0, 0}, {40, OFF, 0, 0, 0}, {63, 44, 0, 0, 0}});
    setPattern(3, 7, {{0, 31, 1, kArp, 0x47}, {1, 31, 0, kArp, 0x47}, {2, 32, 0, kArp, 0x47},
                      {3, R, 0, kArp, 0x47}, {4, 33, 4, 0, 0}});
    setPattern(4, 80, {{0, 50, 4, 0, 0}, {66, 52, 0, 0, 0}, {79, OFF, 0, 0, 0}});
    setPattern(5, 3, {{0, 29, 2, 0, 0}, {1, OFF, 0, 0, 0}, {2, 30, 0, 0, 0}});
    const std::initializer_list<uint8_t> lists[3][kChannels] = {
        {{0xD2, 0, 0xF3, 1, 3}, {1, 0xEE, 0xD1, 5, 0xF0, 0}, {2, 0xF5, 0}, {3, 0xD3, 5},
         {4, 0xE8, 1}, {0xF2, 5, 0xD1, 0xF4, 3, 0}},
        {{5, 5, 0xF7, 0}, {0xD4, 1}, {3, 0xF2, 3}, {0, 1, 5, 3}, {2}, {0xEC, 0, 0xF0, 1}},
        {{1, 0}, {2}, {0xD1, 3}, {4}, {5, 0xFB, 5}, {0xD7, 1}},
    };
    const uint8_t restarts[3][kChannels] = {{2, 3, 1, 0, 2, 3}, {0, 1, 2, 3, 0, 1}, {1, 0, 1, 0, 2, 1}};
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < kChannels; ++c) setOrderlist(s, c, lists[s][c], restarts[s][c]);
}

// Wavetables: delays, jumps back and forward, absolute and relative notes, shared tails, an
// instrument change while a table stops.
void buildWavetables() {
    commonInstruments();
    funktempo(0, 0);
    setInstrument(5, 0x11, 0xB9, 0x04, 0x10, 0x00, 0x40);
    setWavetable(5, {{0x41, 0x0C}, {0x02, 0x00}, {0x21, 0x8C}, {0x01, 0x07}, {0x41, 0x00}, {0xFF, 0x03}});
    setInstrument(6, 0x33, 0x77, 0x0E, 0x20, 0x30, 0x50);
    setWavetable(6, {{0x81, 0x18}, {0x21, 0x8C}, {0x01, 0x07}, {0x41, 0x00}, {0xFF, 0x02}});
    setInstrument(7, 0x08, 0xC8, 0x02, 0x00, 0x00, 0x00);
    setWavetable(7, {{0x05, 0x00}, {0x11, 0x05}, {0x13, 0x7F - 4}, {0x15, 0x00}, {0xFF, 0x00}});
    setPattern(0, 16, {{0, 36, 5, 0, 0}, {8, 40, 0, 0, 0}, {13, 43, 6, 0, 0}});
    setPattern(1, 16, {{0, 48, 1, 0, 0}, {6, R, 7, 0, 0}, {10, 41, 6, 0, 0}});
    setPattern(2, 16, {{0, 24, 7, 0, 0}, {8, 31, 5, 0, 0}, {12, 38, 3, 0, 0}});
    setPattern(3, 16, {{0, 60, 3, 0, 0}, {4, 62, 0, 0, 0}, {9, 35, 2, 0, 0}});
    setPattern(4, 16, {{0, 45, 2, 0, 0}, {3, 45, 1, 0, 0}, {6, 45, 5, 0, 0}, {12, 52, 6, 0, 0}});
    setPattern(5, 16, {{0, 33, 1, kArp, 0x3C}, {5, 33, 6, kVib, 0x23}, {11, 57, 7, 0, 0}});
    for (int c = 0; c < kChannels; ++c) setOrderlist(0, c, {static_cast<uint8_t>(c)}, 0);
}

// Filter programs on both chips from instruments and command 5, pulse modulation up and
// down with several limits, hard restart with another envelope.
void buildFiltersAndPulse() {
    commonInstruments();
    filterSteps();
    setFilterStep(7, 0xF7, 0x3F, 0x80, 8);   // second chip: all voices, both modes
    setFilterStep(8, 0x00, 0x10, 0x04, 9);
    setFilterStep(9, 0x00, 0x10, 0xFC, 8);
    setInstrument(5, 0x05, 0xC9, 0x40, 0x40, 0x20, 0xC0, 4);
    setWavetable(5, {{0x41, 0x00}, {0xFF, 0x00}});
    setInstrument(6, 0x04, 0xE9, 0xF0, 0x70, 0x80, 0xF0, 7);
    setWavetable(6, {{0x41, 0x00}, {0x41, 0x0C}, {0xFF, 0x01}});
    setInstrument(7, 0x00, 0xA0, 0x21, 0x20, 0x40, 0x80);
    setWavetable(7, {{0x41, 0x00}, {0xFF, 0x00}});
    setPattern(0, 20, {{0, 36, 4, 0, 0}, {10, 38, 5, 0, 0}, {16, R, 0, kFilter, 2}});
    setPattern(1, 20, {{0, 43, 5, 0, 0}, {12, 45, 7, kFilter, 6}});
    setPattern(2, 20, {{0, 48, 7, 0, 0}, {7, R, 0, kFilter, 1}, {14, 50, 1, 0, 0}});
    setPattern(3, 20, {{0, 31, 6, 0, 0}, {15, R, 0, kFilter, 9}});
    setPattern(4, 20, {{0, 40, 5, 0, 0}, {9, 42, 6, 0, 0}, {17, R, 0, kFilter, 7}});
    setPattern(5, 20, {{0, 55, 7, kTempo, 0xF7}, {10, 57, 4, 0, 0}, {14, R, 0, kTempo, 0xFF}});
    for (int c = 0; c < kChannels; ++c)
        setOrderlist(0, c, {static_cast<uint8_t>(c), static_cast<uint8_t>(c), 0xF1, static_cast<uint8_t>(c)}, 0);
}

}  // namespace

const std::vector<CorpusSong>& corpusSongs() {
    static const std::vector<CorpusSong> songs = {
        {"commands", buildCommands, 1, 900, true},
        {"tempo", buildTempo, 1, 900, false},
        {"orderlists", buildOrderlists, 3, 1200, false},
        {"wavetables", buildWavetables, 1, 600, true},
        {"filters and pulse", buildFiltersAndPulse, 1, 1000, true},
    };
    return songs;
}

void applyPlaySettings(const PlaySettings& play) {
    settings = Settings{};
    settings.speedMultiplier = play.speedMultiplier;
    settings.hardRestartFrames = play.hardRestartFrames;
    settings.hardRestartTicks = play.speedMultiplier * play.hardRestartFrames;
}

void buildCorpusSong(const CorpusSong& corpusSong) {
    const Settings kept = settings;
    resetPlayerWorld();
    settings = kept;
    corpusSong.build();
    recountSong();
}

std::vector<TraceFrame> trackerFrames(int subtune, int frames) {
    startTrackerAsC64(subtune);
    return recordFrames(frames);
}

::testing::AssertionResult playsAsTheTracker(int subtune, int frames, const TraceMask& mask, PlayedBoth* played,
                                             const C64Placement& at, bool startCutoff) {
    PlayedBoth local;
    PlayedBoth& run = played ? *played : local;
    run = PlayedBoth{};
    C64Machine machine;
    std::string error;
    if (!loadPackedSong(machine, at, error)) return ::testing::AssertionFailure() << error;
    ComparisonRules rules;
    rules.mask = mask;
    rules.startCutoffMayDiffer = startCutoff;
    rules.pulseStepsMayDiffer = false;
    rules.untilTheStop = false;
    rules.recordFrames = true;
    SubtuneComparison compared = compareSubtune(machine, subtune, subtune, frames, rules);
    run.tracker = std::move(compared.tracker);
    run.c64 = std::move(compared.c64);
    run.endFrame = compared.endFrame;
    if (!compared.problem.empty()) return ::testing::AssertionFailure() << compared.problem;
    const RegisterDifference& d = compared.difference;
    if (d.frame >= 0) {
        char text[64];
        std::snprintf(text, sizeof text, ": expected %02X, got %02X (bits %02X compared)", d.tracker, d.c64,
                      mask.reg[d.chip][d.reg]);
        auto failure = ::testing::AssertionFailure();
        failure << "first difference in frame " << d.frame << ", chip " << d.chip + 1 << ", register "
                << sidRegisterName(d.reg) << text << "\n";
        for (size_t g = d.frame >= 2 ? size_t(d.frame) - 2 : 0; g <= size_t(d.frame); ++g) {
            failure << "expected " << traceLine(static_cast<int>(g), run.tracker[g]) << "\n";
            failure << "actual   " << traceLine(static_cast<int>(g), run.c64[g]) << "\n";
        }
        return failure;
    }
    return ::testing::AssertionSuccess();
}
