// SPDX-License-Identifier: GPL-2.0-or-later
// The demo songs of examples/: the saved files are what the generator writes, they use the
// tracker's features they are there to show, and each subtune, packed into a SID file, plays
// in a real SID player with sound from both chips that keeps going and has a beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"
#include "support/process.h"
#include "song_test_support.h"
#include "support/temp_folder.h"

namespace {

constexpr const char* kSidPlayer = "/usr/bin/sidplayfp";
constexpr int kRate = 44100;

struct Demo {
    const char* file;
    int subtunes;
    int seconds[2];   // how long each subtune is played and checked
};
const Demo kDemos[] = {
    {"night_ferry.sng", 2, {24, 2}},
    {"clockwork_garden.sng", 2, {16, 16}},
};

void PrintTo(const Demo& demo, std::ostream* out) { *out << demo.file; }

std::string examplePath(const char* file) { return std::string(TESSDUO_SOURCE_DIR) + "/examples/" + file; }

// Left and right samples of a 16-bit stereo WAV file.
struct Stereo {
    std::vector<double> left, right;
};

Stereo samples(const Bytes& wav) {
    Stereo s;
    if (wav.size() < 44 || std::memcmp(wav.data(), "RIFF", 4) != 0) return s;
    if ((wav[22] | wav[23] << 8) != 2) return s;
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0)
        at += 8 + (wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | size_t(wav[at + 7]) << 24);
    for (at += 8; at + 4 <= wav.size(); at += 4) {
        s.left.push_back(int16_t(wav[at] | wav[at + 1] << 8));
        s.right.push_back(int16_t(wav[at + 2] | wav[at + 3] << 8));
    }
    return s;
}

// Standard deviation of samples [from, to).
double deviation(const std::vector<double>& v, size_t from, size_t to) {
    to = std::min(to, v.size());
    if (to <= from + 1) return 0;
    double sum = 0, squares = 0;
    for (size_t k = from; k < to; ++k) sum += v[k], squares += v[k] * v[k];
    const double n = double(to - from);
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

// Packs the demo with the Standard playroutine at $1000 and the chips at $D400 and $D500 into
// a SID file, through the tracker's command line; the configuration folder is the test's own.
void packSid(const std::string& song, const std::string& sid, const std::string& configFolder) {
    const pid_t pid = startProcess({std::string(TESSDUO_BINARY_DIR) + "/tessduo", "--pack", song, sid, "--kind", "0",
                                    "--format", "sid", "--start", "1000", "--sid1", "D400", "--sid2", "D500"},
                                   environmentWith({{"XDG_CONFIG_HOME", configFolder}}), configFolder);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitForExit(pid, 120), 0);
}

class DemoSongsTest : public ::testing::TestWithParam<Demo> {
protected:
    TempDir dir;
};

TEST(DemoGeneratorTest, WritesTheSavedFiles) {
    TempDir dir;
    const CommandResult r = runCommand({std::string(TESSDUO_BINARY_DIR) + "/make_demos", dir.path}, 60);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const Demo& demo : kDemos) {
        const Bytes made = readWholeFile(dir.file(demo.file));
        ASSERT_FALSE(made.empty()) << demo.file;
        EXPECT_TRUE(made == readWholeFile(examplePath(demo.file)))
            << demo.file << " differs from the generator's output; run make_demos examples";
    }
}

// What the demos are there to show, looked up in the loaded song.
struct Uses {
    bool firstChip = false, secondChip = false;    // channels 1-3 and 4-6 play notes
    bool commands[8] = {};                         // pattern commands in played patterns
    bool funktempo = false;                        // command 7 with tempo 0 or 1
    bool repeats = false, transposes = false;
    int subtunes = 0;
    bool noise = false, arpeggio = false, pulseSweep = false;
};

Uses usesOf() {
    Uses u;
    for (int s = 0; s < kSubtunes; ++s) {
        bool playing = true;
        for (int c = 0; c < kChannels; ++c) playing = playing && song.orderlistLength[s][c] > 0;
        u.subtunes += playing;
        for (int c = 0; playing && c < kChannels; ++c) {
            const Orderlist& o = song.orderlists[s][c];
            for (int e = 0; e < song.orderlistLength[s][c]; ++e) {
                const uint8_t b = o.bytes[e];
                u.repeats = u.repeats || (b >= kOrderRepeatFirst && b <= kOrderRepeatLast);
                u.transposes = u.transposes || (b >= kOrderTransposeFirst && b != kOrderTransposeZero);
                if (b > kOrderHighestPattern) continue;
                const Pattern& p = song.patterns[b];
                for (int r = 0; r < song.patternLength[b]; ++r) {
                    const PatternRow& row = p.rows[r];
                    if (row.note <= kNoteLast) (c < 3 ? u.firstChip : u.secondChip) = true;
                    const int command = row.info & kInfoCommandMask;
                    if (command != 0 || row.data != 0) u.commands[command] = true;
                    if (command == 7 && (row.data & 0x7F) <= 1) u.funktempo = true;
                }
            }
        }
    }
    for (int i = 1; i < kInstruments; ++i) {
        const Instrument& in = song.instruments[i];
        const Wavetable& w = song.wavetables[i];
        int steps = 0, relative = 0;
        for (int k = 0; k < kWavetablePairs && w.pairs[k].waveform != kWaveEndMark; ++k) {
            ++steps;
            u.noise = u.noise || (w.pairs[k].waveform > kWaveDelayLast && (w.pairs[k].waveform & 0x80));
            relative += w.pairs[k].note > 0 && w.pairs[k].note < kWaveNoteAbsolute;
        }
        const bool loops = steps < kWavetablePairs && w.pairs[steps].note != 0;
        u.arpeggio = u.arpeggio || (loops && relative >= 2);
        u.pulseSweep = u.pulseSweep || (in.pulseSpeed != 0 && in.pulseLimitLow < in.pulseLimitHigh);
    }
    return u;
}

