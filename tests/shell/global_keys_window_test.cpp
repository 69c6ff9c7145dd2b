// SPDX-License-Identifier: GPL-2.0-or-later
// The global keys in the real tracker in an X window (run under xvfb-run): the function keys
// and Tab move the edit mode, whose cursor shows in the screenshots; "+" and keypad "*"
// change the instrument and octave numbers on screen; Escape then "n" keeps the tracker
// running, Escape then "y" ends it and the configuration file is written.
#include <functional>
#include <string>

#include "support/tracker_window.h"

namespace {

class GlobalKeysWindow : public TrackerWindow {
protected:
    void SetUp() override {
        TrackerRun::SetUp();
        startWindow();
    }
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
