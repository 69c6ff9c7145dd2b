// SPDX-License-Identifier: GPL-2.0-or-later
// Notes from a MIDI program into the real tracker in an X window (run under xvfb-run), with
// SDL's disk audio driver: a JACK server with its dummy backend that the test starts under a
// name of its own, and the same through the ALSA sequencer where the machine has one. The
// notes are checked on the screen, in the saved song and in the captured sound; without any
// MIDI system the tracker says so once and the keys work as before.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"
#include "support/captured_audio.h"
#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kRate = 44100;
constexpr int kSendSeconds = 60;
constexpr const char* kJackd = "/usr/bin/jackd";
constexpr const char* kJackLsp = "/usr/bin/jack_lsp";
constexpr const char* kSequencer = "/dev/snd/seq";
constexpr int kLoud = 2000;    // swing of a sounding sawtooth within 10 ms
constexpr int kQuiet = 200;

const fs::path kMidiSend = fs::path(TESSDUO_BINARY_DIR) / "tests" / "midi_send";

// The pitch on the left side within frames [first, last), in Hz: the median time between two
// rises through the middle of the range (with a margin, so the steps of the wave do not count
// twice), so silence and the note's start and end around it do not matter.
double frequencyOf(const std::vector<uint8_t>& bytes, size_t first, size_t last) {
    last = std::min(last, bytes.size() / 4);
    if (last <= first) return 0;
    auto sample = [&](size_t f) { return int(int16_t(bytes[4 * f] | bytes[4 * f + 1] << 8)); };
    int low = 32767, high = -32768;
    for (size_t f = first; f < last; ++f) {
        low = std::min(low, sample(f));
        high = std::max(high, sample(f));
    }
    const int middle = (low + high) / 2, margin = (high - low) / 4;
    std::vector<size_t> rises;
    bool below = sample(first) < middle;
    for (size_t f = first; f < last; ++f) {
        if (below && sample(f) > middle + margin) {
            rises.push_back(f);
            below = false;
        } else if (!below && sample(f) < middle - margin) {
            below = true;
        }
    }
    if (rises.size() < 3) return 0;
    std::vector<size_t> periods;
    for (size_t i = 1; i < rises.size(); ++i) periods.push_back(rises[i] - rises[i - 1]);
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return double(kRate) / double(periods[periods.size() / 2]);
}

class MidiWindow : public TrackerWindow {
protected:
    void SetUp() override {
        TrackerWindow::SetUp();
        played = root / "played.raw";
        setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    }
    void TearDown() override {
        TrackerWindow::TearDown();
        stopJack();
        if (logFd >= 0) close(logFd);
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("JACK_DEFAULT_SERVER");
    }

