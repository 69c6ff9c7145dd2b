// SPDX-License-Identifier: GPL-2.0-or-later
// The instrument editor in the real tracker in an X window (run under xvfb-run), with the
// sound written to the raw dump: an instrument typed in from the keyboard (envelope, a
// wavetable with an arpeggio and a jump, a name) shows on screen; SPACE sounds it on the
// left side and RETURN silences it, as the dump shows. F12 shows the help and Escape leaves
// it without the quit prompt.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrameBytes = 4;                  // 16-bit left, 16-bit right
constexpr size_t kWindowFrames = 441;           // 10 ms at 44100 Hz
constexpr int kLoud = 2000;                     // peak to peak of a sounding sawtooth is far more
constexpr int kQuiet = 64;                      // a silent chip holds its level
constexpr size_t kDumpBlockBytes = 64 * 1024;   // the dump reaches the file in such blocks
constexpr int kWaitSeconds = 60;
constexpr size_t kOnsetWindows = 3;

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int sampleAt(const std::vector<uint8_t>& bytes, size_t frame, int side) {
    const size_t at = frame * kFrameBytes + size_t(side) * 2;
    return int16_t(bytes[at] | (bytes[at + 1] << 8));
}

// Peak to peak of one side in each 10 ms window of the dump.
std::vector<int> windowLevels(const std::vector<uint8_t>& bytes, int side) {
    std::vector<int> levels;
    const size_t frames = bytes.size() / kFrameBytes;
    for (size_t start = 0; start + kWindowFrames <= frames; start += kWindowFrames) {
        int lo = 32767, hi = -32768;
        for (size_t f = start; f < start + kWindowFrames; ++f) {
            lo = std::min(lo, sampleAt(bytes, f, side));
            hi = std::max(hi, sampleAt(bytes, f, side));
        }
        levels.push_back(hi - lo);
    }
    return levels;
}

// Both chips' outputs jump once when the start-up sets their volume, and settle within a
// few windows; the first window from which the right side (where no note plays) stays quiet.
size_t settledWindow(const std::vector<uint8_t>& bytes) {
    const std::vector<int> right = windowLevels(bytes, 1);
    size_t settled = 0;
    for (size_t w = 0; w < right.size(); ++w)
        if (right[w] > kQuiet) settled = w + 1;
    return settled;
}

bool anyLoud(const std::vector<uint8_t>& bytes) {
    const std::vector<int> left = windowLevels(bytes, 0);
    const size_t settled = settledWindow(bytes);
    return std::any_of(left.begin() + long(std::min(settled, left.size())), left.end(),
                       [](int level) { return level > kLoud; });
}

class InstrumentWindow : public TrackerWindow {
protected:
    void SetUp() override {
        TrackerRun::SetUp();
        startWindow({"/W"});
    }

    fs::path dump() const { return root / "work" / "sidaudio.raw"; }

    size_t dumpSize() const {
        std::error_code error;
        const auto size = fs::file_size(dump(), error);
        return error ? 0 : size_t(size);
    }

