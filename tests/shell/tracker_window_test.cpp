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

#include "console/datafile.h"
#include "console/text_screen.h"
#include "console/video.h"
#include "data/builtin_archive.h"
#include "song/song.h"
#include "song/song_file.h"
#include "tracker_fixture.h"

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kImport = "/usr/bin/import";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kWindowName = "^Tessera Stereo$";
constexpr int kToolSeconds = 60;
constexpr uint8_t kWhite = 255;   // palette entry 15 at full brightness
constexpr uint8_t kBlack = 0;

struct Rgb {
    uint8_t r, g, b;
};
// Palette entries at full brightness: 6-bit 63, 42 and 21 become 255, 170 and 85.
constexpr Rgb kWhiteRgb{kWhite, kWhite, kWhite};
constexpr Rgb kGreyRgb{170, 170, 170};
constexpr Rgb kLightGreenRgb{85, 255, 85};
constexpr Rgb kBlackRgb{kBlack, kBlack, kBlack};
constexpr Rgb kBlueRgb{0, 0, 170};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A binary PPM as /usr/bin/convert writes it.
bool readPpm(const std::filesystem::path& path, Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image->width >> image->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || image->width <= 0 || image->height <= 0) return false;
    in.get();
    image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
    in.read(reinterpret_cast<char*>(image->rgb.data()), static_cast<std::streamsize>(image->rgb.size()));
    return static_cast<size_t>(in.gcount()) == image->rgb.size();
}

std::vector<uint8_t> archiveFont() {
    std::vector<uint8_t> font(kFontBytes);
    openArchive(builtinArchive, builtinArchiveSize);
    const int handle = openEntry("chargen.bin");
    if (handle < 0) return {};
    const int read = readEntry(handle, font.data(), kFontBytes);
    closeEntry(handle);
    return read == kFontBytes ? font : std::vector<uint8_t>{};
}

struct TextCheck {
    int column;
    int row;
    const char* text;
    Rgb foreground = kWhiteRgb;
    Rgb background = kBlackRgb;
};

// Compares every screen pixel of the cells of each text (and of blank cells, as spaces)
// with the font: set glyph pixels in the text's colour, clear ones in its background colour.
// Returns the first difference, or an empty string when everything matches.
std::string compareCells(const Image& image, int scale, const std::vector<uint8_t>& font,
                         const std::vector<TextCheck>& texts) {
    for (const TextCheck& check : texts) {
        for (int i = 0; check.text[i]; ++i) {
            const int column = check.column + i;
            const uint8_t glyph = static_cast<uint8_t>(check.text[i]);
            for (int k = 0; k < kGlyphHeight; ++k) {
                const uint8_t bits = font[glyph * kGlyphHeight + k];
                for (int b = 0; b < kGlyphWidth; ++b) {
                    const bool set = bits & (0x80 >> b);
                    const Rgb want = set ? check.foreground : check.background;
                    for (int sy = 0; sy < scale; ++sy) {
                        for (int sx = 0; sx < scale; ++sx) {
                            const int x = (column * kGlyphWidth + b) * scale + sx;
                            const int y = (check.row * kGlyphHeight + k) * scale + sy;
                            const uint8_t* p = image.pixel(x, y);
                            if (p[0] != want.r || p[1] != want.g || p[2] != want.b) {
                                std::ostringstream what;
                                what << "'" << check.text[i] << "' at column " << column << " row "
                                     << check.row << ": pixel (" << x << ", " << y << ") is "
                                     << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
                                     << ", want " << int(want.r) << "," << int(want.g) << ","
                                     << int(want.b);
                                return what.str();
                            }
                        }
                    }
                }
            }
        }
    }
    return "";
}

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
        const CommandResult found = runCommand(
            {kXdotool, "search", "--sync", "--pid", std::to_string(pid), "--name", kWindowName},
            kStartSeconds);
        EXPECT_EQ(found.status, 0) << found.output;
        std::istringstream lines(found.output);
        std::string id;
        lines >> id;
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

    bool screenshot(const std::string& window, Image* image) {
        const std::string png = (root / "shot.png").string();
        const std::string ppm = (root / "shot.ppm").string();
        if (runCommand({kImport, "-window", window, png}, kToolSeconds).status != 0) return false;
        if (runCommand({kConvert, png, "-depth", "8", ppm}, kToolSeconds).status != 0) return false;
        return readPpm(ppm, image);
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
            if (screenshot(window, image)) {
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
