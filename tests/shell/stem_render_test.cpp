// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --render --stems as a real process: each voice file holds its voice alone, the
// voice files of a chip add up to its channel of the mix (within the tolerance the README
// states), the chip files are the mix's channels, every file is as long as the mix, and bad
// command lines, failures and interruptions leave no file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song_test_support.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 120;
constexpr int kVoices = 6;
const std::string kProgram = std::string(TESSDUO_BINARY_DIR) + "/tessduo";

// The README's tolerance for a chip's three voice files added up against its channel of the
// mix, as parts of the mix channel's RMS: without the constant offset (each voice file carries
// the chip's resting level, so three of them count it three times), and with it.
constexpr double kSumTolerance = 0.02;
constexpr double kSumToleranceWithOffset = 0.05;

struct Wav {
    int channels = 0, rate = 0, bits = 0;
    uint32_t dataSize = 0;
    std::vector<int16_t> samples;   // interleaved
    size_t frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

uint32_t le(const Bytes& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

Wav readWav(const std::string& path) {
    const Bytes file = readWholeFile(path);
    Wav wav;
    EXPECT_GE(file.size(), 44u) << path;
    if (file.size() < 44) return wav;
    EXPECT_EQ(std::memcmp(&file[0], "RIFF", 4), 0) << path;
    EXPECT_EQ(std::memcmp(&file[36], "data", 4), 0) << path;
    EXPECT_EQ(le(file, 20, 2), 1u) << path;
    wav.channels = int(le(file, 22, 2));
    wav.rate = int(le(file, 24, 4));
    wav.bits = int(le(file, 34, 2));
    wav.dataSize = le(file, 40, 4);
    EXPECT_EQ(le(file, 4, 4), 36 + wav.dataSize) << path;
    EXPECT_EQ(le(file, 32, 2), uint32_t(wav.channels * 2)) << path;
    EXPECT_EQ(size_t(wav.dataSize), file.size() - 44) << path;
    for (size_t at = 44; at + 1 < file.size(); at += 2) wav.samples.push_back(int16_t(le(file, at, 2)));
    return wav;
}

std::vector<double> channel(const Wav& wav, int side) {
    std::vector<double> out;
    for (size_t i = size_t(side); i < wav.samples.size(); i += size_t(wav.channels)) out.push_back(wav.samples[i]);
    return out;
}

// RMS about the mean of samples [from, to).
double acRms(const std::vector<double>& v, size_t from, size_t to) {
    to = std::min(to, v.size());
    if (to <= from) return 0;
    double sum = 0, squares = 0;
    for (size_t i = from; i < to; ++i) sum += v[i], squares += v[i] * v[i];
    const double n = double(to - from), mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

double rms(const std::vector<double>& v) {
    double squares = 0;
    for (double x : v) squares += x * x;
    return v.empty() ? 0 : std::sqrt(squares / double(v.size()));
}

std::string stemName(const std::string& out, const std::string& suffix) {
    return out.substr(0, out.size() - 4) + "-" + suffix + ".wav";
}

std::vector<std::string> stemSuffixes() {
    std::vector<std::string> s;
    for (int v = 1; v <= kVoices; ++v) s.push_back("ch" + std::to_string(v));
    s.push_back("sid1");
    s.push_back("sid2");
    return s;
}

// Voices take turns: channel c plays one sawtooth note, released halfway, in the c-th
// pattern of the song and rests in the others; the song ends after six patterns.
constexpr int kRows = 16;
constexpr int kFramesPerRow = 6;   // tempo 5 after a play from the start
constexpr int kPlayerFramesPerSecond = 50;
void buildTurnsSong() {
    clearSong(kClearAll);
    std::strcpy(song.name, "Stem turns");
    Instrument& instrument = song.instruments[1];
    instrument.attackDecay = 0x09;
    instrument.sustainRelease = 0xA0;
    song.wavetables[1].pairs[0] = {0x21, 0x00};
    song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
    clearPattern(song.patterns[0], kRows);
    for (int c = 0; c < kVoices; ++c) {
        Pattern& pattern = song.patterns[1 + c];
        clearPattern(pattern, kRows);
        pattern.rows[0] = {static_cast<uint8_t>(0x30 + c * 2), static_cast<uint8_t>(1 << kInfoInstrumentShift), 0};
        pattern.rows[kRows / 2] = {kNoteKeyOff, 0, 0};
    }
    for (int c = 0; c < kVoices; ++c) {
        std::vector<uint8_t> entries(kVoices, 0);
        entries[size_t(c)] = static_cast<uint8_t>(1 + c);
        setOrderlistEntries(0, c, entries, kVoices);
    }
    recountSong();
}

class StemRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::create_directories(dir.file("config"));
    }

    CommandResult run(const std::vector<std::string>& arguments, const std::string& streams = "2>&1") {
        std::string command =
            "cd '" + dir.path + "' && XDG_CONFIG_HOME='" + dir.file("config") + "' '" + kProgram + "'";
        for (const std::string& a : arguments) command += " '" + a + "'";
        return runCommand({"/bin/sh", "-c", command + " " + streams}, kTimeout);
    }

    std::string writeTurnsSong() {
        buildTurnsSong();
        ByteWriter out;
        encodeSongForSave(out);
        const std::string path = dir.file("turns.sng");
        writeWholeFile(path, out.bytes);
        return path;
    }

    TempDir dir{"tessduo-stems"};
};

TEST_F(StemRender, EachVoiceFileHoldsOnlyItsVoice) {
    const std::string song = writeTurnsSong();
    const std::string out = dir.file("turns.wav");
    const CommandResult result = run({"--render", song, out, "--stems"});
    ASSERT_EQ(result.status, 0) << result.output;
    const Wav mix = readWav(out);
    ASSERT_GT(mix.rate, 0);
    const size_t turn = size_t(kRows) * kFramesPerRow * size_t(mix.rate) / kPlayerFramesPerSecond;
    // The song ends on its last row's frames, a little before six whole turns.
    ASSERT_GE(mix.frames(), turn * (kVoices - 1) + turn / 2);
    std::vector<std::vector<double>> voices;
    for (int v = 1; v <= kVoices; ++v) voices.push_back(channel(readWav(stemName(out, "ch" + std::to_string(v))), 0));
    for (int turnOf = 0; turnOf < kVoices; ++turnOf) {
        SCOPED_TRACE("turn of channel " + std::to_string(turnOf + 1));
        // The sounding first half of the turn, away from its edges.
        const size_t from = turn * size_t(turnOf) + turn / 16, to = turn * size_t(turnOf) + turn / 2;
        const double playing = acRms(voices[size_t(turnOf)], from, to);
        EXPECT_GT(playing, 1000.0);
        const double mixSide = acRms(channel(mix, turnOf / 3), from, to);
        EXPECT_NEAR(playing, mixSide, 0.05 * mixSide) << "the voice alone is what the mix plays then";
        for (int v = 0; v < kVoices; ++v) {
            if (v == turnOf) continue;
            EXPECT_LT(acRms(voices[size_t(v)], from, to), 0.001 * playing) << "channel " << v + 1 << " sounds";
        }
    }
}

TEST_F(StemRender, NamesAlignmentAndChipFiles) {
    const std::string song = writeTurnsSong();
    const std::string out = dir.file("named.wav");
    const CommandResult result = run({"--render", song, out, "--stems", "/I1"});
    ASSERT_EQ(result.status, 0) << result.output;
    std::vector<std::string> expected = {"config", "named.wav", "turns.sng"};
    for (const std::string& s : stemSuffixes()) expected.push_back("named-" + s + ".wav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    const Wav mix = readWav(out);
    EXPECT_EQ(mix.channels, 2);
    for (const std::string& s : stemSuffixes()) {
        SCOPED_TRACE(s);
        const Wav stem = readWav(stemName(out, s));
        EXPECT_EQ(stem.channels, 1);
        EXPECT_EQ(stem.bits, 16);
        EXPECT_EQ(stem.rate, mix.rate);
        EXPECT_EQ(stem.frames(), mix.frames());
    }
    EXPECT_EQ(channel(readWav(stemName(out, "sid1")), 0), channel(mix, 0));
    EXPECT_EQ(channel(readWav(stemName(out, "sid2")), 0), channel(mix, 1));

    // The mix is the file a render without stems writes.
    const std::string alone = dir.file("alone.wav");
    ASSERT_EQ(run({"--render", song, alone, "/I1"}).status, 0);
    EXPECT_EQ(readWholeFile(alone), readWholeFile(out));

    // A name without an extension gets ".wav" after the suffix.
    const CommandResult bare = run({"--render", song, dir.file("bare"), "--stems", "--seconds", "1"});
    ASSERT_EQ(bare.status, 0) << bare.output;
    EXPECT_TRUE(std::filesystem::exists(dir.file("bare")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("bare-ch6.wav")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("bare-sid2.wav")));
}

// How far the voice files add up to the mix on the demo songs: the sum and the mix differ
// because the filter and the mixer are not linear.
TEST_F(StemRender, VoiceFilesAddUpToTheMixOnTheDemoSongs) {
    for (const char* name : {"clockwork_garden", "night_ferry"}) {
        SCOPED_TRACE(name);
        const std::string song = std::string(TESSDUO_SOURCE_DIR) + "/examples/" + name + ".sng";
        const std::string out = dir.file(std::string(name) + ".wav");
        const CommandResult result = run({"--render", song, out, "--stems", "--seconds", "60"});
        ASSERT_EQ(result.status, 0) << result.output;
        const Wav mix = readWav(out);
        for (int chip = 0; chip < 2; ++chip) {
            const std::vector<double> side = channel(mix, chip);
            std::vector<double> difference(side.size(), 0);
            for (int v = 0; v < 3; ++v) {
                const std::vector<double> voice =
                    channel(readWav(stemName(out, "ch" + std::to_string(chip * 3 + v + 1))), 0);
                ASSERT_EQ(voice.size(), side.size());
                for (size_t i = 0; i < side.size(); ++i) difference[i] += voice[i];
            }
            for (size_t i = 0; i < side.size(); ++i) difference[i] -= side[i];
            const double mixRms = acRms(side, 0, side.size());
            ASSERT_GT(mixRms, 1000.0);
            const double withoutOffset = acRms(difference, 0, difference.size()) / mixRms;
            const double withOffset = rms(difference) / mixRms;
            std::printf("%s chip %d: sum of voices against the mix %.4f of its RMS (%.4f with the offset)\n", name,
                        chip + 1, withoutOffset, withOffset);
            EXPECT_LE(withoutOffset, kSumTolerance);
            EXPECT_LE(withOffset, kSumToleranceWithOffset);
            // Not trivially close: the voices do carry the sound.
            EXPECT_GT(withoutOffset, 0.0);
        }
    }
}

TEST_F(StemRender, BadCommandLinesFailWithAMessage) {
    const std::string song = writeTurnsSong();
    const std::vector<std::vector<std::string>> lines = {
        {"--stems"},
        {song, "--stems"},
        {"--stems", song, dir.file("x.wav")},
        {"--pack", song, dir.file("x.sid"), "--stems"},
    };
    for (const auto& line : lines) {
        const CommandResult result = run(line);
        EXPECT_EQ(result.status, 1) << line.back();
        EXPECT_EQ(result.output, "tessduo: --stems belongs to --render\n");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "turns.sng"}));
}

