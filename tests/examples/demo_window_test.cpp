// SPDX-License-Identifier: GPL-2.0-or-later
// Each demo song named on the command line of the real tracker in an X window (run under
// xvfb-run) with SDL's disk audio driver: its name shows, and F1 plays it on both chips.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kRate = 44100;

struct DemoCase {
    const char* file;
    const char* name;   // as the song name field shows it, padded to 32 cells
};

void PrintTo(const DemoCase& c, std::ostream* out) { *out << c.file; }

std::vector<uint8_t> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Standard deviation of one side of 16-bit stereo frames [first, last).
double deviation(const std::vector<uint8_t>& bytes, int side, size_t first, size_t last) {
    last = std::min(last, bytes.size() / 4);
    if (last <= first + 1) return 0;
    double sum = 0, squares = 0;
    for (size_t f = first; f < last; ++f) {
        const double v = int16_t(bytes[4 * f + 2 * size_t(side)] | bytes[4 * f + 2 * size_t(side) + 1] << 8);
        sum += v;
        squares += v * v;
    }
    const double n = double(last - first);
    return std::sqrt(std::max(0.0, squares / n - (sum / n) * (sum / n)));
}

class DemoWindow : public TrackerWindow, public ::testing::WithParamInterface<DemoCase> {
protected:
    void TearDown() override {
        TrackerWindow::TearDown();
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_P(DemoWindow, LoadsFromTheCommandLineAndPlaysOnBothChips) {
    const fs::path played = root / "played.raw";
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    startWindow({std::string(TESSDUO_SOURCE_DIR) + "/examples/" + GetParam().file}, "disk");
    ASSERT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 66, 24, GetParam().name, kLightGreenRgb, kBlackRgb);
              }),
              "");
    // The disk driver writes what it plays at the pace of real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
    auto waitForFrames = [&](size_t frames) {
        while (bytesOf(played).size() / 4 < frames && running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    waitForFrames(2 * kRate);   // past the click of the chips' start
    const size_t before = bytesOf(played).size() / 4;
    press("F1");
    waitForFrames(before + 4 * kRate);
    const std::vector<uint8_t> audio = bytesOf(played);
    EXPECT_LT(deviation(audio, 0, before > kRate / 2 ? before - kRate / 2 : 0, before), 50.0) << "sound before F1";
    EXPECT_GT(deviation(audio, 0, before + kRate, before + 4 * kRate), 300.0) << "left side";
    EXPECT_GT(deviation(audio, 1, before + kRate, before + 4 * kRate), 300.0) << "right side";
    press("Escape");
    press("y");
    EXPECT_EQ(finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Examples, DemoWindow,
                         ::testing::Values(DemoCase{"night_ferry.sng", "Night Ferry                     "},
                                           DemoCase{"clockwork_garden.sng", "Clockwork Garden                "}),
                         [](const ::testing::TestParamInfo<DemoCase>& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name;
                         });

}  // namespace
