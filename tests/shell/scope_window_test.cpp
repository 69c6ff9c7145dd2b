// SPDX-License-Identifier: GPL-2.0-or-later
// The scope window of the real tracker under Xvfb (a screen wide enough for both windows side
// by side): Pause and /O1 open it, the configuration file keeps whether it was open, an old
// eighteen-value file still reads, its keys drive the tracker as the main window's do, its
// close button closes only it, and the registers it shows are those of a frame the sound
// path played, the one playing at that moment rather than one rendered ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/datafile.h"
#include "console/scope_window.h"
#include "data/builtin_archive.h"
#include "editor/scope_screen.h"
#include "packed_c64.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "support/process.h"
#include "support/tracker_window.h"
#include "support/x_close_request.h"

namespace {

constexpr const char* kScopeWindowName = "^Tessera Stereo scopes$";
const std::string kSong = std::string(TESSDUO_SOURCE_DIR) + "/examples/night_ferry.sng";
constexpr int kStatusRow = 26;
constexpr int kStatusColumn = 10;
constexpr int kPlayerFramesPerSecond = 50;
constexpr Rgb kLightRedRgb{255, 85, 85};   // the processor-time panel's warning colour

class ScopeWindow : public TrackerWindow {
protected:
    // The scope window's id, waiting for it up to the tool time; empty when there is none.
    std::string findScopes(bool wait) {
        std::vector<std::string> command = {kXdotool, "search", "--all"};
        if (wait) command.push_back("--sync");
        for (const std::string& a : {std::string("--pid"), std::to_string(pid), std::string("--name"),
                                     std::string(kScopeWindowName)})
            command.push_back(a);
        const CommandResult found = runCommand(command, wait ? kToolSeconds : 10);
        std::string id;
        if (found.status == 0) std::istringstream(found.output) >> id;
        return id;
    }

