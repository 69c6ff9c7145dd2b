// SPDX-License-Identifier: GPL-2.0-or-later
// The mix of --render with each chip on a thread of its own against the render on one thread
// that it stands in for: the same bytes, in the same writes, with the same progress, for the
// demo songs and the export test song under every setting that changes how the chips or the
// player run. Real reSID chips, the real offline device and player; the last case also runs
// the real tessduo on one core (which renders on one thread) and on all of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "export_song.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/settings_file.h"
#include "song/settings.h"
#include "song/song_file.h"
#include "sound/offline_render.h"
#include "sound/sound_output.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kTimeout = 300;
const std::string kExamples = std::string(TESSDUO_SOURCE_DIR) + "/examples/";

// What the render hands its output, as it comes.
struct RecordedOutput final : RenderOutput {
    Bytes bytes;
    std::vector<int> writes;
    std::vector<std::pair<int64_t, double>> progresses;

    int write(const uint8_t* data, int frames) override {
        bytes.insert(bytes.end(), data, data + static_cast<size_t>(frames) * 4);
        writes.push_back(frames);
        return 1;
    }
    void progress(int64_t frames, double fraction) override { progresses.emplace_back(frames, fraction); }
};

struct RenderSettings {
    int sidModel = 0, interpolation = 0, hardRestartFrames = 2, speedMultiplier = 1, ntsc = 0;
    int mixRate = 44100, bufferMs = 200;
};

struct RenderResult {
    RecordedOutput output;
    int ok = 0;
    int64_t frames = 0;
    bool cutShort = false;
    bool heldAtTheEnd = false;   // both chips were held, quiet, when the render ended
};

Bytes exportSong(bool loops) {
    export_song::build(loops);
    return export_song::fileBytes();
}

void loadFreshSong(const Bytes& file) {
    addClearListener(playerClearListener);
    PlayerGuard guard;
    clearChannelStates();
    clearSong(kClearAll);
    std::memset(filterPrograms, 0, sizeof filterPrograms);
    ASSERT_EQ(loadSongFromBytes(file.data(), file.size()), 1);
}

// As --render runs: the song freshly loaded, the settings bounded, the offline device, a play
// from the start of subtune 0.
RenderResult render(const Bytes& file, const RenderSettings& s, const RenderLength& length, RenderThreads threads) {
    RenderResult result;
    loadFreshSong(file);
    settings = Settings{};
    settings.sidModel = s.sidModel;
    settings.interpolation = s.interpolation;
    settings.hardRestartFrames = s.hardRestartFrames;
    settings.speedMultiplier = s.speedMultiplier;
    settings.ntscTiming = s.ntsc;
    settings.mixRate = s.mixRate;
    settings.bufferLengthMs = s.bufferMs;
    boundPlayerSettings();
    EXPECT_EQ(initOfflineSound(settings.bufferLengthMs, settings.mixRate, settings.sidModel, settings.ntscTiming,
                               settings.speedMultiplier, settings.interpolation),
              1);
    startPlay(kRequestPlayFromStart, 0, 0);
    result.ok = renderOffline(length, result.output, result.frames, &result.cutShort, threads);
    result.heldAtTheEnd = soundOutput.chips[0]->holding() && soundOutput.chips[1]->holding();
    shutdownSound();
    return result;
}

int16_t sampleAt(const Bytes& frames, size_t frame, int side) {
    const size_t at = frame * 4 + size_t(side) * 2;
    return static_cast<int16_t>(frames[at] | frames[at + 1] << 8);
}

double sideRms(const Bytes& frames, int side) {
    const size_t count = frames.size() / 4;
    double squares = 0;
    for (size_t i = 0; i < count; ++i) squares += double(sampleAt(frames, i, side)) * sampleAt(frames, i, side);
    return count ? std::sqrt(squares / double(count)) : 0;
}

RenderLength seconds(double s) { return RenderLength{RenderEnd::Seconds, s, 0}; }
RenderLength passes(int n) { return RenderLength{RenderEnd::Passes, 0, n}; }
RenderLength toTheEnd() { return RenderLength{}; }