    // Polls the dump until check holds for its bytes, or the time is up.
    bool waitForDump(const std::function<bool(const std::vector<uint8_t>&)>& check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (check(readBytes(dump()))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void pressAll(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) press(key);
    }

    std::string expectLines(const Image& image, const std::vector<std::pair<int, std::string>>& rows,
                            int column, Rgb foreground) {
        for (const auto& [row, text] : rows) {
            std::string d = compareText(image, column, row, text, foreground, kBlackRgb);
            if (!d.empty()) return d;
        }
        return "";
    }
};

TEST_F(InstrumentWindow, TypedInstrumentSoundsOnSpaceAndStopsOnReturn) {
    ASSERT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb);
              }),
              "");

    // Attack/decay 09 and sustain/release F0; then in the wavetable: sawtooth with gate,
    // an arpeggio of delay pairs (+0, +4, +7) that keep the waveform, and a jump back to
    // pair 2; then the name.
    pressAll({"F7", "0", "9", "f", "0", "Right", "Right"});
    pressAll({"2", "1", "0", "0", "0", "0", "0", "4", "0", "0", "0", "7", "0", "0", "0", "0",
              "f", "f", "0", "2"});
    pressAll({"shift+n", "shift+l", "e", "a", "d", "Return"});

    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 66, 10, "INSTRUMENT NUM. 01  Lead", kWhiteRgb,
                                              kBlackRgb);
                  if (d.empty())
                      d = compareText(image, 66, 11, "Attack/Decay    09", kLightGreenRgb, kBlackRgb);
                  if (d.empty())
                      d = compareText(image, 66, 12, "Sustain/Release F0", kGreyRgb, kBlackRgb);
                  if (d.empty())
                      d = expectLines(image,
                                      {{11, "21 00"}, {12, "00 04"}, {13, "00 07"}, {14, "00 00"},
                                       {15, "FF 02"}},
                                      88, kGreyRgb);
                  if (d.empty()) d = compareText(image, 94, 12, "O 06", kWhiteRgb, kBlackRgb);
                  return d;
              }),
              "");

    // Nothing has sounded yet.
    ASSERT_TRUE(waitForDump([](const std::vector<uint8_t>& bytes) { return bytes.size() >= kDumpBlockBytes; }));
    EXPECT_FALSE(anyLoud(readBytes(dump())));

    press("space");
    ASSERT_TRUE(waitForDump([](const std::vector<uint8_t>& bytes) { return anyLoud(bytes); }))
        << "the test note never sounded";

    press("Return");
    // Whatever was rendered before the key reached the file within two more blocks.
    const size_t atReturn = dumpSize();
    ASSERT_TRUE(waitForDump([&](const std::vector<uint8_t>& bytes) {
        return bytes.size() >= atReturn + 3 * kDumpBlockBytes;
    }));

    press("Escape");
    press("y");
    EXPECT_EQ(finish(), 0);

    const std::vector<uint8_t> bytes = readBytes(dump());
    const std::vector<int> left = windowLevels(bytes, 0);
    const size_t settled = settledWindow(bytes);
    EXPECT_LT(settled, 100u) << "the start-up did not settle within a second";
    ASSERT_LT(settled, left.size());
    const auto loud = [](int level) { return level > kLoud; };
    const size_t first =
        size_t(std::find_if(left.begin() + long(settled), left.end(), loud) - left.begin());
    const size_t last = size_t(std::find_if(left.rbegin(), left.rend(), loud).base() - left.begin());
    ASSERT_LT(first, left.size());
    // Silence, then the note without a gap while its wavetable loops, then silence again for
    // at least the last block.
    EXPECT_GT(first, settled);
    for (size_t w = settled; w + 1 < first; ++w) ASSERT_LE(left[w], kQuiet) << "before the note, window " << w;
    // The note start holds the oscillator with the test bit for a frame, then the attack
    // rises: a few windows pass before the sawtooth sounds in full.
    std::string levels;
    for (size_t w = first; w <= last && w < left.size(); ++w) levels += std::to_string(left[w]) + " ";
    for (size_t w = first + kOnsetWindows; w < last; ++w)
        ASSERT_GT(left[w], kLoud) << "during the note, window " << w << "; from the first: " << levels;
    const size_t tailWindows = kDumpBlockBytes / kFrameBytes / kWindowFrames;
    ASSERT_GT(left.size(), last + tailWindows);
    for (size_t w = left.size() - tailWindows; w < left.size(); ++w)
        ASSERT_LE(left[w], kQuiet) << "after Return, window " << w;
    // Channel 1 is on the first chip, heard on the left only: the right side stayed quiet
    // from the settling on, while the note sounded too.
    EXPECT_LT(settled, first);
}

TEST_F(InstrumentWindow, HelpOpensOnF12AndEscapeLeavesWithoutTheQuitPrompt) {
    ASSERT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb);
              }),
              "");
    press("F12");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 14, 0, "TESSERA online help: Arrows scroll, other keys exit",
                                              kWhiteRgb, kBlueRgb);
                  if (d.empty()) d = compareText(image, 0, 1, "GENERAL KEYS", kWhiteRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 0, 22, "SPC Play test note", kGreyRgb, kBlackRgb);
                  return d;
              }),
              "");
    press("End");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 0, 24, "NextStep", kGreyRgb, kBlackRgb);
              }),
              "");
    press("Escape");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb);
                  if (d.empty()) d = compareText(image, 0, 26, "OCTAVE 2", kWhiteRgb, kBlackRgb);
                  if (d.empty())
                      d = compareText(image, 20, 27, std::string(40, ' '), kBlackRgb, kBlackRgb);
                  return d;
              }),
              "");
    EXPECT_TRUE(running());
    press("Escape");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 31, 27, "Really Quit (y/n)?", kWhiteRgb, kBlackRgb);
              }),
              "");
    press("y");
    EXPECT_EQ(finish(), 0);
}

}  // namespace