    // Until the scope window has gone, for a few seconds.
    bool scopesGone() {
        for (int i = 0; i < 50; ++i) {
            if (findScopes(false).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool scopeShot(const std::string& id, Image* image) {
        return ::screenshot(id, root, kToolSeconds, image) && image->width == kScopePictureWidth &&
               image->height == kScopePictureHeight;
    }

    // The title bar of the scope window as drawn.
    std::string scopeTitleDifference(const Image& image) const {
        return compareCells(image, 1, font,
                            {{1, kScopeTitleRow, "CHIP 1 (LEFT)", kWhiteRgb, kBlueRgb},
                             {kScopeChipColumns + 1, kScopeTitleRow, "CHIP 2 (RIGHT)", kWhiteRgb, kBlueRgb},
                             {kRegisterColumn, kScopeTitleRow, "REGISTERS", kWhiteRgb, kBlueRgb}});
    }

    void focus(const std::string& id) {
        ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", id}, kToolSeconds).status, 0);
    }

    std::string waitForStatus(const char* status) {
        return waitForScreen([&](const Image& image) {
            return compareText(image, kStatusColumn, kStatusRow, status, kWhiteRgb, kBlackRgb);
        });
    }

    void endTracker() {
        kill(pid, SIGTERM);
        EXPECT_EQ(finish(), 0);
    }

    // The character a cell of the scope picture shows in the colour, among the candidates;
    // 0 when none matches.
    char readCell(const Image& image, int column, int row, Rgb colour, const std::string& candidates) const {
        for (char c : candidates) {
            bool same = true;
            for (int k = 0; k < kGlyphHeight && same; ++k) {
                for (int b = 0; b < kGlyphWidth && same; ++b) {
                    const bool set = font[size_t(static_cast<unsigned char>(c)) * kGlyphHeight + k] & (0x80 >> b);
                    same = (image.pixel(column * kGlyphWidth + b, row * kGlyphHeight + k) == colour) == set;
                }
            }
            if (same) return c;
        }
        return 0;
    }

    std::string readText(const Image& image, int column, int row, int count, Rgb colour,
                         const std::string& candidates) const {
        std::string text;
        for (int i = 0; i < count; ++i) text += readCell(image, column + i, row, colour, candidates);
        return text;
    }
};

TEST_F(ScopeWindow, PauseOpensAndClosesItAndARestartKeepsTheState) {
    // An old file of eighteen values: read as before, the scopes closed.
    writeConfig("200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0");
    startWindow({kSong});
    EXPECT_TRUE(findScopes(false).empty());
    press("Pause");
    std::string scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    Image image;
    ASSERT_TRUE(scopeShot(scopes, &image));
    EXPECT_EQ(scopeTitleDifference(image), "");
    endTracker();
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1 3500 1");

    // Open again at the next start; Pause in the scope window itself closes it.
    startWindow({kSong});
    scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    focus(scopes);
    press("Pause");
    EXPECT_TRUE(scopesGone());
    EXPECT_TRUE(running());
    endTracker();
    EXPECT_EQ(readConfig(), std::string(kDefaultConfigBytes));
}

// The picture as a screenshot of the window shows it at (left, top) and the scale; parts
// the window does not show are black.
Image pictureIn(const Image& image, int left, int top, int scale) {
    Image picture;
    picture.width = kScopePictureWidth * scale;
    picture.height = kScopePictureHeight * scale;
    picture.rgb.assign(size_t(picture.width) * picture.height * 3, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            if (x + left < 0 || y + top < 0 || x + left >= image.width || y + top >= image.height) continue;
            const Rgb p = image.pixel(x + left, y + top);
            uint8_t* out = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            out[0] = p.r, out[1] = p.g, out[2] = p.b;
        }
    return picture;
}

TEST_F(ScopeWindow, ResizedItKeepsThePictureWholeAndCentred) {
    constexpr Rgb kYellowRgb{255, 255, 85};
    startWindow({"/O1", kSong});
    const std::string scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    ASSERT_EQ(runCommand({kXdotool, "windowmove", "--sync", scopes, "0", "0"}, kToolSeconds).status, 0);
    // (The screen is too low for a scale of 2.) Smaller than the picture, the window shows
    // its middle, as the main window does.
    for (const auto& [width, height] : {std::pair{1700, 500}, std::pair{830, 790}, std::pair{600, 300}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        ASSERT_EQ(runCommand({kXdotool, "windowsize", "--sync", scopes, std::to_string(width), std::to_string(height)},
                             kToolSeconds)
                      .status,
                  0);
        const int left = (width - kScopePictureWidth) / 2;
        const int top = (height - kScopePictureHeight) / 2;
        std::string difference = "no screenshot";
        for (int attempt = 0; attempt < 50 && !difference.empty(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Image image;
            if (!::screenshot(scopes, root, kToolSeconds, &image) || image.width != width || image.height != height)
                continue;
            if (left > 0 && !(image.pixel(left - 1, height / 2) == kBlackRgb)) {
                difference = "no black border";
                continue;
            }
            difference = compareCells(pictureIn(image, left, top, 1), 1, font,
                                      {{kRegisterColumn, kRegisterFirstRow + 8, "08", kYellowRgb, kBlackRgb},
                                       {kRegisterColumn, kRegisterFirstRow + 9, "09", kYellowRgb, kBlackRgb}});
            if (difference.empty() && top >= 0)
                difference = compareCells(pictureIn(image, left, top, 1), 1, font,
                                          {{kRegisterColumn, kScopeTitleRow, "REGISTERS", kWhiteRgb, kBlueRgb}});
        }
        EXPECT_EQ(difference, "");
    }
    endTracker();
}

TEST_F(ScopeWindow, TheOptionOpensItAndItsCloseButtonClosesOnlyTheScopes) {
    startWindow({"/O1", kSong});
    const std::string scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    ASSERT_TRUE(sendCloseRequest(scopes));
    EXPECT_TRUE(scopesGone());
    EXPECT_TRUE(running());
    // The tracker goes on taking keys.
    focus(window);
    press("F1");
    EXPECT_EQ(waitForStatus("PLAYING"), "");
    endTracker();
    EXPECT_EQ(readConfig(), std::string(kDefaultConfigBytes));

    // /O0 keeps it closed whatever the file says.
    writeConfig("200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1");
    startWindow({"/O0", kSong});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(findScopes(false).empty());
    endTracker();
}

TEST_F(ScopeWindow, ItsKeysDriveTheTrackerAndTheMainWindowsCloseButtonEndsIt) {
    startWindow({"/O1", kSong});
    const std::string scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    focus(scopes);
    press("F1");
    EXPECT_EQ(waitForStatus("PLAYING"), "");
    press("F4");
    EXPECT_EQ(waitForStatus("STOPPED"), "");
    // With a second window open the desktop's close button on the main window still ends
    // the tracker.
    ASSERT_TRUE(sendCloseRequest(window));
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1 3500 1");
}

// Every frame of the song's subtune 0 as the tracker's player makes it from a play start,
// keyed by the play time each frame shows.
std::map<std::string, std::set<std::string>> songFrames(int seconds) {
    std::map<std::string, std::set<std::string>> frames;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(readFileBytes(kSong.c_str(), maxSongFileBytes(kChannels), bytes), 1);
    addClearListener(playerClearListener);
    clearChannelStates();
    LoadNote note = LoadNote::None;
    EXPECT_EQ(loadSongNoting(bytes.data(), bytes.size(), note), 1);
    startPlay(kRequestPlayFromStart, 0, 0);
    for (int f = 0; f < seconds * kPlayerFramesPerSecond; ++f) {
        playFrame();
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d.%02d", timeMinutes, timeSeconds, timeFrames);
        std::string registers;
        for (const SidImage& image : sidImages)
            for (uint8_t value : image.reg) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", value);
                registers += hex;
            }
        frames[time].insert(registers);
    }
    return frames;
}

TEST_F(ScopeWindow, RegistersShownAreTheFramePlayingNotOneRenderedAhead) {
    const auto frames = songFrames(40);
    // The longest buffer there is (16384 frames, 371 ms): a frame rendered ahead would show
    // well before its time.
    startWindow({"/O1", "/B2000", kSong});
    const std::string scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    focus(window);
    const auto pressed = std::chrono::steady_clock::now();
    press("F1");
    std::set<std::string> seen;
    const std::string hex = "0123456789ABCDEF";
    for (int shot = 0; shot < 12; ++shot) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double before = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        Image image;
        ASSERT_TRUE(scopeShot(scopes, &image));
        const std::string time = readText(image, kRegisterColumn + 2, kPlayTimeRow, 8, kWhiteRgb, "0123456789:.");
        const char state = readCell(image, kRegisterColumn, kPlayTimeRow, kWhiteRgb, "PS");
        std::string registers;
        for (int c = 0; c < kSidChipCount; ++c)
            for (int reg = 0; reg < kSidRegisterCount; ++reg)
                registers += readText(image, kRegisterChipColumn[c], kRegisterFirstRow + reg, 2, kWhiteRgb, hex);
        SCOPED_TRACE("shot " + std::to_string(shot) + " at " + std::to_string(before) + " s: " + time);
        ASSERT_EQ(registers.size(), size_t(kSidChipCount * kSidRegisterCount * 2));
        if (state != 'P') continue;   // the play start not heard yet
        ASSERT_EQ(time.size(), 8u);
        const auto frame = frames.find(time);
        ASSERT_NE(frame, frames.end());
        // The registers shown are one of the frames the player made at that play time.
        EXPECT_EQ(frame->second.count(registers), 1u) << registers;
        // And not ahead of the moment: the play time shown has not passed the time since F1
        // (the key reaches the tracker after it went down).
        const int shownFrames = std::stoi(time.substr(0, 2)) * 60 * kPlayerFramesPerSecond +
                                std::stoi(time.substr(3, 2)) * kPlayerFramesPerSecond + std::stoi(time.substr(6, 2));
        EXPECT_LE(double(shownFrames) / kPlayerFramesPerSecond, before + 0.05);
        seen.insert(time);
    }
    // The view moved on with the song.
    EXPECT_GE(seen.size(), 8u);
    endTracker();
}

// The processor-time panel: the first line gives the play call of the frame heard, its
// cycles those play_cost measures for that frame of the packed song, past a limit of one
// cycle in the warning colour.
TEST_F(ScopeWindow, TheProcessorTimePanelGivesTheCallOfTheFrameHeardPastTheLimit) {
    ASSERT_TRUE(openArchive(builtinArchive, builtinArchiveSize));
    ASSERT_EQ(loadSong(kSong), 1);
    const std::vector<uint64_t> calls = measuredPlayCalls(0, 60 * kPlayerFramesPerSecond);
    ASSERT_FALSE(calls.empty());
    startWindow({"/O1", "/L1", kSong});
    const std::string scopes = findScopes(true);
    ASSERT_FALSE(scopes.empty());
    focus(window);
    press("F1");
    // "Play call  NNNNN cycles  LLL.L PAL lines   subtune 00, frame N"
    constexpr int kCyclesColumn = 11, kFrameColumn = 61;
    const std::string digits = " 0123456789";
    int checked = 0;
    for (int shot = 0; shot < 15; ++shot) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Image image;
        ASSERT_TRUE(scopeShot(scopes, &image));
        const int row = kProcessorPanelRow + 1;
        const std::string cycles = readText(image, kCyclesColumn, row, 5, kLightRedRgb, digits);
        const std::string frame = readText(image, kFrameColumn, row, 6, kLightRedRgb, digits);
        SCOPED_TRACE("shot " + std::to_string(shot) + ": cycles '" + cycles + "' frame '" + frame + "'");
        EXPECT_EQ(readText(image, kCyclesColumn, row + 2, 5, kGreyRgb, digits), "    1") << "the limit";
        if (cycles.find_first_not_of(' ') == std::string::npos || cycles.find('\0') != std::string::npos)
            continue;   // not measured yet
        ASSERT_EQ(frame.find('\0'), std::string::npos);
        const size_t heard = size_t(std::stoul(frame));
        ASSERT_LT(heard, calls.size());
        EXPECT_EQ(std::stoull(cycles), calls[heard]);
        ++checked;
    }
    EXPECT_GE(checked, 8);
    endTracker();
    EXPECT_EQ(readConfig(), "200 44100 0 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 1 1 1");
}

}  // namespace
