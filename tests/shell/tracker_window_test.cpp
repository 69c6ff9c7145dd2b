// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker in a real X window (run under xvfb-run): the usage screen of /? checked
// pixel by pixel in a screenshot and ended with a key press, and normal runs ended with
// SIGTERM that write the configuration file.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "console/text_screen.h"
#include "console/video.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/archive_font.h"
#include "support/screen_cells.h"
#include "support/x_window.h"
#include "support/tracker_run.h"

namespace {

constexpr int kToolSeconds = 60;

int setPixelsIn(const std::vector<uint8_t>& font, const char* text) {
    int count = 0;
    for (const char* c = text; *c; ++c) {
        for (int k = 0; k < kGlyphHeight; ++k) {
            count += __builtin_popcount(font[static_cast<uint8_t>(*c) * kGlyphHeight + k]);
        }
    }
    return count;
}

class TrackerWindow : public TrackerRun {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
        TrackerRun::SetUp();
    }

    // Waits for the tracker's window on the X display: with SDL_VIDEODRIVER=x11 SDL cannot
    // fall back to an offscreen driver, and a window found here proves it used X11.
    std::string findWindow() {
        std::string output;
        const std::string id = trackerWindowOf(pid, kStartSeconds, &output);
        EXPECT_FALSE(id.empty()) << output;
        return id;
    }

    // The largest whole scale of the picture that fits the display, at least 1.
    int expectedScale() {
        const CommandResult geometry = runCommand({kXdotool, "getdisplaygeometry"}, kToolSeconds);
        EXPECT_EQ(geometry.status, 0) << geometry.output;
        int width = 0, height = 0;
        std::istringstream(geometry.output) >> width >> height;
        return std::max(1, std::min(width / kPictureWidth, height / kPictureHeight));
    }

