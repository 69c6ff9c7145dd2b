// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor window of the real libhardsid.so, loaded with dlopen in this test under
// xvfb-run and driven through XTEST as a musician would: the chip count choice, the "update "
// check box, the mute line texts and the "outfile" save dialog with the "to outfile" check
// box, and a resize. The library is loaded once for the whole suite, so the tests run in
// their order and each leaves the window as it found it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hardsid_library.h"
#include "monitor_layout_probe.h"
#include "support/process.h"
#include "support/temp_folder.h"
#include "support/x_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kToolSeconds = 60;
constexpr int kWaitSteps = 300;   // of 100 ms
constexpr const char* kMonitorName = "^Fauxchip v0\\.2";
constexpr const char* kSaveDialogName = "^Save the writes to$";

struct Area {
    int x, y, width, height;
};

Area area(const Rect& rect) { return {rect.x, rect.y, rect.w, rect.h}; }

// The inside of grid cell (column, row).
Area cell(const MonitorLayout& layout, int column, int row) {
    const int frameX = (layout.grid.w - kGridColumns * layout.columnWidth) / 2;
    const int frameY = (layout.grid.h - kGridRows * layout.rowHeight) / 2;
    return {layout.grid.x + frameX + column * layout.columnWidth, layout.grid.y + frameY + row * layout.rowHeight,
            layout.columnWidth, layout.rowHeight};
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string firstWindow(const std::string& name) {
    const CommandResult found = runCommand({kXdotool, "search", "--sync", "--name", name}, kToolSeconds);
    std::string id;
    std::istringstream(found.output) >> id;
    return id;
}

bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < kWaitSteps; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

class MonitorWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempDir("tessduo-monitor");
        // The save dialog keeps a list of recent files in the home folder.
        setenv("HOME", folder->path.c_str(), 1);
        // The save dialog opens in the working folder, its name field holding that folder.
        workingFolder = new WorkingFolder(folder->path);
        unsetenv("HARDSID_MONITOR_LOG");
        library = new HardsidLibrary;
        if (!library->open(hardsidLibraryPath())) return;
        monitor = firstWindow(kMonitorName);
        if (monitor.empty()) return;
        // Window coordinates of the widgets, worked out in this display's fonts.
        layout = probedMonitorLayout();
        chipChoice = area(layout.chips);
        outfileButton = area(layout.outfile);
        updateBox = area(layout.update);
        toOutfileBox = area(layout.toOutfile);
        writeLabel = area(layout.write);
        gridArea = area(layout.grid);
        muteLabel = area(layout.mute);
        // Alone on a desktop without a window manager: put it where the coordinates are its own.
        runCommand({kXdotool, "windowmove", "--sync", monitor, "0", "0"}, kToolSeconds);
    }
    static void TearDownTestSuite() {
        delete library;
        delete workingFolder;
        delete folder;
    }
    void SetUp() override {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "run this under xvfb-run";
        ASSERT_NE(library->handle, nullptr);
        ASSERT_FALSE(monitor.empty()) << "no monitor window";
        ASSERT_GT(layout.width, 0) << "the layout probe failed";
        ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", monitor}, kToolSeconds).status, 0);
    }

    // The pixels of an area of the window, or empty when no screenshot could be taken.
    static std::vector<uint8_t> pixels(const Area& area) {
        Image image;
        if (!screenshot(monitor, folder->path, kToolSeconds, &image)) return {};
        std::vector<uint8_t> bytes;
        for (int y = area.y; y < area.y + area.height && y < image.height; ++y)
            for (int x = area.x; x < area.x + area.width && x < image.width; ++x) {
                const Rgb c = image.pixel(x, y);
                bytes.insert(bytes.end(), {c.r, c.g, c.b});
            }
        return bytes;
    }
    static bool changesFrom(const Area& area, const std::vector<uint8_t>& before) {
        return waitUntil([&] {
            const std::vector<uint8_t> now = pixels(area);
            return !now.empty() && now != before;
        });
    }
    static bool becomes(const Area& area, const std::vector<uint8_t>& expected) {
        return waitUntil([&] { return pixels(area) == expected; });
    }

    static void click(const Area& area, int dx = 6) {
        runCommand({kXdotool, "mousemove", "--window", monitor, std::to_string(area.x + dx),
                    std::to_string(area.y + area.height / 2), "click", "1"},
                   kToolSeconds);
    }
    static void keys(const std::vector<std::string>& names) {
        for (const std::string& key : names) {
            runCommand({kXdotool, "keydown", key}, kToolSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            runCommand({kXdotool, "keyup", key}, kToolSeconds);
        }
    }

    // Opens the save dialog with "outfile" and returns its window.
    static std::string openSaveDialog() {
        click(outfileButton, outfileButton.width / 2);
        const std::string dialog = firstWindow(kSaveDialogName);
        if (!dialog.empty()) runCommand({kXdotool, "windowfocus", "--sync", dialog}, kToolSeconds);
        return dialog;
    }
    static bool dialogGone() {
        return waitUntil([] {
            return runCommand({kXdotool, "search", "--onlyvisible", "--name", kSaveDialogName}, kToolSeconds)
                       .status != 0;
        });
    }

    // The window's inside size, or 0 x 0.
    static std::pair<int, int> windowSize() {
        const CommandResult geometry = runCommand({kXdotool, "getwindowgeometry", monitor}, kToolSeconds);
        const size_t at = geometry.output.find("Geometry: ");
        std::pair<int, int> size{0, 0};
        char by = 0;
        if (at != std::string::npos)
            std::istringstream(geometry.output.substr(at + 10)) >> size.first >> by >> size.second;
        return size;
    }
    static bool resizeTo(int width, int height) {
        runCommand({kXdotool, "windowsize", "--sync", monitor, std::to_string(width), std::to_string(height)},
                   kToolSeconds);
        return waitUntil([&] { return windowSize() == std::pair{width, height}; });
    }

    static TempDir* folder;
    static WorkingFolder* workingFolder;
    static HardsidLibrary* library;
    static std::string monitor;
    static MonitorLayout layout;
    static Area chipChoice, outfileButton, updateBox, toOutfileBox, writeLabel, gridArea, muteLabel;
};

