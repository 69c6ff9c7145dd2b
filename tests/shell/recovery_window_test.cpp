// SPDX-License-Identifier: GPL-2.0-or-later
// Recovery copies in the real tracker in an X window (run under xvfb-run): notes typed, the
// tracker ended every way a session can end it (the window's close button, SIGTERM, SIGHUP,
// the X server going away, SIGKILL after a pause), started again, and the recovery prompt
// brings the notes back; "n" keeps the copy aside; the musician's own quit and a saved song
// leave nothing behind. Each test's state folder is its own.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/tracker_window.h"
#include "support/x_close_request.h"
#include "support/x_server.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPromptRow = 27;
constexpr int kCopySeconds = 12;   // a change reaches the copy within about 10 s

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class RecoveryWindow : public TrackerWindow {
protected:
    // The note cells of channel 1 on two screen rows, in grey as rows off the edit row.
    std::function<std::string(const Image&)> notesShow(int row, const std::string& first,
                                                      const std::string& second) {
        return [this, row, first, second](const Image& image) {
            std::string d = compareText(image, 2, row, first, kGreyRgb, kBlackRgb);
            if (d.empty()) d = compareText(image, 2, row + 1, second, kGreyRgb, kBlackRgb);
            return d;
        };
    }

    std::function<std::string(const Image&)> mainScreenShows() {
        return [this](const Image& image) {
            return compareText(image, 0, kPromptRow, "JAM MODE", kLightGreenRgb, kBlackRgb);
        };
    }

    // Edit mode, then C-2 and D-2 into the first two rows of channel 1.
    void typeNotes() {
        ASSERT_EQ(waitForScreen(mainScreenShows()), "");
        press("space");
        press("z");
        press("x");
        ASSERT_EQ(waitForScreen(notesShow(12, "C-2", "D-2")), "") << "typed";
    }

    // This run's copies: recovery copies not kept aside.
    std::vector<std::string> copies() const {
        std::vector<std::string> found;
        for (const std::string& name : namesIn(recoveryFolder()))
            if (endsWith(name, ".sng") && !startsWith(name, "kept-")) found.push_back(name);
        return found;
    }
    std::vector<std::string> kept() const {
        std::vector<std::string> found;
        for (const std::string& name : namesIn(recoveryFolder()))
            if (startsWith(name, "kept-")) found.push_back(name);
        return found;
    }

    bool waitUntil(const std::function<bool()>& done, int seconds = kScreenSeconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool waitForCopy(int seconds) {
        return waitUntil([&] { return !copies().empty(); }, seconds);
    }

    // Once the copy holds C-2 and D-2, E-2 into row 2: a copy that holds it too was written
    // by the end that follows at once, well before the delay after the change.
    void typeAfterTheCopy() {
        ASSERT_TRUE(waitForCopy(kCopySeconds)) << "no copy within about 10 s";
        press("c");
        ASSERT_EQ(waitForScreen(notesShow(12, "D-2", "E-2")), "") << "typed after the copy";
    }

    // The copy's song: the notes of the first rows of pattern 0, C-2, D-2 and E-2 as typed.
    void expectCopyHoldsNotes(int notes = 3) {
        const std::vector<std::string> found = copies();
        ASSERT_EQ(found.size(), 1u);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(readFileBytes((recoveryFolder() / found[0]).c_str(), 1 << 20, bytes), 1);
        ASSERT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
        constexpr int kTyped[] = {2 * kNotesPerOctave, 2 * kNotesPerOctave + 2, 2 * kNotesPerOctave + 4};
        for (int row = 0; row < notes; ++row) EXPECT_EQ(song.patterns[0].rows[row].note, kTyped[row]) << row;
        EXPECT_EQ(song.patterns[0].rows[notes].note, kNoteRest);
    }

    // The question as the tracker words it for the copy left now, centred on 80 columns.
    TextCheck promptFor(const std::string& name) const {
        const std::vector<std::string> found = copies();
        struct stat info {};
        if (!found.empty()) stat((recoveryFolder() / found[0]).c_str(), &info);
        tm local{};
        localtime_r(&info.st_mtime, &local);
        char time[8];
        std::strftime(time, sizeof time, "%H:%M", &local);
        static std::string text;
        text = "Recover unsaved song " + name + " from " + time + " (y/n)?";
        return {int(80 - text.size()) / 2, kPromptRow, text.c_str(), kWhiteRgb, kBlackRgb};
    }

    void expectPrompt(const std::string& name) {
        const TextCheck prompt = promptFor(name);
        EXPECT_EQ(waitForScreen([&](const Image& image) { return compareCells(image, scale, font, {prompt}); }),
                  "");
    }

    // After a start whose prompt was answered "y": the cursor is on row 0 after the load,
    // the edit row shows C-2 and the two rows below it D-2 and E-2; two Downs put C-2 and
    // D-2 where they were typed.
    void expectNotesBack() {
        EXPECT_EQ(waitForScreen(notesShow(15, "D-2", "E-2")), "") << "recovered";
        press("Down");
        press("Down");
        EXPECT_EQ(waitForScreen(notesShow(12, "C-2", "D-2")), "") << "recovered";
    }

    void expectNoPrompt() {
        ASSERT_EQ(waitForScreen(mainScreenShows()), "");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Image image;
        ASSERT_TRUE(screenshot(&image));
        EXPECT_EQ(compareText(image, 0, kPromptRow, "JAM MODE", kLightGreenRgb, kBlackRgb), "");
    }

    // Typed, ended by `end`, started again: the prompt, "y", the notes. A tracker that ends
    // by itself ends with 0; SIGKILL ends it with 128 + 9.
    void recoverAfter(const std::function<void()>& end, int status = 0) {
        startWindow();
        typeNotes();
        typeAfterTheCopy();
        end();
        EXPECT_EQ(finish(), status);
        expectCopyHoldsNotes();
        startWindow();
        expectPrompt("(untitled)");
        press("y");
        expectNotesBack();
        EXPECT_EQ(caption(), "*Tessera Stereo") << "a recovered song is not saved";
    }

    std::string caption() {
        std::string name = runCommand({kXdotool, "getwindowname", window}, kToolSeconds).output;
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
};

TEST_F(RecoveryWindow, CloseButtonThenYes) {
    recoverAfter([&] { ASSERT_TRUE(sendCloseRequest(window)); });
    // The recovery was one undo step.
    press("ctrl+z");
    EXPECT_EQ(waitForScreen(notesShow(15, "---", "---")), "") << "the recovery undone";
    press("ctrl+y");
    EXPECT_EQ(waitForScreen(notesShow(15, "D-2", "E-2")), "") << "and redone";
    // The copy now is this run's own; the one it was recovered from is gone.
    EXPECT_TRUE(waitForCopy(kCopySeconds));
    EXPECT_EQ(copies().size(), 1u);
    EXPECT_TRUE(kept().empty());
    // Escape and "y": the musician's own choice, nothing stays behind.
    press("Escape");
    press("y");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(namesIn(recoveryFolder()), std::vector<std::string>{});
}

TEST_F(RecoveryWindow, SigtermThenYes) {
    recoverAfter([&] { ASSERT_EQ(kill(pid, SIGTERM), 0); });
}

TEST_F(RecoveryWindow, SigintThenYes) {
    recoverAfter([&] { ASSERT_EQ(kill(pid, SIGINT), 0); });
}

// A dialog open when the end comes: the file dialog, then the help screen.
TEST_F(RecoveryWindow, SigtermWithTheFileDialogOpenThenYes) {
    recoverAfter([&] {
        press("F10");
        ASSERT_EQ(waitForScreen([&](const Image& image) {
                      return compareText(image, 6, 3, "LOAD SONG ", kWhiteRgb, kBlueRgb);
                  }),
                  "");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
    });
}

TEST_F(RecoveryWindow, CloseButtonWithTheHelpScreenOpenThenYes) {
    recoverAfter([&] {
        press("F12");
        ASSERT_EQ(waitForScreen([&](const Image& image) {
                      // Its 52-cell title centred on 80.
                      return compareText(image, 14, 0, "TESSERA online help", kWhiteRgb, kBlueRgb);
                  }),
                  "");
        ASSERT_TRUE(sendCloseRequest(window));
    });
}

TEST_F(RecoveryWindow, SighupThenYes) {
    recoverAfter([&] { ASSERT_EQ(kill(pid, SIGHUP), 0); });
}

TEST_F(RecoveryWindow, SigkillAfterAPauseThenYes) {
    recoverAfter([&] {
        std::this_thread::sleep_for(std::chrono::seconds(15));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
    }, 128 + SIGKILL);
}

// The close request comes while the pattern length prompt is open, which stays open: the copy
// is brought up to date there, so the SIGKILL of a logout that follows loses nothing.
TEST_F(RecoveryWindow, CloseDuringThePatternLengthPromptThenSigkill) {
    recoverAfter([&] {
        press("shift+Escape");
        press("n");   // orderlists
        press("y");   // patterns
        press("n");
        press("n");
        press("n");
        ASSERT_EQ(waitForScreen([&](const Image& image) {
                      return compareText(image, 30, kPromptRow, "Pattern length:", kWhiteRgb, kBlackRgb);
                  }),
                  "");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(running()) << "the pattern length prompt stays open";
        ASSERT_EQ(kill(pid, SIGKILL), 0);
    }, 128 + SIGKILL);
}

TEST_F(RecoveryWindow, NoKeepsTheCopyAside) {
    startWindow();
    typeNotes();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    startWindow();
    expectPrompt("(untitled)");
    press("n");
    EXPECT_EQ(waitForScreen(notesShow(15, "---", "---")), "") << "an empty song";
    EXPECT_EQ(caption(), "Tessera Stereo");
    EXPECT_TRUE(copies().empty());
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_TRUE(endsWith(kept()[0], "-untitled.sng")) << kept()[0];
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);

    // Kept aside is not asked about again, and stays.
    startWindow();
    expectNoPrompt();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(kept().size(), 1u);
}

TEST_F(RecoveryWindow, EscapeAndYesLeaveNoCopy) {
    startWindow();
    typeNotes();
    ASSERT_TRUE(waitForCopy(kCopySeconds)) << "no copy within about 10 s";
    expectCopyHoldsNotes(2);
    press("Escape");
    press("y");
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(namesIn(recoveryFolder()), std::vector<std::string>{});
    startWindow();
    expectNoPrompt();
}

// Saved with F11, then closed: nothing unsaved, no copy, no prompt. Then a note more, a
// close, the prompt names the file, and F11 after "y" offers that same file.
TEST_F(RecoveryWindow, SavedSongLeavesNoCopyAndARecoveredOneSavesToItsFile) {
    const fs::path tune = root / "work" / "tune.sng";
    startWindow();
    typeNotes();
    press("F11");
    for (const char* key : {"t", "u", "n", "e"}) press(key);
    press("Return");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(tune) && caption() == "Tessera Stereo"; }))
        << "tune.sng not written, or the caption still marked: " << caption();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(namesIn(recoveryFolder()), std::vector<std::string>{});

    startWindow();
    expectNoPrompt();
    press("F10");
    press("Return");   // tune.sng, the only song in the folder
    ASSERT_EQ(waitForScreen(notesShow(15, "D-2", "---")), "") << "loaded";
    EXPECT_EQ(caption(), "Tessera Stereo");
    press("space");
    press("Down");
    press("Down");
    press("c");   // E-2 on row 2
    ASSERT_EQ(waitForScreen(notesShow(12, "D-2", "E-2")), "");
    ASSERT_TRUE(sendCloseRequest(window));
    EXPECT_EQ(finish(), 0);
    // The side file names the file the song was loaded from.
    const std::vector<std::string> left = copies();
    ASSERT_EQ(left.size(), 1u);
    std::vector<uint8_t> info;
    const fs::path infoFile = recoveryFolder() / (left[0].substr(0, left[0].size() - 4) + ".info");
    ASSERT_EQ(readFileBytes(infoFile.c_str(), 1 << 16, info), 1);
    EXPECT_NE(std::string(info.begin(), info.end()).find("source=" + fs::canonical(tune).string() + "\n"),
              std::string::npos)
        << std::string(info.begin(), info.end());

    startWindow();
    expectPrompt("tune.sng");
    press("y");
    ASSERT_EQ(waitForScreen(notesShow(15, "D-2", "E-2")), "") << "recovered";
    EXPECT_EQ(caption(), "*Tessera Stereo");
    press("F11");
    press("Return");   // the name the save starts from is the file's own
    ASSERT_TRUE(waitUntil([&] { return caption() == "Tessera Stereo"; })) << "still marked unsaved";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(readFileBytes(tune.c_str(), 1 << 20, bytes), 1);
    ASSERT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(song.patterns[0].rows[2].note, 2 * kNotesPerOctave + 4);   // E-2 is in the file
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(namesIn(recoveryFolder()), std::vector<std::string>{});
}

