// SPDX-License-Identifier: GPL-2.0-or-later
// The real tracker with /H in an X window (run under xvfb-run). Against the recording
// stand-in driver, put beside a copy of tessduo or on LD_LIBRARY_PATH, the whole session of
// driver calls from the notice key to the shutdown; without a driver (even with one in the
// working folder) or with one lacking WriteToHardSID, the sound failure screen. Against the
// real libhardsid.so beside build/tessduo, the monitor window beside the tracker's, its
// register grid changing while a song plays, and its log file.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hardsid/monitor_layout_probe.h"
#include "hardsid_recording.h"
#include "player/player.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;
using namespace hardsid_recording;

constexpr const char* kMonitorWindowName = "^Fauxchip v0\\.2";
constexpr int kTicksToSee = 3;

enum class Placement { BesideProgram, LibraryPath };

struct RecorderCase {
    const char* name;
    std::vector<std::string> options;
    Placement placement;
    int first, second;        // driver device numbers
    const char* configAfter;
};

const RecorderCase kRecorderCases[] = {
    {"two devices beside the program", {"/H1", "/D2"}, Placement::BesideProgram, 0, 1,
     "200 44100 1 2 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1"},
    {"a second id of 0 is device 255", {"/H1"}, Placement::BesideProgram, 0, 255,
     "200 44100 1 0 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1"},
    {"ids 3 and 1 with NTSC", {"/H3", "/D1", "/N"}, Placement::BesideProgram, 2, 0,
     "200 44100 3 1 0 1 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1"},
    {"found on the library path", {"/H1", "/D2"}, Placement::LibraryPath, 0, 1,
     "200 44100 1 2 0 0 1 4096 252 0 0 4 1 54528 2 3840 54272 0 0 3500 1"},
};

void PrintTo(const RecorderCase& c, std::ostream* os) { *os << c.name; }

const TextCheck kNoticeFixedRows[] = {
    {0, 0, "hardsid.dll initialized"},
    {0, 10, "Use /Hx and /Dy to select hardsid device IDs"},
    {0, 20, ">>> press any key"},
};

const TextCheck kSoundFailure[] = {
    {31, 11, "Sound init failed."},
    {18, 12, "Check that soundcard drivers are installed."},
};

class HardsidWindow : public TrackerWindow {
protected:
    void SetUp() override {
        TrackerRun::SetUp();
        recording = root / "calls.txt";
        extraEnvironment.push_back({kFileVariable, recording.string()});
    }

    // A copy of tessduo in a folder of its own, with the given driver beside it (or none).
    void copyProgram(const fs::path& driverFolder) {
        const fs::path bin = root / "bin";
        fs::create_directories(bin);
        program = bin / "tessduo";
        fs::copy_file(fs::path(TESSDUO_BINARY_DIR) / "tessduo", program);
        fs::permissions(program, fs::perms::owner_all);
        if (!driverFolder.empty()) fs::copy_file(driverFolder / "libhardsid.so", bin / "libhardsid.so");
    }

    std::string screenShows(const TextCheck* texts, size_t count) {
        return waitForScreen([&](const Image& image) {
            return compareCells(image, scale, font, std::vector<TextCheck>(texts, texts + count));
        });
    }

    bool recordedTicks(size_t ticks) const {
        return readCalls(recording.string()).size() >= 3 + kWritesPerTick + 1 + ticks * kWritesPerTick;
    }

