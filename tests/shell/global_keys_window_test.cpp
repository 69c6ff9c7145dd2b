// SPDX-License-Identifier: GPL-2.0-or-later
// The global keys in the real tracker in an X window (run under xvfb-run): the function keys
// and Tab move the edit mode, whose cursor shows in the screenshots; "+" and keypad "*"
// change the instrument and octave numbers on screen; Escape then "n" keeps the tracker
// running, Escape then "y" ends it and the configuration file is written.
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "console/datafile.h"
#include "console/text_screen.h"
#include "console/video.h"
#include "data/builtin_archive.h"
#include "tracker_fixture.h"

namespace {

constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kImport = "/usr/bin/import";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kWindowName = "^Tessera Stereo$";
constexpr int kToolSeconds = 60;
constexpr int kScreenSeconds = 60;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
// Palette entries at full brightness: 6-bit 63, 42 and 21 become 255, 170 and 85.
constexpr Rgb kBlackRgb{0, 0, 0};
constexpr Rgb kWhiteRgb{255, 255, 255};
constexpr Rgb kBlueRgb{0, 0, 170};
constexpr Rgb kLightGreenRgb{85, 255, 85};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb pixel(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

bool readPpm(const std::filesystem::path& path, Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image->width >> image->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || image->width <= 0 || image->height <= 0) return false;
    in.get();
    image->rgb.resize(size_t(image->width) * image->height * 3);
    in.read(reinterpret_cast<char*>(image->rgb.data()), std::streamsize(image->rgb.size()));
    return size_t(in.gcount()) == image->rgb.size();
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

std::string describe(Rgb c) {
    std::ostringstream out;
    out << int(c.r) << "," << int(c.g) << "," << int(c.b);
    return out.str();
}

class GlobalKeysWindow : public TrackerRun {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
        TrackerRun::SetUp();
        font = archiveFont();
        ASSERT_FALSE(font.empty());
        start({}, "x11");
        const CommandResult found = runCommand(
            {kXdotool, "search", "--sync", "--pid", std::to_string(pid), "--name", kWindowName},
            kStartSeconds);
        ASSERT_EQ(found.status, 0) << found.output;
        std::istringstream(found.output) >> window;
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", window}, kToolSeconds).status, 0);
    }

    bool screenshot(Image* image) {
        const std::string png = (root / "shot.png").string();
        const std::string ppm = (root / "shot.ppm").string();
        if (runCommand({kImport, "-window", window, png}, kToolSeconds).status != 0) return false;
        if (runCommand({kConvert, png, "-depth", "8", ppm}, kToolSeconds).status != 0) return false;
        if (!readPpm(ppm, image)) return false;
        scale = image->width / kPictureWidth;
        return scale >= 1 && image->width == kPictureWidth * scale &&
               image->height == kPictureHeight * scale;
    }

    // The text's cells pixel by pixel: glyph pixels in the foreground colour, the others in
    // the background colour. Empty when they match, else the first difference.
    std::string compareText(const Image& image, int column, int row, const std::string& text,
                            Rgb foreground, Rgb background) const {
        for (size_t i = 0; i < text.size(); ++i) {
            const int glyph = static_cast<unsigned char>(text[i]);
            for (int k = 0; k < kGlyphHeight; ++k) {
                const uint8_t bits = font[glyph * kGlyphHeight + k];
                for (int b = 0; b < kGlyphWidth; ++b) {
                    const Rgb want = bits & (0x80 >> b) ? foreground : background;
                    const int x = ((column + int(i)) * kGlyphWidth + b) * scale;
                    const int y = (row * kGlyphHeight + k) * scale;
                    const Rgb got = image.pixel(x, y);
                    if (!(got == want))
                        return "'" + text.substr(i, 1) + "' at (" + std::to_string(column + int(i)) +
                               ", " + std::to_string(row) + "): " + describe(got) + ", want " +
                               describe(want);
                }
            }
        }
        return "";
    }

    // The colour of a pixel of the cell that its glyph leaves clear: the cell's background.
    Rgb cellBackground(const Image& image, int column, int row, char character) const {
        const int glyph = static_cast<unsigned char>(character);
        for (int k = 0; k < kGlyphHeight; ++k) {
            for (int b = 0; b < kGlyphWidth; ++b) {
                if (font[glyph * kGlyphHeight + k] & (0x80 >> b)) continue;
                return image.pixel((column * kGlyphWidth + b) * scale, (row * kGlyphHeight + k) * scale);
            }
        }
        return kWhiteRgb;
    }

    // Screenshots until check gives no difference or the time is up; the last difference.
    std::string waitForScreen(const std::function<std::string(const Image&)>& check) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
        std::string difference = "no screenshot";
        while (std::chrono::steady_clock::now() < deadline) {
            Image image;
            if (screenshot(&image)) {
                difference = check(image);
                if (difference.empty()) return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return difference;
    }

    // Through XTEST to the focused window, held over a few frame ticks so that a fetch sees
    // the key down (a key released within the tick it went down in is not reported).
    void press(const std::string& key) {
        ASSERT_EQ(runCommand({kXdotool, "keydown", key}, kToolSeconds).status, 0) << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(runCommand({kXdotool, "keyup", key}, kToolSeconds).status, 0) << key;
    }

    bool running() {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }

    std::vector<uint8_t> font;
    std::string window;
    int scale = 1;
};

struct ModeCursor {
    const char* name;
    int column, row;
    char character;   // what the cell shows in the default song
};

// Where each edit mode's cursor stands after start-up.
const ModeCursor kModeCursors[] = {
    {"pattern", 2, 14, '-'},
    {"orderlist", 70, 3, '0'},
    {"instrument", 82, 11, '0'},
    {"song name", 66, 24, ' '},
};

// The cursor cycles through blue, green and grey backgrounds; a cell without it has black.
std::string cursorIn(int mode, const std::function<Rgb(const ModeCursor&)>& background) {
    for (int m = 0; m < 4; ++m) {
        const Rgb got = background(kModeCursors[m]);
        const bool lit = !(got == kBlackRgb);
        if (lit != (m == mode))
            return std::string(kModeCursors[m].name) + " cell background " + describe(got) +
                   (m == mode ? ", want a cursor" : ", want black");
    }
    return "";
}

TEST_F(GlobalKeysWindow, ModesNumbersAndQuitPrompt) {
    auto modeIs = [&](int mode) {
        return [this, mode](const Image& image) {
            return cursorIn(mode, [&](const ModeCursor& c) {
                return cellBackground(image, c.column, c.row, c.character);
            });
        };
    };

    // First screenshot point: the start-up screen in the pattern editor.
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb);
                  if (d.empty()) d = compareText(image, 0, 26, "OCTAVE 2", kWhiteRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 66, 10, "INSTRUMENT NUM. 01", kWhiteRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 0, 27, "JAM MODE", kLightGreenRgb, kBlackRgb);
                  if (d.empty()) d = modeIs(0)(image);
                  return d;
              }),
              "");

    struct Step {
        const char* key;
        int mode;
    };
    const Step steps[] = {{"F6", 1}, {"F7", 2}, {"F8", 3}, {"F5", 0}, {"Tab", 1},
                          {"Tab", 2}, {"Tab", 3}, {"Tab", 0}, {"shift+Tab", 3}, {"F5", 0}};
    for (const Step& s : steps) {
        press(s.key);
        EXPECT_EQ(waitForScreen(modeIs(s.mode)), "") << "after " << s.key;
    }

    // Second screenshot point: "+" and keypad "*" in the pattern editor.
    press("plus");
    press("KP_Multiply");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareText(image, 66, 10, "INSTRUMENT NUM. 02", kWhiteRgb, kBlackRgb);
                  if (d.empty()) d = compareText(image, 0, 26, "OCTAVE 3", kWhiteRgb, kBlackRgb);
                  return d;
              }),
              "");

    press("Escape");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 31, 27, "Really Quit (y/n)?", kWhiteRgb, kBlackRgb);
              }),
              "");
    press("n");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 20, 27, std::string(40, ' '), kBlackRgb, kBlackRgb);
              }),
              "");
    EXPECT_TRUE(running());

    press("Escape");
    press("y");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), kDefaultConfigBytes);
}

}  // namespace