// The X server goes away under a tracker with unsaved notes: the copy is brought up to date
// before it ends, and the next start on another display offers it.
TEST_F(RecoveryWindow, LostDisplayThenYes) {
    XServer server;
    ASSERT_EQ(startXServer("1280x1024x24", &server), 1) << "Xvfb did not start";
    const Environment environment = environmentWith({{"DISPLAY", server.display},
                                                     {"XDG_CONFIG_HOME", (root / "config").string()},
                                                     {"XDG_STATE_HOME", stateHome().string()},
                                                     {"HOME", root.string()},
                                                     {"SDL_VIDEODRIVER", "x11"},
                                                     {"SDL_AUDIODRIVER", "dummy"}});
    const pid_t tracker = startProcess({program.string()}, environment, (root / "work").string());
    ASSERT_GT(tracker, 0);
    const std::string tool = "DISPLAY=" + server.display + " " + kXdotool +
                             " search --sync --onlyvisible --name '^Tessera' windowfocus --sync" +
                             " sleep 1 keydown space sleep 0.1 keyup space sleep 0.1" +
                             " keydown z sleep 0.1 keyup z sleep 0.1 keydown x sleep 0.1 keyup x sleep 0.5";
    ASSERT_EQ(runCommand({"/bin/sh", "-c", tool}, kToolSeconds).status, 0) << "no tracker window";
    ASSERT_TRUE(waitForCopy(kCopySeconds)) << "no copy within about 10 s";
    const std::string more = "DISPLAY=" + server.display + " " + kXdotool + " keydown c sleep 0.1 keyup c sleep 0.3";
    ASSERT_EQ(runCommand({"/bin/sh", "-c", more}, kToolSeconds).status, 0);
    stopXServer(&server, kToolSeconds);
    EXPECT_EQ(waitForExit(tracker, kToolSeconds), 0);
    expectCopyHoldsNotes();

    startWindow();
    expectPrompt("(untitled)");
    press("y");
    expectNotesBack();
}

