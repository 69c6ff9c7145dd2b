// SPDX-License-Identifier: GPL-2.0-or-later
// `cmake --install` of this build into a fresh prefix, and into a DESTDIR stage under /usr as
// a package build does it; then the tree checked as a desktop and a user meet it: the file
// list, the menu entry through desktop-file-validate, the song file type through
// update-mime-database and gio, the icons; and the installed tracker under Xvfb with the
// HardSID path and a song named on its command line, as the menu entry starts it. A driver on
// the library path is taken before the installed one; without the installed driver, a driver
// in the working folder must not be taken.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "song/song.h"
#include "sound/hardsid_recording.h"
#include "song/song_file.h"
#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInstallSeconds = 120;
constexpr const char* kSongType = "application/x-tessduo-song";
constexpr const char* kSongName = "INSTALLED TUNE";

struct Layout {
    const char* name;
    bool staged;   // DESTDIR=<root>/stage with the prefix /usr, else the prefix <root>/opt x
};

const Layout kLayouts[] = {{"a prefix of its own", false}, {"staged under /usr", true}};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// Every file the install puts down, relative to the prefix, and whether it is a program.
struct InstalledFile {
    std::string path;
    bool executable;
};

std::vector<InstalledFile> expectedFiles() {
    const std::string bin = TESSDUO_INSTALL_BINDIR, data = TESSDUO_INSTALL_DATADIR;
    return {
        {bin + "/tessduo", true},
        {bin + "/chanconv", true},
        {std::string(TESSDUO_INSTALL_PLUGINDIR) + "/libhardsid.so", false},
        {data + "/applications/tessduo.desktop", false},
        {data + "/mime/packages/tessduo.xml", false},
        {data + "/icons/hicolor/scalable/apps/tessduo.svg", false},
        {data + "/icons/hicolor/48x48/apps/tessduo.png", false},
        {data + "/icons/hicolor/256x256/apps/tessduo.png", false},
    };
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of a key of the [Desktop Entry] group, or "" when it is not there.
std::string desktopValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

// Width and height from a PNG's header; 0 x 0 when it is not a PNG.
std::pair<int, int> pngSize(const fs::path& path) {
    const std::string bytes = readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return int(uint8_t(bytes[at]) << 24 | uint8_t(bytes[at + 1]) << 16 | uint8_t(bytes[at + 2]) << 8 |
                   uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

class InstallTree : public TrackerWindow, public testing::WithParamInterface<Layout> {
protected:
    // Installs the build and sets prefix to where its files are on this machine.
    void install() {
        std::vector<std::string> command = {"/usr/bin/env"};
        std::string prefixArgument;
        if (GetParam().staged) {
            command.push_back("DESTDIR=" + (root / "stage").string());
            prefixArgument = "/usr";
            prefix = root / "stage" / "usr";
        } else {
            prefix = root / "opt x";
            prefixArgument = prefix.string();
        }
        command.insert(command.end(), {TESSDUO_CMAKE_COMMAND, "--install", TESSDUO_BINARY_DIR, "--prefix",
                                       prefixArgument});
        const CommandResult result = runCommand(command, kInstallSeconds);
        ASSERT_EQ(result.status, 0) << result.output;
    }

    fs::path installed(const std::string& relative) const { return prefix / relative; }
    fs::path installedProgram() const { return installed(std::string(TESSDUO_INSTALL_BINDIR) + "/tessduo"); }
    fs::path dataFolder() const { return installed(TESSDUO_INSTALL_DATADIR); }

    // The installed tracker with /H1 /D2, its monitor log named, and the arguments after.
    void startInstalled(const std::vector<std::string>& arguments) {
        program = installedProgram();
        log = root / "monitor.log";
        std::ofstream(log, std::ios::binary) << "older lines\r\n";
        extraEnvironment.push_back({"HARDSID_MONITOR_LOG", log.string()});
        std::vector<std::string> options = {"/H1", "/D2"};
        options.insert(options.end(), arguments.begin(), arguments.end());
        startWindow(options);
    }

    std::string screenShows(const std::vector<TextCheck>& texts) {
        return waitForScreen([&](const Image& image) { return compareCells(image, scale, font, texts); });
    }

    fs::path prefix;
    fs::path log;
};

TEST_P(InstallTree, PutsEveryFileWhereTheDesktopLooksForIt) {
    ASSERT_NO_FATAL_FAILURE(install());
    std::set<std::string> want, got;
    for (const InstalledFile& file : expectedFiles()) {
        want.insert(file.path);
        const fs::path path = installed(file.path);
        ASSERT_TRUE(fs::is_regular_file(path)) << file.path;
        const bool executable = (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(executable, file.executable) << file.path;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_directory()) got.insert(fs::relative(entry.path(), prefix).string());
    EXPECT_EQ(got, want) << "files installed beside the expected ones, or missing";
    // The installed converter starts (its libraries are found) and answers with its usage.
    const CommandResult converter =
        runCommand({installed(std::string(TESSDUO_INSTALL_BINDIR) + "/chanconv").string()}, kToolSeconds);
    EXPECT_EQ(converter.status, 1);
    EXPECT_EQ(converter.output.rfind("Usage: CHANCONV", 0), 0u) << converter.output;

    const fs::path desktop = dataFolder() / "applications" / "tessduo.desktop";
    const CommandResult validation = runCommand({"/usr/bin/desktop-file-validate", desktop.string()}, kToolSeconds);
    EXPECT_EQ(validation.status, 0);
    EXPECT_EQ(validation.output, "") << "warnings or hints";
    const std::string entry = readFile(desktop);
    EXPECT_EQ(desktopValue(entry, "Exec"), "tessduo %f");
    EXPECT_EQ(desktopValue(entry, "MimeType"), std::string(kSongType) + ";");
    const std::string icon = desktopValue(entry, "Icon");
    EXPECT_TRUE(fs::is_regular_file(dataFolder() / "icons/hicolor/scalable/apps" / (icon + ".svg"))) << icon;

    // What a distribution's install triggers run over the tree.
    const CommandResult applications =
        runCommand({"/usr/bin/update-desktop-database", (dataFolder() / "applications").string()}, kToolSeconds);
    ASSERT_EQ(applications.status, 0) << applications.output;
    EXPECT_NE(readFile(dataFolder() / "applications" / "mimeinfo.cache")
                  .find(std::string(kSongType) + "=tessduo.desktop;"),
              std::string::npos);
    const CommandResult mime = runCommand({"/usr/bin/update-mime-database", (dataFolder() / "mime").string()},
                                          kToolSeconds);
    ASSERT_EQ(mime.status, 0) << mime.output;
    EXPECT_NE(readFile(dataFolder() / "mime" / "icons").find(std::string(kSongType) + ":" + icon),
              std::string::npos);

    for (const char* size : {"48", "256"}) {
        const auto [width, height] = pngSize(dataFolder() / "icons/hicolor" / (std::string(size) + "x" + size) /
                                             "apps" / "tessduo.png");
        EXPECT_EQ(width, std::stoi(size));
        EXPECT_EQ(height, std::stoi(size));
    }
}

// A saved song is of the song type by its name and, saved under another extension, by its magic;
// another file named .sng is too, by its name, and a file of neither kind is not.
TEST_P(InstallTree, TellsSongFilesByExtensionAndMagic) {
    ASSERT_NO_FATAL_FAILURE(install());
    ASSERT_EQ(runCommand({"/usr/bin/update-mime-database", (dataFolder() / "mime").string()}, kToolSeconds).status,
              0);
    clearSong(kClearAll);
    for (const char* name : {"tune.sng", "tune.v2"}) {
        std::string path = (root / "work" / name).string();
        ASSERT_EQ(saveSong(path), 1);
    }
    std::ofstream(root / "work" / "notes.txt") << "not a song\n";

    struct Case {
        const char* file;
        bool song;
    };
    for (const Case& c : {Case{"tune.sng", true}, Case{"tune.v2", true}, Case{"notes.txt", false}}) {
        const CommandResult type =
            runCommand({"/usr/bin/env", "XDG_DATA_HOME=" + (root / "no-user-data").string(),
                        "XDG_DATA_DIRS=" + dataFolder().string() + ":/usr/share", "/usr/bin/gio", "info", "-a",
                        "standard::content-type", (root / "work" / c.file).string()},
                       kToolSeconds);
        ASSERT_EQ(type.status, 0) << type.output;
        EXPECT_EQ(type.output.find(kSongType) != std::string::npos, c.song) << c.file << ": " << type.output;
    }
}

// As the menu entry starts it: the song named on the command line is loaded, and the HardSID
// path finds the installed driver, whose monitor log then holds the cleared registers.
TEST_P(InstallTree, InstalledTrackerFindsItsDriverAndLoadsTheSongNamed) {
    ASSERT_NO_FATAL_FAILURE(install());
    clearSong(kClearAll);
    std::snprintf(song.name, sizeof song.name, "%s", kSongName);
    const fs::path tune = root / "songs folder" / "my tune.sng";
    fs::create_directories(tune.parent_path());
    std::string tunePath = tune.string();
    ASSERT_EQ(saveSong(tunePath), 1);

    ASSERT_NO_FATAL_FAILURE(startInstalled({tune.string()}));
    EXPECT_EQ(screenShows({{0, 0, "hardsid.dll initialized"}, {0, 20, ">>> press any key"}}), "");
    // Loading the driver emptied the log.
    EXPECT_EQ(readFile(log), "");
    press("space");
    EXPECT_EQ(screenShows({{66, 24, kSongName, kLightGreenRgb, kBlackRgb}}), "");
    bool cleared = false;
    for (int i = 0; i < kScreenSeconds * 10 && !cleared; ++i) {
        cleared = readFile(log).rfind("0 00 00\r\n1 00 00\r\n", 0) == 0;
        if (!cleared) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(cleared) << readFile(log).substr(0, 80);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
}

// The library search of the installed tracker has no empty entry that would stand for the
// working folder: with the installed driver gone, the one there is not loaded.
TEST_P(InstallTree, WithoutItsDriverTheWorkingFoldersIsNotTaken) {
    ASSERT_NO_FATAL_FAILURE(install());
    fs::remove(installed(std::string(TESSDUO_INSTALL_PLUGINDIR) + "/libhardsid.so"));
    fs::copy_file(fs::path(TESSDUO_BINARY_DIR) / "libhardsid.so", root / "work" / "libhardsid.so");
    ASSERT_NO_FATAL_FAILURE(startInstalled({}));
    EXPECT_EQ(screenShows({{31, 11, "Sound init failed."}}), "");
    EXPECT_EQ(readFile(log), "older lines\r\n") << "a driver was loaded";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
}

// A driver installed on the library path (here the recording stand-in through
// LD_LIBRARY_PATH) comes before the monitor installed with the tracker.
TEST_P(InstallTree, ADriverOnTheLibraryPathIsTakenBeforeTheInstalledOne) {
    ASSERT_NO_FATAL_FAILURE(install());
    const fs::path recording = root / "calls.txt";
    extraEnvironment.push_back({hardsid_recording::kFileVariable, recording.string()});
    extraEnvironment.push_back({"LD_LIBRARY_PATH", HARDSID_RECORDER_DIR});
    ASSERT_NO_FATAL_FAILURE(startInstalled({}));
    EXPECT_EQ(screenShows({{0, 0, "hardsid.dll initialized"}}), "");
    const std::vector<hardsid_recording::Call> calls = hardsid_recording::readCalls(recording.string());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].kind, "load");
    EXPECT_EQ(readFile(log), "older lines\r\n") << "the installed monitor was loaded";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, InstallTree, testing::ValuesIn(kLayouts));

}  // namespace