    bool waitForTicks(size_t ticks) const {
        for (int i = 0; i < kScreenSeconds * 10; ++i) {
            if (recordedTicks(ticks)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    fs::path recording;
};

class HardsidRecorderWindow : public HardsidWindow, public testing::WithParamInterface<RecorderCase> {};

TEST_P(HardsidRecorderWindow, NoticeKeyThenClearUnmuteTicksAndShutdown) {
    const RecorderCase& c = GetParam();
    if (c.placement == Placement::BesideProgram) {
        copyProgram(HARDSID_RECORDER_DIR);
    } else {
        copyProgram({});
        extraEnvironment.push_back({"LD_LIBRARY_PATH", HARDSID_RECORDER_DIR});
    }
    startWindow(c.options);
    EXPECT_EQ(screenShows(kNoticeFixedRows, std::size(kNoticeFixedRows)), "");
    // Loaded, but nothing bound or written before the key.
    std::vector<Call> calls = readCalls(recording.string());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "load");

    press("space");
    ASSERT_TRUE(waitForTicks(kTicksToSee));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);

    const Session session = readSession(readCalls(recording.string()), c.first, c.second, true);
    EXPECT_EQ(session.error, "");
    EXPECT_GE(session.ticks.size(), static_cast<size_t>(kTicksToSee));
    EXPECT_EQ(readConfig(), c.configAfter);
    EXPECT_FALSE(fs::exists(root / "work" / "sidaudio.raw"));
}

INSTANTIATE_TEST_SUITE_P(Cases, HardsidRecorderWindow, testing::ValuesIn(kRecorderCases));

// A driver in the working folder is never taken: without one beside the program or on the
// library path there is no notice, only the failure screen, and no configuration is written.
TEST_F(HardsidWindow, NoDriverMeansNoNoticeAndSoundInitFailed) {
    copyProgram({});
    fs::copy_file(fs::path(HARDSID_RECORDER_DIR) / "libhardsid.so", root / "work" / "libhardsid.so");
    startWindow({"/H1"});
    // No key was pressed: the failure screen came without a notice to wait on.
    EXPECT_EQ(screenShows(kSoundFailure, std::size(kSoundFailure)), "");
    Image image;
    ASSERT_TRUE(screenshot(&image));
    EXPECT_EQ(compareText(image, 0, 0, std::string(40, ' '), kWhiteRgb, kBlackRgb), "");
    EXPECT_FALSE(fs::exists(recording)) << "the driver in the working folder was loaded";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_FALSE(fs::exists(configFile()));
}

// A library without WriteToHardSID: the notice and its key come first, then the failure.
TEST_F(HardsidWindow, DriverWithoutWriteShowsTheNoticeThenSoundInitFailed) {
    copyProgram(HARDSID_NOWRITE_DIR);
    startWindow({"/H1", "/D2"});
    EXPECT_EQ(screenShows(kNoticeFixedRows, std::size(kNoticeFixedRows)), "");
    press("space");
    EXPECT_EQ(screenShows(kSoundFailure, std::size(kSoundFailure)), "");
    const std::vector<Call> calls = readCalls(recording.string());
    ASSERT_EQ(calls.size(), 1u) << "the mapper or the mute line was called";
    EXPECT_EQ(calls[0].kind, "load");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_FALSE(fs::exists(configFile()));
}

// A song whose frequencies change on every row, so the registers keep changing while it
// plays: instrument 1 a held sawtooth, pattern 0 rising notes on every row.
void saveChangingSong(const fs::path& path) {
    clearSong(kClearAll);
    Instrument& instrument = song.instruments[1];
    instrument.attackDecay = 0x00;
    instrument.sustainRelease = 0xF0;
    song.wavetables[1].pairs[0] = {kControlSawtooth | kControlGate, 0x00};
    song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
    for (int row = 0; row < 32; ++row)
        song.patterns[0].rows[row] = {static_cast<uint8_t>(0x30 + row % 24),
                                      static_cast<uint8_t>(1 << kInfoInstrumentShift), 0};
    recountSong();
    std::string file = path.string();
    ASSERT_EQ(saveSong(file), 1);
}

// The pixels of a screenshot inside a rectangle, to tell two pictures of it apart.
std::vector<uint8_t> region(const Image& image, int x, int y, int width, int height) {
    std::vector<uint8_t> bytes;
    for (int row = y; row < y + height && row < image.height; ++row)
        for (int column = x; column < x + width && column < image.width; ++column) {
            const Rgb c = image.pixel(column, row);
            bytes.insert(bytes.end(), {c.r, c.g, c.b});
        }
    return bytes;
}

// The log's lines as driver writes; empty when a line is not in the log's format.
std::vector<Call> logWrites(const fs::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex line("([0-9A-F]|[1-9A-F][0-9A-F]) ([0-9A-F]{2}) ([0-9A-F]{2})\r\n");
    std::vector<Call> calls;
    size_t at = 0;
    for (std::smatch m; at < text.size(); at += m.length()) {
        const std::string rest = text.substr(at, 16);
        if (!std::regex_search(rest, m, line, std::regex_constants::match_continuous)) {
            *error = "line " + std::to_string(calls.size()) + ": " + rest;
            return {};
        }
        calls.push_back({"write", std::stoi(m[1], nullptr, 16), std::stoi(m[2], nullptr, 16),
                         std::stoi(m[3], nullptr, 16)});
    }
    return calls;
}

class MonitorWindow : public TrackerWindow {
protected:
    std::string monitorWindow() {
        const CommandResult found =
            runCommand({kXdotool, "search", "--sync", "--name", kMonitorWindowName}, kToolSeconds);
        std::string id;
        std::istringstream(found.output) >> id;
        return id;
    }