// Two trackers at once: each keeps a copy of its own, and neither offers the other's while it
// runs. The next start asks about both, the newer first.
TEST_F(RecoveryWindow, TwoTrackersKeepCopiesOfTheirOwn) {
    startWindow();
    typeNotes();
    typeAfterTheCopy();
    const pid_t first = pid;
    // The fixture ends only the tracker it started last.
    struct EndAtExit {
        pid_t pid;
        ~EndAtExit() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitForExit(pid, kExitSeconds);
        }
    } firstTracker{first};

    startWindow();
    expectNoPrompt();
    press("space");
    press("c");   // E-2 on row 0
    ASSERT_TRUE(waitUntil([&] { return copies().size() == 2; }, kCopySeconds)) << "no second copy";
    std::vector<uint8_t> notes;
    for (const std::string& name : copies()) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(readFileBytes((recoveryFolder() / name).c_str(), 1 << 20, bytes), 1);
        ASSERT_EQ(loadSongFromBytes(bytes.data(), bytes.size()), 1);
        notes.push_back(song.patterns[0].rows[0].note);
    }
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<uint8_t>{2 * kNotesPerOctave, 2 * kNotesPerOctave + 4}));

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(waitForExit(first, kExitSeconds), 0);
    firstTracker.pid = -1;
    EXPECT_EQ(copies().size(), 2u);

    // The second tracker's copy is the newer one: it is asked about first.
    startWindow();
    ASSERT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 15, kPromptRow, "Recover unsaved song (untitled) from", kWhiteRgb,
                                     kBlackRgb);
              }),
              "");
    press("n");
    ASSERT_TRUE(waitUntil([&] { return kept().size() == 1; }, kToolSeconds));
    ASSERT_EQ(waitForScreen([&](const Image& image) {
                  return compareText(image, 15, kPromptRow, "Recover unsaved song (untitled) from", kWhiteRgb,
                                     kBlackRgb);
              }),
              "");
    press("y");
    expectNotesBack();   // the first tracker's C-2 and D-2
}