    // Takes screenshots until the texts show (the window opens before the usage screen is
    // flushed into it) or the time is up; returns the last difference found.
    std::string waitForTexts(const std::string& window, int scale, const std::vector<TextCheck>& texts,
                             Image* image) {
        const std::vector<uint8_t> font = archiveFont();
        if (font.empty()) return "font entry not readable";
        for (const TextCheck& check : texts) {
            if (check.text[0] != ' ' && setPixelsIn(font, check.text) == 0) return "font glyphs are blank";
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
        std::string difference = "no screenshot";
        while (std::chrono::steady_clock::now() < deadline) {
            if (screenshot(window, root, kToolSeconds, image)) {
                if (image->width != kPictureWidth * scale || image->height != kPictureHeight * scale) {
                    difference = "window is " + std::to_string(image->width) + " x " +
                                 std::to_string(image->height);
                } else {
                    difference = compareCells(*image, scale, font, texts);
                    if (difference.empty()) return "";
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return difference;
    }

    // Presses a key in the focused window and returns the exit status; the key is held until
    // the program has ended, since a press released before the program polls again is not
    // reported. Through XTEST: after an import, keys sent to the window with "key --window"
    // (XSendEvent) no longer reach the program.
    int pressKeyUntilExit(const std::string& window) {
        EXPECT_EQ(runCommand({kXdotool, "windowfocus", "--sync", window}, kToolSeconds).status, 0);
        EXPECT_EQ(runCommand({kXdotool, "keydown", "space"}, kToolSeconds).status, 0);
        const int status = finish();
        EXPECT_EQ(runCommand({kXdotool, "keyup", "space"}, kToolSeconds).status, 0);
        return status;
    }
};

const std::vector<TextCheck> kUsageChecks = {
    {0, 0, "Usage: TESSDUO [options]"},
    {0, 1, "                                                                                "},
    {0, 2, "Options:"},
    {0, 10, "/Sxx Set speed multiplier (2 for 2x tunes, 4 for 4x tunes etc.)"},
    {0, 15, "                              "},
    {0, 17, "/Dxx select 2nd hardsid ID"},
    {26, 17, "                                        "},
};

TEST_F(TrackerWindow, UsageScreenShowsAndEndsOnAKeyWithoutWritingTheConfiguration) {
    start({"/?"}, "x11");
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    const int scale = expectedScale();
    Image image;
    EXPECT_EQ(waitForTexts(window, scale, kUsageChecks, &image), "");
    EXPECT_EQ(pressKeyUntilExit(window), 0);
    EXPECT_FALSE(std::filesystem::exists(root / "config"));
}

TEST_F(TrackerWindow, UsageAfterOptionsLeavesTheConfigurationAlone) {
    writeConfig("100 22050");
    start({"/S4", "/K1", "/?", "/B50"}, "x11");
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    Image image;
    EXPECT_EQ(waitForTexts(window, expectedScale(), {kUsageChecks[0]}, &image), "");
    EXPECT_EQ(pressKeyUntilExit(window), 0);
    EXPECT_EQ(readConfig(), "100 22050");
}

struct WindowRunCase {
    const char* name;
    std::vector<std::string> options;
    const char* fileAfter;
};

void PrintTo(const WindowRunCase& c, std::ostream* os) { *os << c.name; }

const WindowRunCase kWindowRuns[] = {
    {"no options", {}, kDefaultConfigBytes},
    {"with options", {"/S3", "-k2", "/A0F09", "/R1", "/M22050", "/N"},
     "200 22050 0 0 0 1 1 4096 252 0 2 4 3 54528 1 3849 54272 0"},
};

class TrackerWindowRun : public TrackerWindow, public ::testing::WithParamInterface<WindowRunCase> {};

TEST_P(TrackerWindowRun, EndsOnSigtermAndWritesTheConfiguration) {
    const WindowRunCase& c = GetParam();
    start(c.options, "x11");
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), c.fileAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrackerWindowRun, ::testing::ValuesIn(kWindowRuns));

// A song saved by the song library, with a name and a pattern of its own, that channel 1's
// orderlist starts with.
void saveDistinctSong(const std::filesystem::path& path, const char* name, uint8_t pattern) {
    clearSong(kClearAll);
    std::snprintf(song.name, sizeof song.name, "%s", name);
    song.orderlists[0][0].bytes[0] = pattern;
    song.patterns[pattern].rows[1] = {48, 3 << kInfoInstrumentShift | 4, 0x5A};   // C-4, 3, 4, 5A
    recountSong();
    std::string file = path.string();
    ASSERT_EQ(saveSong(file), 1);
}

// tessduo FILE starts with that song in memory: loaded after the start-up clear (a load
// before it would leave the cleared song on screen) and shown by the first full screen. The
// paths are absolute, so they begin with "/" like options; the last one wins, and the options
// around them still apply.
TEST_F(TrackerWindow, SongNamedOnTheCommandLineIsLoadedAtStartUp) {
    const std::filesystem::path first = root / "work" / "first.sng";
    const std::filesystem::path tune = root / "work" / "tune.sng";
    saveDistinctSong(first, "FIRST SONG", 0x11);
    saveDistinctSong(tune, "ARGUMENT SONG", 0x2A);
    clearSong(kClearAll);

    start({first.string(), "/S3", tune.string(), "/K1"}, "x11");
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    Image image;
    const std::vector<TextCheck> loaded = {
        {66, 24, "ARGUMENT SONG                   ", kLightGreenRgb},   // the song name field
        {0, 2, "CH1 PATT2A"},                     // channel 1 shows the orderlist's first pattern
        {11, 2, "CH2 PATT01"},
        {0, 15, "01C-40345A", kGreyRgb},          // its row 1, under the edit row 0
        {81, 0, "Speed:3X", kWhiteRgb, kBlueRgb},   // the title bar
    };
    EXPECT_EQ(waitForTexts(window, expectedScale(), loaded, &image), "");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 4096 252 0 1 4 3 54528 2 3840 54272 0");
}

}  // namespace
