// SPDX-License-Identifier: GPL-2.0-or-later
// A first session as a new user has it, in the real tracker in an X window (run under
// xvfb-run) with SDL's disk audio driver: no configuration file yet; an instrument with a
// wavetable is typed in, then a melody on channel 1 and a bass line on channel 4; F1 plays them
// on both chips; F11 saves the song, Escape and "y" quit; the tracker started again with the
// saved file shows the same song; F9 packs it into a SID file that a real SID player plays on
// both sides.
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

constexpr const char* kSidPlayer = "/usr/bin/sidplayfp";
constexpr size_t kRate = 44100;
constexpr int kChannel4Column = 33;

class NewUserWindow : public TrackerWindow {
protected:
    void TearDown() override {
        TrackerWindow::TearDown();
        unsetenv("SDL_DISKAUDIOFILE");
    }

    void pressAll(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) press(key);
    }

    std::string screenShows(const std::vector<TextCheck>& texts) {
        return waitForScreen([&](const Image& image) { return compareCells(image, scale, font, texts); });
    }

    // The disk driver writes what it plays at the pace of real time.
    void waitForAudio(const fs::path& played, size_t frames) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kScreenSeconds);
        while (framesIn(played) < frames && running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Row r of a channel's pattern as the pattern editor shows it while its cursor is on row 8.
    static TextCheck line(int column, int r, const char* body) { return {column + 2, 14 - (8 - r), body, kGreyRgb, kBlackRgb}; }

    std::vector<TextCheck> typedRows() const {
        return {line(0, 0, "C-401000"), line(0, 1, "E-401000"), line(0, 2, "G-401000"), line(0, 3, "C-501000"),
                line(0, 4, "G-401000"), line(0, 5, "E-401000"), line(0, 6, "C-401000"), line(0, 7, "===00000"),
                line(kChannel4Column, 0, "C-201000"), line(kChannel4Column, 1, "---00000"),
                line(kChannel4Column, 2, "G-201000"), line(kChannel4Column, 3, "---00000"),
                line(kChannel4Column, 4, "F-201000"), line(kChannel4Column, 5, "---00000"),
                line(kChannel4Column, 6, "G-201000"), line(kChannel4Column, 7, "===00000")};
    }

    void quit() {
        press("Escape");
        ASSERT_EQ(screenShows({{31, 27, "Really Quit (y/n)?", kWhiteRgb, kBlackRgb}}), "");
        press("y");
        EXPECT_EQ(finish(), 0);
    }
};