// A copy left behind, with a side file naming `source`, last written `age` seconds ago.
void leaveCopy(const fs::path& folder, const std::string& id, const fs::path& source, int age) {
    fs::create_directories(folder);
    clearSong(kClearAll);
    ByteWriter out;
    encodeSongForSave(out);
    const fs::path copy = folder / (id + ".sng");
    ASSERT_EQ(writeFileAtomic(copy.c_str(), out.bytes.data(), out.bytes.size()), 1);
    const std::string info = "source=" + source.string() + "\ntime=1\n";
    ASSERT_EQ(writeFileAtomic((folder / (id + ".info")).c_str(), reinterpret_cast<const uint8_t*>(info.data()),
                              info.size()),
              1);
    const time_t when = std::time(nullptr) - age;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
}

// The file was saved again after the copy was written (by another tracker, say): the copy is
// kept aside without a question. A copy whose file has gone is asked about.
TEST_F(RecoveryWindow, ACopyOlderThanItsFileIsKeptAsideWithoutAsking) {
    const fs::path tune = root / "work" / "tune.sng";
    clearSong(kClearAll);
    std::string name = tune.string();
    ASSERT_EQ(saveSong(name), 1);
    leaveCopy(recoveryFolder(), "100-1", tune, 3600);
    startWindow();
    expectNoPrompt();
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_TRUE(endsWith(kept()[0], "-tune.sng")) << kept()[0];
    EXPECT_TRUE(copies().empty());
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);

    leaveCopy(recoveryFolder(), "101-1", root / "work" / "gone.sng", 60);
    startWindow();
    expectPrompt("gone.sng");
    press("n");
    ASSERT_TRUE(waitUntil([&] { return kept().size() == 2; }, kToolSeconds));
}