TEST(MixThreads, TwoThreadsRenderTheBytesOfOne) {
    const Bytes clockwork = readWholeFile(kExamples + "clockwork_garden.sng");
    const Bytes ferry = readWholeFile(kExamples + "night_ferry.sng");
    const Bytes looping = exportSong(true), ending = exportSong(false);
    ASSERT_FALSE(clockwork.empty());
    ASSERT_FALSE(ferry.empty());
    const struct {
        const char* what;
        const Bytes& song;
        RenderSettings settings;
        RenderLength length;
        bool heldAtTheEnd;   // the song ends long before the render: quiet chips are held
    } cases[] = {
        {"clockwork garden, 6581, fast, hard restart 2", clockwork, {}, seconds(20), false},
        {"night ferry, 6581, fast, hard restart 2", ferry, {}, seconds(20), false},
        {"clockwork garden, 8580, interpolation, hard restart 1", clockwork, {1, 1, 1}, seconds(20), false},
        {"night ferry, 8580, fast, hard restart 1", ferry, {1, 0, 1}, seconds(20), false},
        {"night ferry, 6581, interpolation, speed 2", ferry, {0, 1, 2, 2}, seconds(20), false},
        {"clockwork garden, 8580, speed 4, NTSC, 48000 Hz", clockwork, {1, 0, 1, 4, 1, 48000}, seconds(10), false},
        {"clockwork garden, 11025 Hz, 20 ms buffers", clockwork, {0, 1, 2, 1, 0, 11025, 20}, seconds(10), false},
        {"clockwork garden, 48000 Hz, 2000 ms buffers", clockwork, {0, 0, 2, 1, 0, 48000, 2000}, seconds(10), false},
        {"export song to its end", ending, {}, toTheEnd(), false},
        {"looping export song, 3 passes", looping, {0, 1}, passes(3), false},
        {"export song ended, then silence", ending, {1, 1}, seconds(12), true},
        {"export song ended, then silence, speed 3", ending, {0, 0, 1, 3}, seconds(12), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RenderResult one = render(c.song, c.settings, c.length, RenderThreads::One);
        const RenderResult two = render(c.song, c.settings, c.length, RenderThreads::Two);
        ASSERT_EQ(one.ok, 1);
        ASSERT_EQ(two.ok, 1);
        EXPECT_GT(sideRms(one.output.bytes, 0), 100.0) << "the first chip sounds";
        EXPECT_GT(sideRms(one.output.bytes, 1), 100.0) << "the second chip sounds";
        EXPECT_EQ(two.frames, one.frames);
        EXPECT_EQ(two.cutShort, one.cutShort);
        ASSERT_EQ(two.output.bytes.size(), one.output.bytes.size());
        size_t firstDifference = one.output.bytes.size();
        for (size_t i = 0; i < one.output.bytes.size(); ++i)
            if (one.output.bytes[i] != two.output.bytes[i]) {
                firstDifference = i;
                break;
            }
        EXPECT_EQ(firstDifference, one.output.bytes.size())
            << "first different frame " << firstDifference / 4 << ", chip " << firstDifference % 4 / 2 + 1;
        EXPECT_EQ(two.output.writes, one.output.writes) << "the same writes";
        EXPECT_EQ(two.output.progresses, one.output.progresses) << "the same progress";
        EXPECT_EQ(one.heldAtTheEnd, c.heldAtTheEnd);
        EXPECT_EQ(two.heldAtTheEnd, c.heldAtTheEnd);
    }
}

// An output that fails on its third write: both renders stop there, with as many frames.
struct FailingOutput final : RenderOutput {
    int writes = 0;
    int write(const uint8_t*, int) override { return ++writes < 3; }
};

TEST(MixThreads, AFailedWriteStopsBothRendersAtTheSameFrame) {
    const Bytes song = readWholeFile(kExamples + "night_ferry.sng");
    int64_t framesOf[2] = {};
    const RenderThreads threads[2] = {RenderThreads::One, RenderThreads::Two};
    for (int t = 0; t < 2; ++t) {
        loadFreshSong(song);
        settings = Settings{};
        boundPlayerSettings();
        ASSERT_EQ(initOfflineSound(settings.bufferLengthMs, settings.mixRate, 0, 0, 1, 0), 1);
        startPlay(kRequestPlayFromStart, 0, 0);
        FailingOutput output;
        EXPECT_EQ(renderOffline(seconds(60), output, framesOf[t], nullptr, threads[t]), 0);
        EXPECT_EQ(output.writes, 3);
        shutdownSound();
    }
    EXPECT_EQ(framesOf[0], framesOf[1]);
    EXPECT_GT(framesOf[0], 0);
}

// The command picks two threads when it may run on two cores and one on a single core: the
// files are the same.
TEST(MixThreads, TheCommandOnOneCoreWritesTheFileOfAllCores) {
    if (usableCores() < 2) GTEST_SKIP() << "one core: the command renders on one thread only";
    TempDir dir{"tessduo-mix-threads"};
    const std::string program = std::string(TESSDUO_BINARY_DIR) + "/tessduo";
    const std::string song = kExamples + "clockwork_garden.sng";
    const std::string environment = "XDG_CONFIG_HOME=" + dir.file("config");
    const CommandResult all = runCommand(
        {"/usr/bin/env", environment, program, "--render", song, dir.file("all.wav"), "--seconds", "30", "/I1"},
        kTimeout);
    const CommandResult single =
        runCommand({"/usr/bin/env", environment, "/usr/bin/taskset", "-c", "0", program, "--render", song,
                    dir.file("one.wav"), "--seconds", "30", "/I1"},
                   kTimeout);
    ASSERT_EQ(all.status, 0) << all.output;
    ASSERT_EQ(single.status, 0) << single.output;
    const Bytes a = readWholeFile(dir.file("all.wav")), b = readWholeFile(dir.file("one.wav"));
    EXPECT_EQ(a.size(), size_t(30) * 44100 * 4 + 44);
    EXPECT_TRUE(a == b) << "the files differ";
}

}  // namespace