TEST(DemoFeaturesTest, TheDemosTogetherShowTheFeatures) {
    resetSongAndListeners();
    Uses all;
    bool chipFilter[2] = {false, false};
    for (const Demo& demo : kDemos) {
        ASSERT_EQ(loadSong(examplePath(demo.file)), 1) << demo.file;
        const Uses u = usesOf();
        EXPECT_TRUE(u.firstChip && u.secondChip) << demo.file;
        EXPECT_EQ(u.subtunes, demo.subtunes) << demo.file;
        all.repeats = all.repeats || u.repeats;
        all.transposes = all.transposes || u.transposes;
        all.funktempo = all.funktempo || u.funktempo;
        all.noise = all.noise || u.noise;
        all.arpeggio = all.arpeggio || u.arpeggio;
        all.pulseSweep = all.pulseSweep || u.pulseSweep;
        for (int c = 0; c < 8; ++c) all.commands[c] = all.commands[c] || u.commands[c];
        // Which chip a filter step serves follows from the instruments that start it: the
        // channels an instrument plays on are those of the patterns that name it.
        for (int s = 0; s < kSubtunes; ++s)
            for (int c = 0; c < kChannels; ++c)
                for (int e = 0; e < song.orderlistLength[s][c]; ++e) {
                    const uint8_t b = song.orderlists[s][c].bytes[e];
                    if (b > kOrderHighestPattern) continue;
                    for (int r = 0; r < song.patternLength[b]; ++r) {
                        const int instrument = song.patterns[b].rows[r].info >> kInfoInstrumentShift;
                        const int first = song.instruments[instrument].filterStep & 0x3F;
                        if (instrument == 0 || first == 0) continue;
                        const uint8_t routing = song.filterTable.steps[first].control & 0x07;
                        if (routing & (1 << (c % 3))) chipFilter[c / 3] = true;
                    }
                }
    }
    EXPECT_TRUE(chipFilter[0]) << "a filtered instrument on the first chip";
    EXPECT_TRUE(chipFilter[1]) << "a filtered instrument on the second chip";
    EXPECT_TRUE(all.repeats);
    EXPECT_TRUE(all.transposes);
    EXPECT_TRUE(all.funktempo);
    EXPECT_TRUE(all.noise) << "a drum with noise";
    EXPECT_TRUE(all.arpeggio) << "a chord wavetable that loops";
    EXPECT_TRUE(all.pulseSweep);
    EXPECT_TRUE(all.commands[1] || all.commands[2]) << "portamento";
    EXPECT_TRUE(all.commands[3]) << "toneportamento";
    EXPECT_TRUE(all.commands[4]) << "vibrato";
}

// Each subtune in the SID player: both sides sound in every second of it, and the level
// within a second rises and falls like notes and drums do, not like one held tone.
TEST_P(DemoSongsTest, EverySubtunePlaysOnBothChipsInASidPlayer) {
    const Demo& demo = GetParam();
    const std::string sid = dir.file("demo.sid");
    packSid(examplePath(demo.file), sid, dir.path);
    for (int subtune = 0; subtune < demo.subtunes; ++subtune) {
        SCOPED_TRACE("subtune " + std::to_string(subtune));
        const std::string wav = dir.file("demo" + std::to_string(subtune) + ".wav");
        const int seconds = demo.seconds[subtune];
        const CommandResult r = runCommand({kSidPlayer, "-q", "-o" + std::to_string(subtune + 1),
                                            "-t" + std::to_string(seconds), "-w" + wav, sid}, 300);
        ASSERT_EQ(r.status, 0) << r.output;
        const Stereo s = samples(readWholeFile(wav));
        ASSERT_GE(s.left.size(), size_t(kRate) * size_t(seconds) - kRate / 10);
        for (int second = 0; second + 1 <= seconds; ++second) {
            const size_t from = size_t(second) * kRate, to = from + kRate;
            EXPECT_GT(deviation(s.left, from, to), 300.0) << "left, second " << second;
            EXPECT_GT(deviation(s.right, from, to), 300.0) << "right, second " << second;
            // Loudest and quietest 20 ms block of the second on the left.
            double loudest = 0, quietest = 1e9;
            for (size_t b = from; b + kRate / 50 <= to; b += kRate / 50) {
                const double d = deviation(s.left, b, b + kRate / 50) + deviation(s.right, b, b + kRate / 50);
                loudest = std::max(loudest, d);
                quietest = std::min(quietest, d);
            }
            EXPECT_GT(loudest, 1.5 * quietest) << "second " << second << " sounds like one held tone";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoSongsTest, ::testing::ValuesIn(kDemos),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

}  // namespace
