// SPDX-License-Identifier: GPL-2.0-or-later
#include "random_songs.h"

#include <random>
#include <vector>

#include "player_test_support.h"

namespace {

// Builds a whole song in the global song data from one seed. Every choice comes from a single
// random engine, so adding, removing or moving a draw changes what a seed gives. Filter steps come
// first, then instruments, patterns and orderlists, because each stage picks references within the
// counts the earlier ones set. The `any` flag widens the values from those both routines play
// alike to nearly everything that can be typed.
constexpr int kCommandTonePorta = 3, kCommandSetFilter = 5, kCommandTempo = 7;

struct Dice {
    std::mt19937 engine;
    int below(int n) { return static_cast<int>(engine() % static_cast<uint32_t>(n)); }
    // Both ends are included: between(3, 8) is 3 + below(6), so 3 to 8. `high` must not be below
    // `low`; one less would make below() divide by zero.
    int between(int low, int high) { return low + below(high - low + 1); }
    bool oneIn(int n) { return below(n) == 0; }
    uint8_t byte() { return static_cast<uint8_t>(below(256)); }
};

struct Builder {
    Dice dice;
    bool any;
    // Upper bounds for the references drawn later. Starting at 1 keeps those draws valid before a
    // stage has set its real count.
    int instruments = 1, filterSteps = 1, patterns = 1;

    // Rows of at least three frames: a row is fetched two frames before it starts.
    uint8_t rowFrames() { return static_cast<uint8_t>(dice.between(3, 8)); }
    uint8_t stepOf16() { return static_cast<uint8_t>(dice.below(16) * 16); }

    void buildFilterTable() {
        filterSteps = dice.between(1, 20);
        if (any) setFilterStep(0, dice.byte(), dice.byte(), dice.byte(), dice.byte());
        else setFilterStep(0, 0, 0, rowFrames(), rowFrames());   // funktempo rows, cutoff kept
        for (int s = 1; s < filterSteps; ++s) {
            const uint8_t control = dice.oneIn(2) ? static_cast<uint8_t>(dice.between(1, 255)) : 0;
            // Links stay within steps 1 to filterSteps - 1, or are 0. With a single step the loop
            // never runs, so the empty range between(1, 0) is never drawn.
            const uint8_t next = dice.oneIn(3) ? 0 : static_cast<uint8_t>(dice.between(1, filterSteps - 1));
            setFilterStep(s, control, dice.byte(), dice.byte(), next);
        }
    }

    uint8_t someFilterStep() {
        // With only step 0 in the table there is nothing to pick, and the test also keeps
        // between(1, 0) from being drawn.
        return filterSteps > 1 ? static_cast<uint8_t>(dice.between(1, filterSteps - 1)) : 0;
    }

    void buildInstrument(int i) {
        const uint8_t speed = any ? dice.byte() : stepOf16();
        const uint8_t low = any ? dice.byte() : stepOf16();
        const uint8_t high = any ? dice.byte() : stepOf16();
        setInstrument(i, dice.byte(), dice.byte(), dice.byte(), speed, low, high,
                      dice.oneIn(3) ? someFilterStep() : 0);
        Wavetable& table = song.wavetables[i];
        clearWavetable(table);
        const int pairs = dice.between(0, 7);
        for (int p = 0; p < pairs; ++p) {
            uint8_t waveform = dice.oneIn(5) ? static_cast<uint8_t>(dice.below(8))
                                             : static_cast<uint8_t>(dice.between(8, 0xFE));
            uint8_t note = dice.oneIn(3) ? static_cast<uint8_t>(0x80 | dice.below(96))
                                         : static_cast<uint8_t>(dice.below(13));
            // The note drawn above is dropped here, but its draws have already advanced the
            // engine.
            if (any) note = dice.byte();
            table.pairs[p] = WavePair{waveform, note};
        }
        // Stop, or loop to one of its own pairs.
        const uint8_t target = pairs > 0 && dice.oneIn(2) ? static_cast<uint8_t>(dice.between(1, pairs)) : 0;
        // Targets count from 1. With three pairs at indexes 0 to 2, the mark goes to index 3 and
        // its target is 1 to 3, or 0 to stop. Seven pairs plus the mark need eight entries.
        table.pairs[pairs] = WavePair{kWaveEndMark, target};
    }

    // Comparable tempos are 0, 1 or 3 to 8, with or without the top bit. 2 is left out because the
    // tracker ignores it while the C64 routine plays rows of three calls.
    uint8_t tempoData() {
        const int kind = dice.below(10);
        if (kind < 4) return dice.oneIn(4) ? static_cast<uint8_t>(dice.below(2)) : rowFrames();   // all channels
        if (kind < 7) return static_cast<uint8_t>(0x80 | (dice.oneIn(4) ? dice.below(2) : rowFrames()));
        if (kind < 8) return 0xEF;                                     // timing mark
        return static_cast<uint8_t>(0xF0 | dice.below(16));           // master volume
    }

