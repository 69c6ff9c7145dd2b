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
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "console/text_screen.h"
#include "console/video.h"
#include "song/byte_stream.h"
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
     "200 22050 0 0 0 1 1 4096 252 0 2 4 3 54528 1 3849 54272 0 0 3500 1"},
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
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 4096 252 0 1 4 3 54528 2 3840 54272 0 0 3500 1");
}

// A row of the screen that shows only `text`, centred on the first 80 columns.
std::string centredRow(const std::string& text) {
    std::string row(kScreenColumns, ' ');
    row.replace(size_t((80 - int(text.size())) / 2), text.size(), text);
    return row;
}

struct ArgumentCase {
    const char* label;
    std::string argument;                 // the song argument as typed
    std::string message;                  // row 27 on the first screen
    std::vector<TextCheck> songChecks;    // what the screen shows of the song after
    bool failure;                         // also on standard error
};

// A song argument the tracker cannot load, or loads with something to tell, says so on row 27
// of the first screen until a key; a failure also goes to standard error. The song is then
// the cleared one, the part of a file cut short, or a three-channel song converted to six.
TEST_F(TrackerWindow, ASongArgumentThatCannotLoadWholeSaysSoOnTheFirstScreen) {
    const std::filesystem::path work = root / "work";
    saveDistinctSong(work / "whole.sng", "WHOLE SONG", 0x2A);
    {
        std::ifstream in(work / "whole.sng", std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::ofstream(work / "cut.sng", std::ios::binary) << bytes.substr(0, bytes.size() - 300);
    }
    // The song library's writer with three orderlists per subtune, as chanconv 6 3 writes.
    {
        SongLayout layout = layoutToSave();
        layout.channels = layout.copiedChannels = 3;
        ByteWriter out;
        encodeSong(out, layout);
        std::ofstream(work / "mono.sng", std::ios::binary)
            .write(reinterpret_cast<const char*>(out.bytes.data()), std::streamsize(out.bytes.size()));
    }
    clearSong(kClearAll);
    std::ofstream(work / "notes.txt") << "not a song at all\n";
    std::filesystem::create_directory(work / "folder");
    const std::string gone = (work / "gone.sng").string();

    const TextCheck clearedName{66, 24, "                                ", kLightGreenRgb};
    const TextCheck loadedName{66, 24, "WHOLE SONG                      ", kLightGreenRgb};
    const ArgumentCase cases[] = {
        {"missing", "missing.sng", "Load failed: missing.sng: No such file or directory", {clearedName}, true},
        {"missing absolute path", gone, "Load failed: " + gone + ": No such file or directory", {clearedName}, true},
        {"not a song", "notes.txt", "Load failed: notes.txt: not a song file", {clearedName}, true},
        {"a folder", "folder", "Load failed: folder: Is a directory", {clearedName}, true},
        {"cut short", "cut.sng", "Loaded cut.sng: the file ends early; the rest is empty",
         {loadedName, {0, 2, "CH1 PATT2A"}}, false},
        {"three channels", "mono.sng", "Loaded mono.sng: a three-channel song, converted to six channels",
         {loadedName, {0, 2, "CH1 PATT2A"}, {0, 15, "01C-40345A", kGreyRgb}}, false},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_LE(c.message.size(), 80u) << "a name that fits the row";
        captureOutput = true;
        start({"/S2", c.argument}, "x11");
        const std::string window = findWindow();
        ASSERT_FALSE(window.empty());
        const std::string row = centredRow(c.message);
        std::vector<TextCheck> checks = c.songChecks;
        checks.push_back({0, 27, row.c_str()});
        checks.push_back({81, 0, "Speed:2X", kWhiteRgb, kBlueRgb});   // the options still apply
        Image image;
        EXPECT_EQ(waitForTexts(window, expectedScale(), checks, &image), "");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(finish(), 0);
        const std::string output = this->output();
        const std::string line = "tessduo: " + c.message + "\n";
        EXPECT_EQ(output.find(line) != std::string::npos, c.failure) << output;
        EXPECT_EQ(output.find("Load"), c.failure ? output.find(line) + 9 : std::string::npos) << output;
    }
}

// The line stays until a key, which ends it and does nothing else; then the row shows the
// status items again.
TEST_F(TrackerWindow, TheFirstKeyEndsTheLine) {
    start({"missing.sng"}, "x11");
    const std::string window = findWindow();
    ASSERT_FALSE(window.empty());
    const std::string row = centredRow("Load failed: missing.sng: No such file or directory");
    Image image;
    const int scale = expectedScale();
    ASSERT_EQ(waitForTexts(window, scale, {{0, 27, row.c_str()}}, &image), "");
    ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", window}, kToolSeconds).status, 0);
    ASSERT_EQ(runCommand({kXdotool, "keydown", "space"}, kToolSeconds).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(runCommand({kXdotool, "keyup", "space"}, kToolSeconds).status, 0);
    // Space in the pattern editor would switch to EDITMODE: the key that ended the line did not.
    EXPECT_EQ(waitForTexts(window, scale, {{0, 27, "JAM MODE", kLightGreenRgb}}, &image), "");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
}

}  // namespace