// Twelve copies declined in one start: the ten newest stay aside.
TEST_F(RecoveryWindow, TheTenNewestKeptCopiesStay) {
    fs::create_directories(recoveryFolder());
    clearSong(kClearAll);
    ByteWriter out;
    encodeSongForSave(out);
    const time_t now = std::time(nullptr);
    for (int i = 0; i < 12; ++i) {
        const fs::path copy = recoveryFolder() / ("1" + std::to_string(i) + "-1.sng");
        ASSERT_EQ(writeFileAtomic(copy.c_str(), out.bytes.data(), out.bytes.size()), 1);
        // An hour apart, oldest first.
        const timespec times[2] = {{now - (12 - i) * 3600, 0}, {now - (12 - i) * 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    }
    startWindow();
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(waitForScreen([&](const Image& image) {
                      // The whole question is 49 cells, centred on 80.
                      return compareText(image, 15, kPromptRow, "Recover unsaved song (untitled) from", kWhiteRgb,
                                         kBlackRgb);
                  }),
                  "")
            << "prompt " << i;
        press("n");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_EQ(waitForScreen(mainScreenShows()), "");
    std::vector<std::string> names = kept();
    ASSERT_EQ(names.size(), 10u);
    // The two oldest went: the kept names start with their copies' dates.
    tm local{};
    const time_t oldestKept = now - 10 * 3600;
    localtime_r(&oldestKept, &local);
    char date[32];
    std::strftime(date, sizeof date, "kept-%Y-%m-%d-%H%M%S", &local);
    EXPECT_TRUE(startsWith(names[0], date)) << names[0] << " " << date;
    EXPECT_TRUE(copies().empty());
}

}  // namespace
