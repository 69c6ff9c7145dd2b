// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor window of the real libhardsid.so, loaded with dlopen in this test under
// xvfb-run and driven through XTEST as a musician would: the chip count choice, the "update "
// check box, the mute line texts and the "outfile" save dialog with the "to outfile" check
// box. The library is loaded once for the whole suite, so the tests run in their order and
// each leaves the window as it found it.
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
#include <vector>

#include "hardsid_library.h"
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

// Window coordinates of the widgets.
constexpr Area kChipChoice{0, 40, 105, 22};
constexpr Area kOutfileButton{112, 40, 41, 17};
constexpr Area kUpdateBox{0, 64, 65, 17};
constexpr Area kToOutfileBox{88, 64, 65, 17};
constexpr Area kWriteLabel{0, 80, 154, 16};
constexpr Area kGrid{8, 104, 105, 26 * 13};
constexpr Area kMuteLabel{8, 104 + 26 * 13 + 4, 140, 13};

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
        click(kOutfileButton, kOutfileButton.width / 2);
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

    static TempDir* folder;
    static WorkingFolder* workingFolder;
    static HardsidLibrary* library;
    static std::string monitor;
};

TempDir* MonitorWindowTest::folder = nullptr;
WorkingFolder* MonitorWindowTest::workingFolder = nullptr;
HardsidLibrary* MonitorWindowTest::library = nullptr;
std::string MonitorWindowTest::monitor;

// The choice starts at four chips; picking another changes the count the driver reports and
// the grid's columns.
TEST_F(MonitorWindowTest, ChipCountFollowsTheChoice) {
    EXPECT_EQ(library->count(), 4);
    for (int chip = 0; chip < 4; ++chip) library->write(static_cast<uint8_t>(chip), 0, 0x11);
    const std::vector<uint8_t> fourColumns = pixels(kGrid);
    // The menu opens on the chosen item; Up moves to the ones above.
    click(kChipChoice);
    keys({"Up", "Up", "Up", "Return"});
    EXPECT_TRUE(waitUntil([] { return library->count() == 1; })) << library->count();
    EXPECT_TRUE(changesFrom(kGrid, fourColumns)) << "the grid kept its columns";
    click(kChipChoice);
    keys({"Down", "Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return library->count() == 3; })) << library->count();
    click(kChipChoice);
    keys({"Down", "Return"});
    EXPECT_TRUE(waitUntil([] { return library->count() == 4; })) << library->count();
    EXPECT_TRUE(becomes(kGrid, fourColumns));
}

// The mute line's text: TRUE only for a low byte of 1.
TEST_F(MonitorWindowTest, MuteLineShowsTrueOnlyForOne) {
    const std::vector<uint8_t> notCalled = pixels(kMuteLabel);
    library->muteLine(0);
    ASSERT_TRUE(changesFrom(kMuteLabel, notCalled));
    const std::vector<uint8_t> falseText = pixels(kMuteLabel);
    library->muteLine(1);
    ASSERT_TRUE(changesFrom(kMuteLabel, falseText));
    const std::vector<uint8_t> trueText = pixels(kMuteLabel);
    library->muteLine(2);
    EXPECT_TRUE(becomes(kMuteLabel, falseText));
    library->muteLine(0x301);
    EXPECT_TRUE(becomes(kMuteLabel, trueText));
    library->muteLine(0);
    EXPECT_TRUE(becomes(kMuteLabel, falseText));
}

// Cancelling the first dialog leaves "to outfile" disabled and logs nothing; choosing an
// existing file empties it, enables and checks "to outfile", and each write appends a line;
// unchecking it stops the log and checking it again goes on.
TEST_F(MonitorWindowTest, OutfileChoosesTheLogAndToOutfileSwitchesIt) {
    const fs::path log = fs::path(folder->path) / "chosen.txt";
    std::ofstream(log, std::ios::binary) << "earlier writes\r\n";
    const std::vector<uint8_t> disabled = pixels(kToOutfileBox);

    ASSERT_FALSE(openSaveDialog().empty());
    keys({"Escape"});
    ASSERT_TRUE(dialogGone());
    library->write(0, 0x18, 0x0F);
    EXPECT_EQ(readFile(log), "earlier writes\r\n");
    EXPECT_EQ(pixels(kToOutfileBox), disabled);

    ASSERT_FALSE(openSaveDialog().empty());
    // The name field holds the working folder, where the file is.
    runCommand({kXdotool, "type", "--delay", "20", log.filename().string()}, kToolSeconds);
    keys({"Return"});
    ASSERT_TRUE(dialogGone());
    ASSERT_TRUE(changesFrom(kToOutfileBox, disabled)) << "to outfile is still disabled";
    EXPECT_EQ(readFile(log), "");
    library->write(0, 0x18, 0x0F);
    library->write(1, 0x17, 0xF2);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 17 F2\r\n");

    // A clicked box also shows the keyboard focus: compare it with itself, clicked.
    const std::vector<uint8_t> checked = pixels(kToOutfileBox);
    click(kToOutfileBox, 4);
    ASSERT_TRUE(changesFrom(kToOutfileBox, checked));
    const std::vector<uint8_t> unchecked = pixels(kToOutfileBox);
    library->write(0, 0x01, 0x02);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 17 F2\r\n");
    click(kToOutfileBox, 4);
    ASSERT_TRUE(changesFrom(kToOutfileBox, unchecked));
    library->write(0, 0x03, 0x04);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 17 F2\r\n0 03 04\r\n");
}

// With "update " unchecked the label and the grid stand still while the log goes on; checked
// again, the next write shows.
TEST_F(MonitorWindowTest, UpdateUncheckedFreezesTheWindowButNotTheLog) {
    const fs::path log = fs::path(folder->path) / "chosen.txt";
    library->write(1, 0x05, 0x33);
    std::vector<uint8_t> label = pixels(kWriteLabel);
    library->write(0, 0x05, 0x44);
    ASSERT_TRUE(changesFrom(kWriteLabel, label));
    label = pixels(kWriteLabel);
    const std::vector<uint8_t> grid = pixels(kGrid);
    const std::vector<uint8_t> checked = pixels(kUpdateBox);

    click(kUpdateBox, 4);
    ASSERT_TRUE(changesFrom(kUpdateBox, checked));
    const std::vector<uint8_t> unchecked = pixels(kUpdateBox);
    const size_t logged = readFile(log).size();
    for (int reg = 0; reg < 25; ++reg) library->write(0, static_cast<uint8_t>(reg), 0x77);
    EXPECT_EQ(readFile(log).size(), logged + 25 * 9) << "logging stopped with the display";
    // Whatever the window's thread had been handed would have shown by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(pixels(kWriteLabel), label);
    EXPECT_EQ(pixels(kGrid), grid);

    click(kUpdateBox, 4);
    ASSERT_TRUE(changesFrom(kUpdateBox, unchecked));
    library->write(0, 0x05, 0x55);
    EXPECT_TRUE(changesFrom(kWriteLabel, label));
    EXPECT_TRUE(changesFrom(kGrid, grid));
}

}  // namespace