// A stem that cannot be written stops the render before anything is written.
TEST_F(StemRender, AStemThatCannotBeWrittenLeavesNoFile) {
    const std::string song = writeTurnsSong();
    std::filesystem::create_directories(dir.file("out-ch4.wav"));
    const CommandResult result = run({"--render", song, dir.file("out.wav"), "--stems"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.rfind("tessduo: cannot write " + dir.file("out-ch4.wav") + ": ", 0), 0u) << result.output;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "out-ch4.wav", "turns.sng"}));
}

TEST_F(StemRender, InterruptedRenderLeavesNoFile) {
    const std::string song = writeTurnsSong();
    const std::string out = dir.file("cut.wav");
    const std::string log = dir.file("log");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(logFd, 0);
        std::signal(signal, SIG_DFL);
        // An hour with interpolation: far longer than the signal takes to arrive.
        const pid_t pid = startProcess({kProgram, "--render", song, out, "--stems", "--seconds", "3600", "/I1"},
                                       environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}}), dir.path, logFd);
        close(logFd);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(waitForSignalHandler(pid, signal, kTimeout), 1);
        kill(pid, signal);
        EXPECT_EQ(waitForExit(pid, kTimeout), 1);
        const Bytes message = readWholeFile(log);
        EXPECT_EQ(std::string(message.begin(), message.end()), "tessduo: interrupted, " + out + " not written\n");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config", "log", "turns.sng"}));
    }
}

// The line counts the voice passes too: it never goes back and shows 100% once, at the end.
TEST_F(StemRender, ProgressCoversAllPasses) {
    const std::string song = writeTurnsSong();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const pid_t pid = startProcess({kProgram, "--render", song, dir.file("p.wav"), "--stems", "--seconds", "60", "/I1"},
                                   environmentWith({{"XDG_CONFIG_HOME", dir.file("config")}}), dir.path, slave);
    close(slave);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, size_t(n));
    close(master);
    EXPECT_EQ(waitForExit(pid, kTimeout), 0) << shown;
    std::vector<int> percents;
    for (size_t at = 0; (at = shown.find("\rRendering ", at)) != std::string::npos; ++at)
        percents.push_back(std::atoi(shown.c_str() + at + 11));
    ASSERT_GT(percents.size(), 2u) << shown;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << shown;
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1) << shown;
}

TEST_F(StemRender, HelpNamesTheOption) {
    const CommandResult result = run({"--help"}, "2>/dev/null");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find("--stems"), std::string::npos);
    EXPECT_NE(result.output.find("OUT-ch1.wav"), std::string::npos);
}

}  // namespace