    uint8_t commandData(int command) {
        if (any) return dice.byte();
        switch (command) {
        case 0: {
            // Arpeggio offsets up to 7 and 15; not $80, which packs to no arpeggio.
            uint8_t data = static_cast<uint8_t>(dice.below(8) << 4 | dice.below(16));
            // Only a draw of 0 for both offsets turns into $80 here, and the next line makes that
            // $81.
            if (dice.oneIn(3)) data = static_cast<uint8_t>(data | 0x80);
            return data == 0x80 ? 0x81 : data;
        }
        case kCommandSetFilter:
            return someFilterStep();
        case kCommandTempo:
            return tempoData();
        default:
            return dice.byte();
        }
    }

    void buildPattern(int pattern) {
        const int length = dice.between(1, kMaxPatternLength);
        setPatternLength(pattern, length);
        for (int row = 0; row < length; ++row) {
            uint8_t note = kNoteRest;
            if (dice.oneIn(3)) note = any ? static_cast<uint8_t>(dice.below(kNoteKeyOff)) : static_cast<uint8_t>(dice.between(16, 60));
            else if (dice.oneIn(12)) note = kNoteKeyOff;
            int command = 0;
            uint8_t data = 0;
            if (dice.oneIn(3)) {
                command = dice.below(8);
                // Without a step to start, the row becomes command 0. This must come before
                // commandData, which chooses the data by the final command.
                if (command == kCommandSetFilter && filterSteps == 1) command = 0;
                data = commandData(command);
            }
            // Instruments change where notes start, so a running wavetable always belongs to the
            // channel's instrument (see corpus.h).
            const bool startsNote = note < kNoteKeyOff && command != kCommandTonePorta;
            // A tone portamento row does not count as starting a note, so in comparable songs it
            // keeps instrument 0. Any songs may name an instrument on any row.
            const int instrument = (any || startsNote) && dice.oneIn(2) ? dice.between(1, instruments) : 0;
            setRow(pattern, row, note, instrument, command, data);
        }
    }

    // `length` counts draws, not bytes, since one draw may add a long run. Runs stop at 200
    // entries, but a run drawn first can be followed by 11 more entries and the pattern added
    // below: 212, or 214 bytes with the end mark and restart.
    void buildOrderlist(int subtune, int channel) {
        std::vector<uint8_t> entries;
        const int length = dice.between(1, 12);
        bool hasPattern = false;
        for (int e = 0; e < length; ++e) {
            const int kind = dice.below(8);
            if (kind == 0) {
                entries.push_back(static_cast<uint8_t>(dice.between(0xE0, 0xFE)));
            } else if (kind == 1) {
                entries.push_back(static_cast<uint8_t>(dice.between(0xD0, 0xDF)));
            } else if (any && kind == 2 && dice.oneIn(3)) {
                // A long run of transposes: more than the reads one call allows.
                for (int t = dice.between(20, 200); t > 0 && entries.size() < 200; --t)
                    entries.push_back(static_cast<uint8_t>(dice.between(0xE0, 0xFE)));
            } else {
                entries.push_back(static_cast<uint8_t>(dice.below(patterns)));
                hasPattern = true;
            }
        }
        // Transposes and repeats alone would leave the channel without any pattern to play.
        if (!hasPattern) entries.push_back(static_cast<uint8_t>(dice.below(patterns)));
        // Taken after the extra pattern, so a loop can land on it too. With 5 entries the mark is
        // byte 5 and the restart byte 6; restarts 0 to 4 loop, 5 to 8 end the song.
        const int count = static_cast<int>(entries.size());
        // Mostly loops; one in five ends the song, at or past the end mark.
        const uint8_t restart = dice.oneIn(5) ? static_cast<uint8_t>(dice.between(count, count + 3))
                                              : static_cast<uint8_t>(dice.below(count));
        uint8_t* bytes = song.orderlists[subtune][channel].bytes;
        for (int e = 0; e < count; ++e) bytes[e] = entries[static_cast<size_t>(e)];
        bytes[count] = kOrderEndMark;
        bytes[count + 1] = restart;
    }
};

}  // namespace

int buildRandomSong(uint32_t seed, RandomSongKind kind) {
    // The caller's settings are put back after the reset, so play settings applied beforehand
    // still hold for the song.
    const Settings kept = settings;
    resetPlayerWorld();
    settings = kept;
    Builder b{Dice{std::mt19937(seed)}, kind == RandomSongKind::Any};
    b.buildFilterTable();
    b.instruments = b.dice.between(1, kInstruments - 1);
    for (int i = 1; i <= b.instruments; ++i) b.buildInstrument(i);
    // At most 24 patterns, numbered 0 to 23, so an orderlist entry for one stays well below the
    // $D0 where repeats and transposes are drawn.
    b.patterns = b.dice.between(1, 24);
    for (int p = 0; p < b.patterns; ++p) b.buildPattern(p);
    const int subtunes = b.dice.between(1, 3);
    for (int s = 0; s < subtunes; ++s)
        for (int c = 0; c < kChannels; ++c) b.buildOrderlist(s, c);
    // Must follow the last change, since wavetables and orderlists are written straight into
    // `song`.
    recountSong();
    return subtunes;
}