TEST_F(NewUserWindow, TypePlaySaveLoadAndPackATune) {
    ASSERT_FALSE(fs::exists(configFile()));
    const fs::path work = root / "work";
    const fs::path played = root / "played.raw";
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    startWindow({}, "disk");
    ASSERT_EQ(screenShows({{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}, {0, 2, "CH1 PATT00"}}), "");

    // Instrument 1: attack/decay 0A, sustain/release A9, pulse 80 sweeping by 20 between 40
    // and C0, no filter; its wavetable plays pulse an octave up for one tick, then the note.
    pressAll({"F7", "0", "a", "a", "9", "8", "0", "2", "0", "4", "0", "c", "0", "0", "0", "Right", "Right"});
    pressAll({"4", "1", "0", "c", "4", "1", "0", "0", "f", "f", "0", "0"});

    // A melody in octave 4 on channel 1, then a bass line in octave 2 on channel 4.
    pressAll({"F5", "space", "KP_Multiply", "KP_Multiply", "z", "c", "b", "q", "b", "c", "z", "Return"});
    for (int k = 0; k < 18; ++k) press("Right");
    for (int k = 0; k < 8; ++k) press("Up");
    pressAll({"KP_Divide", "KP_Divide", "z", "BackSpace", "b", "BackSpace", "v", "BackSpace", "b", "Return"});
    std::vector<TextCheck> typed = typedRows();
    typed.push_back({0, 27, "EDITMODE", kLightGreenRgb});
    ASSERT_EQ(screenShows(typed), "");

    // F4 silences the test notes (a key off typed within one sound buffer of its note does
    // not stop the note, which starts after it); then F1 plays the song on both chips.
    press("F4");
    waitForAudio(played, framesIn(played) + 2 * kRate);
    const size_t beforePlay = framesIn(played);
    press("F1");
    ASSERT_EQ(screenShows({{10, 26, "PLAYING", kWhiteRgb, kBlackRgb}}), "");
    waitForAudio(played, beforePlay + 3 * kRate);
    press("F4");
    {
        const std::vector<uint8_t> audio = bytesOf(played);
        SCOPED_TRACE("F1 at frame " + std::to_string(beforePlay) + " of " + std::to_string(audio.size() / 4));
        EXPECT_LT(largestSwing(audio, 0, 1, beforePlay - kRate / 2, beforePlay), 200) << "sound before F1";
        EXPECT_GT(largestSwing(audio, 0, 0, beforePlay, beforePlay + 3 * kRate), 2000) << "channel 1 not heard";
        EXPECT_GT(largestSwing(audio, 0, 1, beforePlay, beforePlay + 3 * kRate), 2000) << "channel 4 not heard";
    }

    // F11 saves under a typed name; the extension comes by itself.
    press("F11");
    ASSERT_EQ(screenShows({{6, 3, "SAVE SONG ", kWhiteRgb, kBlueRgb}, {6, 21, "NAME:   ", kWhiteRgb}}), "");
    pressAll({"t", "u", "n", "e", "Return"});
    ASSERT_EQ(screenShows({{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}}), "");
    quit();
    EXPECT_EQ(readConfig(), kDefaultConfigBytes);

    // What was typed is in the file.
    const fs::path tune = work / "tune.sng";
    const std::vector<uint8_t> saved = bytesOf(tune);
    ASSERT_FALSE(saved.empty());
    ASSERT_EQ(loadSong(tune.string()), 1);
    const Instrument& lead = song.instruments[1];
    EXPECT_EQ(std::vector<int>({lead.attackDecay, lead.sustainRelease, lead.pulse, lead.pulseSpeed,
                                lead.pulseLimitLow, lead.pulseLimitHigh, lead.filterStep}),
              std::vector<int>({0x0A, 0xA9, 0x80, 0x20, 0x40, 0xC0, 0x00}));
    const WavePair* wave = song.wavetables[1].pairs;
    EXPECT_EQ(std::vector<int>({wave[0].waveform, wave[0].note, wave[1].waveform, wave[1].note, wave[2].waveform}),
              std::vector<int>({0x41, 0x0C, 0x41, 0x00, 0xFF}));
    EXPECT_EQ(song.patterns[0].rows[3].note, 5 * kNotesPerOctave);
    EXPECT_EQ(song.patterns[3].rows[4].note, 2 * kNotesPerOctave + 5);

    // Started again with the file on the command line: the same rows on screen.
    startWindow({tune.string()});
    pressAll(std::vector<std::string>(8, "Down"));
    ASSERT_EQ(screenShows(typedRows()), "");

    // F9: the Standard playroutine at $1000 with the chips at $D400 and $D500, as a SID file.
    press("F9");
    ASSERT_EQ(screenShows({{1, 2, "SELECT PLAYROUTINE: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", kWhiteRgb}}), "");
    press("Return");
    ASSERT_EQ(screenShows({{1, 16, "$1000 Ok address.", kLightGreenRgb}}), "");
    press("Return");
    ASSERT_EQ(screenShows({{1, 19, "$D400", kLightGreenRgb}}), "");
    press("Return");
    ASSERT_EQ(screenShows({{1, 22, "$D500", kLightGreenRgb}}), "");
    press("Return");
    ASSERT_EQ(screenShows({{1, 25, "PRG - C64 native format", kLightGreenRgb}}), "");
    press("Down");
    ASSERT_EQ(screenShows({{1, 25, "SID - SIDPlay music file format", kLightGreenRgb}}), "");
    press("Return");
    ASSERT_EQ(screenShows({{6, 21, "NAME:   ", kWhiteRgb}}), "");
    pressAll({"t", "u", "n", "e", "Return"});
    ASSERT_EQ(screenShows({{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}}), "");
    quit();
    EXPECT_EQ(bytesOf(tune), saved) << "the session changed the song file";

    const fs::path sid = work / "tune.sid", wav = root / "tune.wav";
    ASSERT_TRUE(fs::exists(sid));
    const CommandResult r = runCommand({kSidPlayer, "-q", "-t3", "-w" + wav.string(), sid.string()}, 120);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<uint8_t> audio = bytesOf(wav);
    ASSERT_GT(audio.size(), 44u + 4 * 2 * kRate);
    ASSERT_EQ(audio[22], 2) << "a stereo WAV file";
    EXPECT_GT(largestSwing(audio, 44, 0, kRate / 10, 3 * kRate), 2000) << "left side silent";
    EXPECT_GT(largestSwing(audio, 44, 1, kRate / 10, 3 * kRate), 2000) << "right side silent";
}

}  // namespace