    bool shootMonitor(const std::string& id, Image* image) {
        fs::create_directories(root / "monitor");
        return ::screenshot(id, root / "monitor", kToolSeconds, image) == 1;
    }

    // Screenshots of the monitor until one differs from `before` inside the rectangle.
    bool monitorChanges(const std::string& id, const std::vector<uint8_t>& before, int x, int y,
                        int width, int height, Image* after) {
        for (int i = 0; i < kScreenSeconds * 5; ++i) {
            if (shootMonitor(id, after) && region(*after, x, y, width, height) != before) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
};

struct GridArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// The cells of chips 0 and 1 in the monitor's grid, beside the register headers and below the
// chip headers, as laid out in this display's fonts; width 0 when that could not be found.
GridArea firstTwoChips() {
    const MonitorLayout layout = probedMonitorLayout();
    if (layout.width == 0) return {};
    const int frameX = (layout.grid.w - kGridColumns * layout.columnWidth) / 2;
    const int frameY = (layout.grid.h - kGridRows * layout.rowHeight) / 2;
    return {layout.grid.x + frameX + layout.columnWidth, layout.grid.y + frameY + layout.rowHeight,
            2 * layout.columnWidth, kMonitorRegisters * layout.rowHeight};
}

// /H1 /D2 with the real library beside build/tessduo: the monitor window shows beside the
// tracker's, its grid follows the song as it plays, and the log named in the environment
// (emptied when the library loaded) holds every write of the session in the log format.
TEST_F(MonitorWindow, ShowsTheRegistersLiveAndLogsThemWhileASongPlays) {
    const fs::path tune = root / "work" / "tune.sng";
    saveChangingSong(tune);
    const fs::path log = root / "monitor.log";
    std::ofstream(log, std::ios::binary) << "older lines\r\n";
    extraEnvironment.push_back({"HARDSID_MONITOR_LOG", log.string()});

    startWindow({"/H1", "/D2", tune.string()});
    const std::string monitor = monitorWindow();
    ASSERT_FALSE(monitor.empty()) << "no monitor window";
    // Side by side on a desktop without a window manager, where both would sit centred.
    ASSERT_EQ(runCommand({kXdotool, "windowmove", "--sync", monitor, "0", "0"}, kToolSeconds).status, 0);
    ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", window}, kToolSeconds).status, 0);
    const GridArea grid = firstTwoChips();
    ASSERT_GT(grid.width, 0) << "the monitor's layout probe failed";
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareCells(image, scale, font,
                                      std::vector<TextCheck>(std::begin(kNoticeFixedRows),
                                                             std::end(kNoticeFixedRows)));
              }),
              "");

