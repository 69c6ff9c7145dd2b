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

#include "console/text_screen.h"
#include "console/video.h"
#include "support/archive_font.h"
#include "support/screen_cells.h"
#include "support/x_window.h"
#include "tracker_fixture.h"

namespace {

constexpr int kToolSeconds = 60;
constexpr int kScreenSeconds = 60;

class GlobalKeysWindow : public TrackerRun {
protected:
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
        TrackerRun::SetUp();
        font = archiveFont();
        ASSERT_FALSE(font.empty());
        start({}, "x11");
        std::string output;
        window = trackerWindowOf(pid, kStartSeconds, &output);
        ASSERT_FALSE(window.empty()) << output;
        ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", window}, kToolSeconds).status, 0);
    }

    bool screenshot(Image* image) {
        if (!::screenshot(window, root, kToolSeconds, image)) return false;
        scale = image->width / kPictureWidth;
        return scale >= 1 && image->width == kPictureWidth * scale &&
               image->height == kPictureHeight * scale;
    }

    // The text's cells at the screenshot's scale; empty when they match, else the first
    // difference.
    std::string compareText(const Image& image, int column, int row, const std::string& text,
                            Rgb foreground, Rgb background) const {
        return compareCells(image, scale, font, {{column, row, text.c_str(), foreground, background}});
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
