// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker in a real X window on an X server of the test's own, with an audio driver
// that starts but cannot open a device (ALSA on a machine without a sound card): the sound
// failure screen shows, a key ends the program with status 0, and no configuration file is
// written.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/text_screen.h"
#include "support/archive_font.h"
#include "support/process.h"
#include "support/screen_cells.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "support/x_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWaitSeconds = 30;

// 1280 x 1024 fits the 816 x 448 picture once, so the window shows it unscaled.
constexpr int kWidth = 816;
constexpr int kHeight = 448;

// What the screen should be: the two lines in white, everything else black. One byte per
// pixel, 1 for white.
std::vector<uint8_t> expectedPicture(const std::vector<uint8_t>& font) {
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight, 0);
    const std::pair<int, const char*> lines[] = {{11, "Sound init failed."},
                                                 {12, "Check that soundcard drivers are installed."}};
    for (const auto& [row, text] : lines) {
        const int column = (80 - static_cast<int>(std::strlen(text))) / 2;
        for (int i = 0; text[i]; ++i) {
            for (int k = 0; k < kGlyphHeight; ++k) {
                const uint8_t bits = font[static_cast<uint8_t>(text[i]) * kGlyphHeight + k];
                for (int b = 0; b < kGlyphWidth; ++b) {
                    const int x = (column + i) * kGlyphWidth + b;
                    const int y = row * kGlyphHeight + k;
                    picture[static_cast<size_t>(y) * kWidth + x] = (bits & (0x80 >> b)) ? 1 : 0;
                }
            }
        }
    }
    return picture;
}

// The window's picture as one byte per pixel (1 white, 0 black, 2 anything else), or empty.
std::vector<uint8_t> shownPicture(const std::string& window, const fs::path& folder) {
    Image image;
    if (!screenshot(window, folder, kWaitSeconds, &image)) return {};
    if (image.width != kWidth || image.height != kHeight) return {};
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight);
    for (size_t p = 0; p < picture.size(); ++p) {
        const Rgb c = image.pixel(static_cast<int>(p % kWidth), static_cast<int>(p / kWidth));
        picture[p] = c == kWhiteRgb ? 1 : c == kBlackRgb ? 0 : 2;
    }
    return picture;
}

// Whether ALSA starts here but has no device to open, as on a machine without a sound card.
bool alsaStartsButCannotOpen() {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 8192;
    want.callback = [](void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); };
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id != 0) SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return id == 0;
}

class SoundStartupWindow : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path.empty());
        root_ = temp_.path;
        fs::create_directories(root_ / "config");
        startServer();
    }
    void TearDown() override {
        if (tracker_ > 0) {
            kill(tracker_, SIGKILL);
            waitpid(tracker_, nullptr, 0);
        }
        stopXServer(&server_, kWaitSeconds);
    }

    void startServer() {
        ASSERT_EQ(startXServer("1280x1024x24", &server_), 1) << "Xvfb did not start";
        display_ = server_.display;
        setenv("DISPLAY", display_.c_str(), 1);
    }

    TempDir temp_{"tessduo-sound"};
    fs::path root_;   // temp_, removed after TearDown
    std::string display_;
    XServer server_;
    pid_t tracker_ = -1;
};

TEST_F(SoundStartupWindow, FailureScreenThenKeyEndsWithoutWritingTheConfiguration) {
    if (!alsaStartsButCannotOpen()) GTEST_SKIP() << "ALSA opens a device on this machine";
    const std::vector<uint8_t> font = archiveFont();
    ASSERT_FALSE(font.empty());

    const int log = open((root_ / "tracker.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    tracker_ = startProcess({std::string(TESSDUO_BINARY_DIR) + "/tessduo"},
                            environmentWith({{"DISPLAY", display_},
                                             {"SDL_VIDEODRIVER", "x11"},
                                             {"SDL_AUDIODRIVER", "alsa"},
                                             {"XDG_CONFIG_HOME", (root_ / "config").string()},
                                             {"XDG_STATE_HOME", (root_ / "state").string()},
                                             {"HOME", root_.string()}}),
                            root_.string(), log);
    close(log);
    ASSERT_GT(tracker_, 0);

    // Found on the X server by its process: SDL really used the x11 driver.
    std::string found;
    const std::string window = trackerWindowOf(tracker_, kWaitSeconds, &found);
    ASSERT_FALSE(window.empty()) << found;

    // The window may show before the screen is flushed into it.
    const std::vector<uint8_t> expected = expectedPicture(font);
    std::vector<uint8_t> shown;
    const auto end = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (Clock::now() < end) {
        shown = shownPicture(window, root_);
        if (shown == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(shown.size(), expected.size()) << "no screenshot of the window";
    for (size_t p = 0; p < expected.size(); ++p)
        ASSERT_EQ(shown[p], expected[p]) << "pixel (" << p % kWidth << ", " << p / kWidth << ")";

    // Still waiting for its key.
    int status = 0;
    EXPECT_EQ(waitpid(tracker_, &status, WNOHANG), 0);
    // Through XTEST, held until the program has ended: after an import, keys sent to the
    // window itself (XSendEvent) no longer reach it, and a press released before the program
    // polls again is not seen.
    ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", window}, kWaitSeconds).status, 0);
    ASSERT_EQ(runCommand({kXdotool, "keydown", "space"}, kWaitSeconds).status, 0);
    EXPECT_EQ(waitForExit(tracker_, kWaitSeconds), 0);
    tracker_ = -1;
    runCommand({kXdotool, "keyup", "space"}, kWaitSeconds);

    EXPECT_FALSE(fs::exists(root_ / "config" / "tessduo")) << "a configuration was written";
    EXPECT_FALSE(fs::exists(root_ / ".config"));
}

}  // namespace
