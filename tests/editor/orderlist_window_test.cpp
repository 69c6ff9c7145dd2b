// SPDX-License-Identifier: GPL-2.0-or-later
// An orderlist typed into the real tracker in an X window (run under xvfb-run) and played
// with F1: the song on the command line brings two patterns with a note each; channel 1's
// list is typed as R2 01 +3 02 -2 01 with restart 00. The screen shows the entries as typed
// and, while playing, channel 1's positions go through them; the raw dump (/W) holds the
// notes in the order the list gives, with the repeat and the transposes applied.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "song/song.h"
#include "song/song_file.h"
#include "sound/raw_dump.h"
#include "sound/sound_output.h"
#include "support/tracker_window.h"

namespace {

constexpr Rgb kLightRedRgb{255, 85, 85};

constexpr int kMixRate = 44100;                // the default configuration's
constexpr int kRowsPerPattern = 6;                // six frames a row: 0.72 s a pattern
constexpr int kNoteC4 = 48;
constexpr int kNoteE4 = 52;
constexpr int kSilentPattern = 0x00;
constexpr int kPatternC4 = 0x01;
constexpr int kPatternE4 = 0x02;
constexpr int kToneInstrument = 1;

// A triangle note on row 0, key off on row 3: one burst of sound per pattern played.
void writeNotePattern(int pattern, int note) {
    clearPattern(song.patterns[pattern], kRowsPerPattern);
    PatternRow& first = song.patterns[pattern].rows[0];
    first.note = static_cast<uint8_t>(note);
    first.info = static_cast<uint8_t>(kToneInstrument << kInfoInstrumentShift);
    song.patterns[pattern].rows[3].note = kNoteKeyOff;
}

// Every channel of subtune 0 plays the silent pattern 00 until channel 1's list is typed.
void saveToneSong(const std::filesystem::path& path) {
    clearSong(kClearAll);
    clearPattern(song.patterns[kSilentPattern], kRowsPerPattern);
    writeNotePattern(kPatternC4, kNoteC4);
    writeNotePattern(kPatternE4, kNoteE4);
    Instrument& tone = song.instruments[kToneInstrument];
    tone.attackDecay = 0x00;
    tone.sustainRelease = 0xF0;   // full sustain, fast release
    song.wavetables[kToneInstrument].pairs[0] = {0x11, 0x00};   // triangle, gate on
    song.wavetables[kToneInstrument].pairs[1] = {kWaveEndMark, 0x00};
    for (int c = 0; c < kChannels; ++c) {
        Orderlist& list = song.orderlists[0][c];
        list.bytes[0] = kSilentPattern;
        list.bytes[1] = kOrderEndMark;
        list.bytes[2] = 0;
    }
    // Subtune 1 names the two note patterns, so that the song file stores them.
    Orderlist& notes = song.orderlists[1][0];
    notes.bytes[0] = kPatternC4;
    notes.bytes[1] = kPatternE4;
    notes.bytes[2] = kOrderEndMark;
    recountSong();
    std::string file = path.string();
    ASSERT_EQ(saveSong(file), 1);
}

// --- Reading the notes back from the dump ---------------------------------------------------

std::vector<double> leftChannel(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::vector<double> left;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        left.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return left;
}

double noteHz(int note) {
    return frequencyTable[note] * static_cast<double>(kPalClock) / 16777216.0;
}

// Power of the frequency in the samples (Goertzel), the mean taken out first.
double powerAt(const double* x, int count, double hz) {
    double mean = 0;
    for (int i = 0; i < count; ++i) mean += x[i];
    mean /= count;
    const double k = 2 * std::cos(2 * std::numbers::pi * hz / kMixRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s = x[i] - mean + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// The note among C-2..C-7 whose frequency is strongest in the samples.
int strongestNote(const double* x, int count) {
    int best = 0;
    double bestPower = -1;
    for (int note = 24; note <= 84; ++note) {
        const double power = powerAt(x, count, noteHz(note));
        if (power > bestPower) {
            bestPower = power;
            best = note;
        }
    }
    return best;
}

struct Burst {
    size_t start, end;   // samples
};

// Runs of 10 ms blocks whose level (mean taken out) is above a quarter of the loudest
// block's; a burst is at least 100 ms long and bursts are split by at least 50 ms of quiet.
std::vector<Burst> soundBursts(const std::vector<double>& x) {
    constexpr size_t kBlock = kMixRate / 100;
    std::vector<double> level;
    for (size_t b = 0; (b + 1) * kBlock <= x.size(); ++b) {
        double mean = 0, square = 0;
        for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) mean += x[i];
        mean /= kBlock;
        for (size_t i = b * kBlock; i < (b + 1) * kBlock; ++i)
            square += (x[i] - mean) * (x[i] - mean);
        level.push_back(std::sqrt(square / kBlock));
    }
    double loudest = 0;
    for (double l : level) loudest = std::max(loudest, l);
    std::vector<Burst> bursts;
    size_t quiet = 0, start = 0;
    bool inBurst = false;
    for (size_t b = 0; b <= level.size(); ++b) {
        const bool loud = b < level.size() && level[b] > loudest / 4;
        if (loud && !inBurst) {
            inBurst = true;
            start = b;
        }
        quiet = loud ? 0 : quiet + 1;
        if (inBurst && (quiet == 5 || b == level.size())) {
            const size_t end = b + 1 - quiet;
            if (end - start >= 10) bursts.push_back({start * kBlock, end * kBlock});
            inBurst = false;
        }
    }
    return bursts;
}

class OrderlistWindow : public TrackerWindow {
protected:
    std::filesystem::path dump() const { return root / "work" / kRawDumpFileName; }
    uintmax_t dumpBytes() const {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(dump(), error);
        return error ? 0 : size;
    }
    // The dump grows as the sound is played; false if it has not reached the size in time.
    bool waitForDump(uintmax_t bytes) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
        while (dumpBytes() < bytes) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
};

TEST_F(OrderlistWindow, ATypedOrderlistPlaysAsEntered) {
    const std::filesystem::path tune = root / "work" / "tones.sng";
    saveToneSong(tune);
    startWindow({tune.string(), "/W"});
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 70, 3, "00 ", kLightGreenRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 73, 3, "RST00 ", kGreyRgb, kBlackRgb);
                  return d;
              }),
              "");

    // Five more entries by Insert, then R2 01 +3 02 -2 01 and the restart position 00.
    const std::vector<std::string> keys = {
        "F6",    "Insert", "Insert", "Insert", "Insert", "Insert", "shift+r", "2", "0", "1",
        "plus",  "3",      "0",      "2",      "minus",  "2",      "0",       "1", "0", "0"};
    for (const std::string& k : keys) press(k);
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 70, 3, "R2 ", kLightGreenRgb, kBlackRgb);
                  if (d.empty())
                      d = compareText(image, 73, 3, "01 +3 02 -2 01 RST", kGreyRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 66, 2, "CHN ORDERLIST (SUBTUNE 00, POS 07)",
                                                 kWhiteRgb, kBlackRgb);
                  return d;
              }),
              "");

    const uintmax_t beforePlay = dumpBytes();
    press("F1");
    // Channel 1's position goes through the three patterns: 001 (R2 01), 003 (+3 02) and
    // 005 (-2 01), each lit light red on the orderlist row while it plays.
    struct Position {
        const char* status;
        int column;
        const char* entry;
    };
    const Position positions[] = {{"001", 73, "01 "}, {"003", 79, "02 "}, {"005", 85, "01 "}};
    for (const Position& p : positions) {
        EXPECT_EQ(waitForScreen([&](const Image& image) {
                      std::string d =
                          compareText(image, 60, 27, p.status, kLightGreenRgb, kBlackRgb);
                      if (d.empty())
                          d = compareText(image, p.column, 3, p.entry, kLightRedRgb, kBlackRgb);
                      if (d.empty())
                          d = compareText(image, 10, 26, "PLAYING", kWhiteRgb, kBlackRgb);
                      return d;
                  }),
                  "")
            << "position " << p.status;
    }

    // Eight patterns' worth of sound after F1, then the dump is closed by the normal exit.
    const uintmax_t playBytes = 8 * kRowsPerPattern * 6 * (kMixRate / 50) * 4 + kMixRate * 4;
    EXPECT_TRUE(waitForDump(beforePlay + playBytes)) << dumpBytes() << " bytes";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);

    const std::vector<double> left = leftChannel(dump());
    const std::vector<Burst> bursts = soundBursts(left);
    ASSERT_GE(bursts.size(), 8u);
    // Nothing sounded before F1.
    EXPECT_GE(bursts[0].start * 4, beforePlay);
    // Twice C-4 (the repeat), E-4 up 3, C-4 down 2; after the restart the -2 stays.
    const std::vector<int> want = {kNoteC4,     kNoteC4,     kNoteE4 + 3, kNoteC4 - 2,
                                   kNoteC4 - 2, kNoteC4 - 2, kNoteE4 + 3, kNoteC4 - 2};
    std::vector<int> notes;
    for (size_t b = 0; b < want.size(); ++b) {
        // The middle of the burst, away from the attack and release.
        const size_t margin = kMixRate / 50;
        const Burst& burst = bursts[b];
        notes.push_back(strongestNote(left.data() + burst.start + margin,
                                      static_cast<int>(burst.end - burst.start - 2 * margin)));
    }
    EXPECT_EQ(notes, want);
}

}  // namespace