    press("space");
    // Cleared and unmuted: every cell 00. The song is loaded but not playing yet.
    Image cleared;
    std::vector<uint8_t> clearedGrid;
    for (int i = 0; i < 50 && clearedGrid.empty(); ++i) {
        std::string error;
        if (logWrites(log, &error).size() >= static_cast<size_t>(kWritesPerTick) && shootMonitor(monitor, &cleared))
            clearedGrid = region(cleared, grid.x, grid.y, grid.width, grid.height);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(clearedGrid.empty());
    EXPECT_GE(cleared.width, grid.x + grid.width);

    press("F1");
    Image playing;
    ASSERT_TRUE(monitorChanges(monitor, clearedGrid, grid.x, grid.y, grid.width, grid.height, &playing))
        << "the grid did not change when the song started";
    Image later;
    EXPECT_TRUE(monitorChanges(monitor, region(playing, grid.x, grid.y, grid.width, grid.height), grid.x,
                               grid.y, grid.width, grid.height, &later))
        << "the grid stood still while the song played";

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    std::string error;
    const std::vector<Call> writes = logWrites(log, &error);
    ASSERT_EQ(error, "");
    ASSERT_GE(writes.size(), 3u * kWritesPerTick);
    EXPECT_EQ(checkClear(writes, 0, 0, 1), "");
    EXPECT_EQ(checkClear(writes, writes.size() - kWritesPerTick, 0, 1), "");
    std::vector<Tick> ticks;
    EXPECT_EQ(readTicks(writes, kWritesPerTick, writes.size() - kWritesPerTick, 0, 1, &ticks), "");
    bool gated = false;
    for (const Tick& tick : ticks) gated = gated || (tick.values[0][kRegControl] & kControlGate);
    EXPECT_TRUE(gated) << "the song's note never reached the log";
}

// What the musician may have open in the monitor when the tracker ends: the chip count's
// menu, or the save dialog with the name of an existing file typed but not confirmed.
struct OpenInMonitor {
    const char* name;
    Rect MonitorLayout::*widget;   // clicked in the middle
    const char* dialogName;        // the window to type the name into, or null
};

const OpenInMonitor kOpenInMonitor[] = {
    {"the chip count menu", &MonitorLayout::chips, nullptr},
    {"the save dialog with a name typed", &MonitorLayout::outfile, "^Save the writes to$"},
};

void PrintTo(const OpenInMonitor& c, std::ostream* os) { *os << c.name; }

class MonitorOpenAtExit : public MonitorWindow, public testing::WithParamInterface<OpenInMonitor> {
protected:
    static int visibleWindows() {
        const CommandResult found =
            runCommand({kXdotool, "search", "--onlyvisible", "--name", ""}, kToolSeconds);
        std::istringstream lines(found.output);
        int count = 0;
        for (std::string id; lines >> id;) ++count;
        return count;
    }
};

// The tracker still ends when the musician left a menu or the save dialog of the monitor
// open; the dialog goes unanswered, so the file whose name was typed keeps what it held.
TEST_P(MonitorOpenAtExit, TrackerEndsAndTheTypedFileIsKept) {
    const OpenInMonitor& c = GetParam();
    const fs::path kept = root / "work" / "kept.txt";
    std::ofstream(kept, std::ios::binary) << "an earlier recording\r\n";
    startWindow({"/H1", "/D2"});
    const std::string monitor = monitorWindow();
    ASSERT_FALSE(monitor.empty()) << "no monitor window";
    ASSERT_EQ(runCommand({kXdotool, "windowmove", "--sync", monitor, "0", "0"}, kToolSeconds).status, 0);
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  return compareCells(image, scale, font,
                                      std::vector<TextCheck>(std::begin(kNoticeFixedRows),
                                                             std::end(kNoticeFixedRows)));
              }),
              "");
    press("space");

    const int before = visibleWindows();
    const MonitorLayout layout = probedMonitorLayout();
    ASSERT_GT(layout.width, 0) << "the monitor's layout probe failed";
    const Rect& widget = layout.*c.widget;
    ASSERT_EQ(runCommand({kXdotool, "mousemove", "--window", monitor, std::to_string(widget.x + widget.w / 2),
                          std::to_string(widget.y + widget.h / 2), "click", "1"},
                         kToolSeconds).status, 0);
    bool opened = false;
    for (int i = 0; i < kScreenSeconds * 10 && !opened; ++i) {
        opened = visibleWindows() > before;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(opened) << "nothing opened in the monitor";
    if (c.dialogName) {
        const CommandResult found =
            runCommand({kXdotool, "search", "--sync", "--onlyvisible", "--name", c.dialogName}, kToolSeconds);
        std::string dialog;
        std::istringstream(found.output) >> dialog;
        ASSERT_FALSE(dialog.empty()) << "no save dialog";
        ASSERT_EQ(runCommand({kXdotool, "windowfocus", "--sync", dialog}, kToolSeconds).status, 0);
        // The name field holds the tracker's working folder, where the file is.
        ASSERT_EQ(runCommand({kXdotool, "type", "--delay", "20", kept.filename().string()}, kToolSeconds).status,
                  0);
    }

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0) << "the tracker did not end";
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "an earlier recording\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, MonitorOpenAtExit, testing::ValuesIn(kOpenInMonitor));

}  // namespace
