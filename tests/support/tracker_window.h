// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker in an X window (run under xvfb-run), driven through XTEST as a person
// would: keys held over a few frame ticks, screenshots compared cell by cell with the font.
// Inline, so that only the window tests link the console and the resources.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/text_screen.h"
#include "console/video.h"
#include "support/archive_font.h"
#include "support/screen_cells.h"
#include "support/tracker_run.h"
#include "support/x_window.h"

class TrackerWindow : public TrackerRun {
protected:
    static constexpr int kToolSeconds = 60;
    static constexpr int kScreenSeconds = 60;

    // Starts the tracker with the options and waits for its focused window.
    void startWindow(const std::vector<std::string>& options = {},
                     const std::string& audioDriver = "dummy") {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
        font = archiveFont();
        ASSERT_FALSE(font.empty());
        start(options, "x11", audioDriver);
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
    // the key down (a key released within the tick it went down in is not reported). key is
    // an xdotool key name, with modifiers as "shift+Tab".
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