TempDir* MonitorWindowTest::folder = nullptr;
WorkingFolder* MonitorWindowTest::workingFolder = nullptr;
HardsidLibrary* MonitorWindowTest::library = nullptr;
std::string MonitorWindowTest::monitor;
MonitorLayout MonitorWindowTest::layout;
Area MonitorWindowTest::chipChoice, MonitorWindowTest::outfileButton, MonitorWindowTest::updateBox,
    MonitorWindowTest::toOutfileBox, MonitorWindowTest::writeLabel, MonitorWindowTest::gridArea,
    MonitorWindowTest::muteLabel;

// Counts of the pixels in an area that are white (a grid cell's ground) and that are dark
// (text).
std::pair<int, int> whiteAndDark(const std::vector<uint8_t>& rgb) {
    std::pair<int, int> counts{0, 0};
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255) ++counts.first;
        if (rgb[i] + rgb[i + 1] + rgb[i + 2] < 3 * 80) ++counts.second;
    }
    return counts;
}

// The choice starts at four chips; picking another changes the count the driver reports and
// the grid's columns.
TEST_F(MonitorWindowTest, ChipCountFollowsTheChoice) {
    EXPECT_EQ(library->count(), 4);
    for (int chip = 0; chip < 4; ++chip) library->write(static_cast<uint8_t>(chip), 0, 0x11);
    const std::vector<uint8_t> fourColumns = pixels(gridArea);
    // The menu opens on the chosen item; Up moves to the ones above.
    click(chipChoice);
    keys({"Up", "Up", "Up", "Return"});
    EXPECT_TRUE(waitUntil([] { return library->count() == 1; })) << library->count();
    EXPECT_TRUE(changesFrom(gridArea, fourColumns)) << "the grid kept its columns";
    click(chipChoice);
    keys({"Down", "Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return library->count() == 3; })) << library->count();
    click(chipChoice);
    keys({"Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return library->count() == 4; })) << library->count();
    EXPECT_TRUE(becomes(gridArea, fourColumns));
}

// The mute line's text: TRUE only for a low byte of 1.
TEST_F(MonitorWindowTest, MuteLineShowsTrueOnlyForOne) {
    const std::vector<uint8_t> notCalled = pixels(muteLabel);
    library->muteLine(0);
    ASSERT_TRUE(changesFrom(muteLabel, notCalled));
    const std::vector<uint8_t> falseText = pixels(muteLabel);
    library->muteLine(1);
    ASSERT_TRUE(changesFrom(muteLabel, falseText));
    const std::vector<uint8_t> trueText = pixels(muteLabel);
    library->muteLine(2);
    EXPECT_TRUE(becomes(muteLabel, falseText));
    library->muteLine(0x301);
    EXPECT_TRUE(becomes(muteLabel, trueText));
    library->muteLine(0);
    EXPECT_TRUE(becomes(muteLabel, falseText));
}

// Cancelling the first dialog leaves "to outfile" disabled and logs nothing; choosing an
// existing file empties it, enables and checks "to outfile", and each write appends a line;
// unchecking it stops the log and checking it again goes on.
TEST_F(MonitorWindowTest, OutfileChoosesTheLogAndToOutfileSwitchesIt) {
    const fs::path log = fs::path(folder->path) / "chosen.txt";
    std::ofstream(log, std::ios::binary) << "earlier writes\r\n";
    const std::vector<uint8_t> disabled = pixels(toOutfileBox);

    ASSERT_FALSE(openSaveDialog().empty());
    keys({"Escape"});
    ASSERT_TRUE(dialogGone());
    library->write(0, 0x18, 0x0F);
    EXPECT_EQ(readFile(log), "earlier writes\r\n");
    EXPECT_EQ(pixels(toOutfileBox), disabled);

    ASSERT_FALSE(openSaveDialog().empty());
    // The name field holds the working folder, where the file is.
    runCommand({kXdotool, "type", "--delay", "20", log.filename().string()}, kToolSeconds);
    keys({"Return"});
    ASSERT_TRUE(dialogGone());
    ASSERT_TRUE(changesFrom(toOutfileBox, disabled)) << "to outfile is still disabled";
    EXPECT_EQ(readFile(log), "");
    library->write(0, 0x18, 0x0F);
    library->write(1, 0x17, 0xF2);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 17 F2\r\n");

    // A clicked box also shows the keyboard focus: compare it with itself, clicked.
    const std::vector<uint8_t> checked = pixels(toOutfileBox);
    click(toOutfileBox, 4);
    ASSERT_TRUE(changesFrom(toOutfileBox, checked));
    const std::vector<uint8_t> unchecked = pixels(toOutfileBox);
    library->write(0, 0x01, 0x02);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 17 F2\r\n");
    click(toOutfileBox, 4);
    ASSERT_TRUE(changesFrom(toOutfileBox, unchecked));
    library->write(0, 0x03, 0x04);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 17 F2\r\n0 03 04\r\n");
}

// With "update " unchecked the label and the grid stand still while the log goes on; checked
// again, the next write shows.
TEST_F(MonitorWindowTest, UpdateUncheckedFreezesTheWindowButNotTheLog) {
    const fs::path log = fs::path(folder->path) / "chosen.txt";
    library->write(1, 0x05, 0x33);
    std::vector<uint8_t> label = pixels(writeLabel);
    library->write(0, 0x05, 0x44);
    ASSERT_TRUE(changesFrom(writeLabel, label));
    label = pixels(writeLabel);
    const std::vector<uint8_t> grid = pixels(gridArea);
    const std::vector<uint8_t> checked = pixels(updateBox);

    click(updateBox, 4);
    ASSERT_TRUE(changesFrom(updateBox, checked));
    const std::vector<uint8_t> unchecked = pixels(updateBox);
    const size_t logged = readFile(log).size();
    for (int reg = 0; reg < 25; ++reg) library->write(0, static_cast<uint8_t>(reg), 0x77);
    EXPECT_EQ(readFile(log).size(), logged + 25 * 9) << "logging stopped with the display";
    // Whatever the window's thread had been handed would have shown by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(pixels(writeLabel), label);
    EXPECT_EQ(pixels(gridArea), grid);

    click(updateBox, 4);
    ASSERT_TRUE(changesFrom(updateBox, unchecked));
    library->write(0, 0x05, 0x55);
    EXPECT_TRUE(changesFrom(writeLabel, label));
    EXPECT_TRUE(changesFrom(gridArea, grid));
}

// The window opens at the size of the layout that every text fits (see the layout test)
// and follows a resize: the grid's cells grow into the room and the mute line goes below
// them; back at the first size, everything is where it was.
TEST_F(MonitorWindowTest, OpensAtTheFirstSizeAndTheGridFollowsAResize) {
    EXPECT_EQ(windowSize(), (std::pair{layout.width, layout.height}));
    library->write(3, 0x18, 0xAB);
    library->muteLine(1);
    ASSERT_TRUE(waitUntil([] { return whiteAndDark(pixels(cell(layout, 4, 25))).second > 0; }))
        << "the last cell does not show its value";
    const std::vector<uint8_t> firstPicture = pixels({0, 0, layout.width, layout.height});

    const MonitorLayout large = probedMonitorLayout(layout.width + 150, layout.height + 260);
    ASSERT_GT(large.width, 0) << "the layout probe failed";
    ASSERT_TRUE(resizeTo(large.width, large.height)) << windowSize().first << "x" << windowSize().second;
    // The last cell, white with the value's digits on it, and the mute line's text, where the
    // larger layout has them.
    EXPECT_TRUE(waitUntil([&] {
        const auto last = whiteAndDark(pixels(cell(large, 4, 25)));
        const auto mute = whiteAndDark(pixels(area(large.mute)));
        return last.first > 0 && last.second > 0 && mute.second > 0;
    })) << "the grid did not follow the window";

    ASSERT_TRUE(resizeTo(layout.width, layout.height));
    EXPECT_TRUE(becomes({0, 0, layout.width, layout.height}, firstPicture));
}

}  // namespace