    // A JACK server of the test's own; the tracker, jack_lsp and midi_send find it by the
    // name in JACK_DEFAULT_SERVER.
    void startJack() {
        const std::string name = "tessduo-test-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        jackPid = startProcess({kJackd, "--no-realtime", "-n", name, "-d", "dummy", "-r", "44100", "-p", "256"},
                               environmentWith({}), root.string(), jackLog());
        ASSERT_GT(jackPid, 0);
        ASSERT_TRUE(waitForJackPort("system:")) << "the JACK server did not come up";
    }
    void stopJack() {
        if (jackPid <= 0) return;
        kill(jackPid, SIGTERM);
        if (waitForExit(jackPid, kExitSeconds) < 0) kill(jackPid, SIGKILL);
        jackPid = -1;
    }
    int jackLog() {
        if (logFd >= 0) close(logFd);
        logFd = open((root / "jackd.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return logFd;
    }

    bool waitForJackPort(const std::string& port) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const CommandResult ports = runCommand({kJackLsp}, kToolSeconds);
            if (ports.status == 0 && ports.output.find(port) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Until jack_lsp shows the port connected to one of the tracker's.
    bool waitForConnection(const std::string& port) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
        while (std::chrono::steady_clock::now() < deadline) {
            const CommandResult listed = runCommand({kJackLsp, "-c", port}, kToolSeconds);
            if (listed.status == 0 && listed.output.find("   tessduo") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void sendNotes(const std::string& system, const std::vector<std::string>& steps) {
        std::vector<std::string> argv = {kMidiSend.string(), system, "tessduo"};
        argv.insert(argv.end(), steps.begin(), steps.end());
        const CommandResult sent = runCommand(argv, kSendSeconds);
        ASSERT_EQ(sent.status, 0) << sent.output;
    }

    std::string screenShows(const std::vector<TextCheck>& texts) {
        return waitForScreen([&](const Image& image) { return compareCells(image, scale, font, texts); });
    }

    // Row r of channel 1 as the pattern editor shows it while its cursor is on row `cursor`.
    static TextCheck line(int r, int cursor, const char* body) {
        return {2, 14 - (cursor - r), body, kGreyRgb, kBlackRgb};
    }

    void waitForAudio(size_t frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
        while (framesIn(played) < frames && running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Instrument 1: no attack or decay, full sustain, a short release; a plain sawtooth.
    void typeSawtooth() {
        for (const char* key : {"F7", "0", "0", "f", "4", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                "Right", "Right", "2", "1", "0", "0", "f", "f", "0", "0", "F5"})
            press(key);
    }

    // A note held for a second sounds for that second and stops with its release; in edit
    // mode three notes are written, and a note sent while the quit prompt waits is not; the
    // song saved with F11 holds them.
    void playHoldWriteAndSave(const std::string& system) {
        typeSawtooth();
        ASSERT_EQ(screenShows({{0, 27, "JAM MODE", kLightGreenRgb, kBlackRgb}}), "");
        waitForAudio(framesIn(played) + kRate / 2);
        const size_t beforeNote = framesIn(played);
        sendNotes(system, {"on:60", "wait:1000", "off:60"});
        const size_t released = framesIn(played);
        waitForAudio(released + kRate);
        {
            const std::vector<uint8_t> audio = bytesOf(played);
            SCOPED_TRACE("note sent at frame " + std::to_string(beforeNote) + ", released at " +
                         std::to_string(released));
            EXPECT_LT(largestSwing(audio, 0, 0, beforeNote - kRate / 2, beforeNote), kQuiet) << "sound before the note";
            EXPECT_GT(largestSwing(audio, 0, 0, beforeNote + kRate / 2, released), kLoud) << "the held note is not heard";
            // MIDI 60 is C-4, about 262 Hz with the PAL clock.
            EXPECT_NEAR(frequencyOf(audio, beforeNote, released), 261.7, 8.0) << "not the played pitch";
            EXPECT_LT(largestSwing(audio, 0, 0, released + kRate / 2, released + kRate), kQuiet)
                << "the note goes on after its release";
        }
        EXPECT_EQ(screenShows({line(1, 0, "---00000"), line(2, 0, "---00000")}), "") << "jam mode wrote notes";

        press("space");
        ASSERT_EQ(screenShows({{0, 27, "EDITMODE", kLightGreenRgb, kBlackRgb}}), "");
        sendNotes(system, {"on:60", "wait:50", "off:60", "wait:50", "on:64", "wait:50", "off:64", "wait:50",
                           "on:67", "wait:50", "off:67", "on:11", "on:106"});
        ASSERT_EQ(screenShows({line(0, 3, "C-401000"), line(1, 3, "E-401000"), line(2, 3, "G-401000")}), "");

        press("Escape");
        ASSERT_EQ(screenShows({{31, 27, "Really Quit (y/n)?", kWhiteRgb, kBlackRgb}}), "");
        sendNotes(system, {"on:72", "wait:50", "off:72"});
        press("n");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        press("F11");
        ASSERT_EQ(screenShows({{6, 21, "NAME:   ", kWhiteRgb}}), "");
        for (const char* key : {"m", "i", "d", "i", "Return"}) press(key);
        ASSERT_EQ(screenShows({{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}}), "");
        press("Escape");
        ASSERT_EQ(screenShows({{31, 27, "Really Quit (y/n)?", kWhiteRgb, kBlackRgb}}), "");
        press("y");
        EXPECT_EQ(finish(), 0);

        ASSERT_EQ(loadSong((root / "work" / "midi.sng").string()), 1);
        const PatternRow* rows = song.patterns[0].rows;
        EXPECT_EQ(std::vector<int>({rows[0].note, rows[1].note, rows[2].note, rows[3].note}),
                  std::vector<int>({0x30, 0x34, 0x37, kNoteRest}));
        EXPECT_EQ(rows[0].info >> kInfoInstrumentShift, 1);
        EXPECT_EQ(rows[2].info >> kInfoInstrumentShift, 1);
        EXPECT_EQ(song.instruments[1].sustainRelease, 0xF4) << "the instrument was not typed as meant";
    }

    fs::path played;
    pid_t jackPid = -1;
    int logFd = -1;
};

TEST_F(MidiWindow, NotesThroughJack) {
    ASSERT_NO_FATAL_FAILURE(startJack());
    startWindow({}, "disk");
    ASSERT_TRUE(waitForJackPort("tessduo:tessduo"));
    playHoldWriteAndSave("jack");
}

TEST_F(MidiWindow, NotesThroughTheAlsaSequencer) {
    if (access(kSequencer, R_OK | W_OK) != 0)
        GTEST_SKIP() << kSequencer << " is absent: this machine has no ALSA sequencer (snd-seq not loaded)";
    setenv("JACK_DEFAULT_SERVER", ("no-server-" + std::to_string(getpid())).c_str(), 1);
    startWindow({}, "disk");
    playHoldWriteAndSave("alsa");
}

// /Jname: the tracker connects by itself to a program's port of that name once it appears,
// and again after it went and came back, without a restart.
TEST_F(MidiWindow, NamedPortIsConnectedWhenItComesAndAgainAfterItWent) {
    ASSERT_NO_FATAL_FAILURE(startJack());
    startWindow({"/Jlive-keys"});
    ASSERT_TRUE(waitForJackPort("tessduo:tessduo"));
    press("space");
    ASSERT_EQ(screenShows({{0, 27, "EDITMODE", kLightGreenRgb, kBlackRgb}}), "");
    const int notes[] = {60, 62, 64};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path go = root / ("go" + std::to_string(round));
        const std::string note = std::to_string(notes[round]);
        const pid_t sender = startProcess({kMidiSend.string(), "jack", "--virtual", "live-keys", go.string(),
                                           "on:" + note, "wait:50", "off:" + note},
                                          environmentWith({}), root.string());
        ASSERT_GT(sender, 0);
        EXPECT_TRUE(waitForConnection("midi-send:live-keys")) << "the tracker did not connect";
        std::ofstream(go) << "go";
        EXPECT_EQ(waitForExit(sender, kSendSeconds), 0);
    }
    EXPECT_EQ(screenShows({line(0, 3, "C-401000"), line(1, 3, "D-401000"), line(2, 3, "E-401000")}), "");
}

// The JACK server stops and starts again while the tracker runs: the tracker goes on, and its
// port comes back and takes notes.
TEST_F(MidiWindow, JackServerRestartedWhileRunning) {
    ASSERT_NO_FATAL_FAILURE(startJack());
    startWindow();
    ASSERT_TRUE(waitForJackPort("tessduo:tessduo"));
    stopJack();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(running()) << "the tracker ended with the JACK server";
    ASSERT_NO_FATAL_FAILURE(startJack());
    ASSERT_TRUE(waitForJackPort("tessduo:tessduo")) << "the port did not come back";
    press("space");
    ASSERT_EQ(screenShows({{0, 27, "EDITMODE", kLightGreenRgb, kBlackRgb}}), "");
    sendNotes("jack", {"on:69", "wait:50", "off:69"});
    EXPECT_EQ(screenShows({line(0, 1, "A-401000")}), "");
}

// /J0: no port on the JACK server, and nothing said about MIDI.
TEST_F(MidiWindow, OffLeavesJackAlone) {
    ASSERT_NO_FATAL_FAILURE(startJack());
    captureOutput = true;
    startWindow({"/J0"});
    ASSERT_EQ(screenShows({{0, 27, "JAM MODE", kLightGreenRgb, kBlackRgb}}), "");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const CommandResult ports = runCommand({kJackLsp}, kToolSeconds);
    EXPECT_EQ(ports.output.find("tessduo"), std::string::npos) << ports.output;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(output(true), "");
    EXPECT_EQ(readConfig().substr(readConfig().rfind(' ')), " 0") << "the switch is stored";
}

// No sequencer and no JACK server: one line on standard error, and the keys write notes.
TEST_F(MidiWindow, WithoutAnyMidiSystemTheKeysWork) {
    if (access(kSequencer, F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer, so MIDI is there";
    setenv("JACK_DEFAULT_SERVER", ("no-server-" + std::to_string(getpid())).c_str(), 1);
    captureOutput = true;
    startWindow();
    press("space");
    press("z");
    press("x");
    EXPECT_EQ(screenShows({line(0, 2, "C-201000"), line(1, 2, "D-201000")}), "");
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    const std::string said = output(true);
    EXPECT_EQ(said.find(kNoMidiNotice), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

}  // namespace
