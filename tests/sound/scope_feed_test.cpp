// SPDX-License-Identifier: GPL-2.0-or-later
// The scope feed with the real player, real reSID and the real audio callback on the
// offline device: each voice's shadow carries that voice alone, the six shadows add up to
// the heard chips within the README's tolerance, the registers shown are those of the
// moment heard rather than the buffer rendered ahead, and a closed feed takes nothing.
#include "sound/scope_feed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "editor/scope_screen.h"
#include "player/play_control.h"
#include "player/player.h"
#include "scope_feed_support.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "sound/audio_device.h"
#include "sound/sound_output.h"

namespace {

using namespace scope_test;

constexpr int kRate = 44100;
constexpr int kBufferMs = 200;
constexpr uint8_t kNoteC4 = 0x30;
constexpr int kFramesPerPlayerFrame = 882;   // 44100 Hz, PAL

// The README's tolerance for the six shadows added up against the heard chips, as parts of
// each chip's RMS: without the constant offset (each shadow carries its chip's resting
// level, so three of them count it three times), and with it.
constexpr double kSumTolerance = 0.02;
constexpr double kSumToleranceWithOffset = 0.05;

class ScopeFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        addClearListener(playerClearListener);
        ASSERT_EQ(initOfflineSound(kBufferMs, kRate, 0, 0, 1, 0), 1);
        clearTap();
        scopeFeed.setVoiceTap(tap);
    }
    void TearDown() override {
        scopeFeed.close();
        scopeFeed.setVoiceTap(nullptr);
        shutdownSound();
        closeAudioDevice();
    }
};

struct VoiceCase {
    const char* name;
    int channel;        // 0..5
    uint8_t waveform;   // with the gate
    bool lowPass;       // through its chip's low-pass filter at a low cutoff
};

// One held note on one channel from the first row; the other five rest. Played from the
// start of subtune 0.
void playOneVoice(const VoiceCase& c) {
    PlayerGuard guard;
    clearChannelStates();
    std::memset(filterPrograms, 0, sizeof filterPrograms);
    clearSong(kClearAll);
    Instrument& instrument = song.instruments[1];
    instrument.attackDecay = 0x00;
    instrument.sustainRelease = 0xF0;
    instrument.pulse = 0x80;
    song.wavetables[1].pairs[0] = {c.waveform, 0x00};
    song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
    if (c.lowPass) {
        instrument.filterStep = 1;
        // Resonance 0, this voice routed; low-pass, volume 15; cutoff 0x18.
        song.filterTable.steps[1] = {uint8_t(1 << (c.channel % kVoicesPerChip)), 0x1F, 0x18, 0};
    }
    song.patterns[c.channel].rows[0] = {kNoteC4, uint8_t(1 << kInfoInstrumentShift), 0};
    recountSong();
    startPlay(kRequestPlayFromStart, 0, 0);
}

TEST_F(ScopeFeedTest, EachVoiceSoundsInItsOwnScopeOnly) {
    const VoiceCase cases[] = {
        {"pulse on channel 1", 0, kControlPulse | kControlGate, false},
        {"sawtooth on channel 5", 4, kControlSawtooth | kControlGate, false},
        {"noise on channel 3", 2, kControlNoise | kControlGate, false},
        {"low-pass sawtooth on channel 4", 3, kControlSawtooth | kControlGate, true},
        {"low-pass pulse on channel 2", 1, kControlPulse | kControlGate, true},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(initOfflineSound(kBufferMs, kRate, 0, 0, 1, 0), 1);
        clearTap();
        playOneVoice(c);
        ASSERT_EQ(scopeFeed.open(), 1);
        Heard heard;
        play(heard, kRate);
        ScopeSnapshot snapshot;
        ASSERT_TRUE(scopeFeed.snapshot(snapshot, scopeClockNs()));
        scopeFeed.close();
        ASSERT_EQ(tapped[0].size(), heard.frames());
        EXPECT_EQ(tapGaps, 0u);
        EXPECT_EQ(snapshot.droppedChunks, 0u);

        // After the note's first tenth of a second.
        const size_t from = kRate / 10, to = heard.frames();
        const double playing = acRms(tapped[c.channel], from, to);
        EXPECT_GT(playing, 300.0);
        for (int v = 0; v < kVoices; ++v) {
            if (v == c.channel) continue;
            EXPECT_LT(acRms(tapped[v], from, to), 0.001 * playing) << "voice " << v + 1 << " sounds";
        }
        // The other two voices of its chip are silent, so its shadow is its heard chip up
        // to the resting level of the muted ones.
        const int chip = c.channel / kVoicesPerChip;
        std::vector<int> difference;
        for (size_t i = from; i < to; ++i) difference.push_back(tapped[c.channel][i] - heard.side[chip][i]);
        EXPECT_LE(acRms(difference, 0, difference.size()), 2.0);
        EXPECT_LT(acRms(heard.side[1 - chip], from, to), 0.001 * playing) << "the other chip sounds";

        // The label tells the note, the waveform, the gate and the filter.
        const std::string label = voiceLabel(snapshot.frame, c.channel);
        EXPECT_NE(label.find("C-4"), std::string::npos) << label;
        EXPECT_NE(label.find("GATE"), std::string::npos) << label;
        EXPECT_EQ(label.find("FILT") != std::string::npos, c.lowPass) << label;
        EXPECT_GT(snapshot.frame.envelope[c.channel], 0xF0) << label;
    }
}

TEST_F(ScopeFeedTest, ShadowsAddUpToTheHeardChipsOnTheDemoSongs) {
    for (const char* name : {"clockwork_garden", "night_ferry"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TESSDUO_SOURCE_DIR) + "/examples/" + name + ".sng";
        std::vector<uint8_t> bytes;
        ASSERT_EQ(readFileBytes(path.c_str(), maxSongFileBytes(kChannels), bytes), 1);
        ASSERT_EQ(initOfflineSound(kBufferMs, kRate, 0, 0, 1, 0), 1);
        clearTap();
        {
            PlayerGuard guard;
            clearChannelStates();
            LoadNote note = LoadNote::None;
            ASSERT_EQ(loadSongNoting(bytes.data(), bytes.size(), note), 1);
            startPlay(kRequestPlayFromStart, 0, 0);
        }
        ASSERT_EQ(scopeFeed.open(), 1);
        Heard heard;
        play(heard, 60 * kRate);
        scopeFeed.close();
        ASSERT_EQ(tapped[0].size(), heard.frames());
        EXPECT_EQ(tapGaps, 0u);
        for (int chip = 0; chip < kSidChipCount; ++chip) {
            std::vector<double> difference(heard.frames(), 0);
            for (size_t i = 0; i < heard.frames(); ++i) {
                for (int v = 0; v < kVoicesPerChip; ++v) difference[i] += tapped[chip * kVoicesPerChip + v][i];
                difference[i] -= heard.side[chip][i];
            }
            const double heardRms = acRms(heard.side[chip], 0, heard.frames());
            ASSERT_GT(heardRms, 1000.0);
            const double withoutOffset = acRms(difference, 0, difference.size()) / heardRms;
            const double withOffset = rms(difference) / heardRms;
            std::printf("%s chip %d: six shadows' sum against the heard chip %.4f of its RMS (%.4f with the offset)\n",
                        name, chip + 1, withoutOffset, withOffset);
            EXPECT_LE(withoutOffset, kSumTolerance);
            EXPECT_LE(withOffset, kSumToleranceWithOffset);
            // Not trivially close: the shadows do carry the sound.
            EXPECT_GT(withoutOffset, 0.0);
        }
    }
}

// The card at its own pace: one buffer every buffer's length of real time, as SDL's
// thread would ask for them.
class PacedCard {
public:
    void start() {
        worker_ = std::thread([this] {
            const auto period = std::chrono::microseconds(int64_t(audioDevice.bufferFrames) * 1000000 / kRate);
            auto next = std::chrono::steady_clock::now();
            std::vector<Uint8> stream(size_t(audioDevice.bufferFrames) * 4);
            while (!stop_.load()) {
                audioCallback(nullptr, stream.data(), int(stream.size()));
                rendered_.fetch_add(uint64_t(audioDevice.bufferFrames));
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }
    void stop() {
        stop_.store(true);
        if (worker_.joinable()) worker_.join();
    }
    ~PacedCard() { stop(); }
    uint64_t rendered() const { return rendered_.load(); }

private:
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> rendered_{0};
};

int playedFrames(const ScopePlayTime& t) { return (t.minutes * 60 + t.seconds) * 50 + t.frames; }

TEST_F(ScopeFeedTest, RegistersAreThoseOfTheMomentHeardNotOfTheBufferAhead) {
    // 2048-frame buffers (46 ms): the newest chunk lies more than two player frames ahead.
    ASSERT_EQ(initOfflineSound(50, kRate, 0, 0, 1, 0), 1);
    ASSERT_EQ(audioDevice.bufferFrames, 2048);
    VoiceCase sawtooth = {"sawtooth", 0, kControlSawtooth | kControlGate, false};
    playOneVoice(sawtooth);
    ASSERT_EQ(scopeFeed.open(), 1);
    PacedCard card;
    card.start();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int look = 0; look < 10; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(37));
        const uint64_t before = card.rendered();
        ScopeSnapshot snapshot;
        ASSERT_TRUE(scopeFeed.snapshot(snapshot, scopeClockNs()));
        const uint64_t after = card.rendered();
        // The device plays the buffer before the newest; at most one buffer of slack for the
        // scope thread and the moment of looking.
        EXPECT_LE(snapshot.heardSample, after - uint64_t(audioDevice.bufferFrames));
        EXPECT_GE(snapshot.heardSample + 4 * uint64_t(audioDevice.bufferFrames), before);
        // The frame whose registers are shown is the one playing at that sample (the play
        // time counts from the start frame at sample 0).
        const int frame = int(snapshot.heardSample / kFramesPerPlayerFrame);
        EXPECT_NEAR(playedFrames(snapshot.frame.time), frame, 1.0);
        EXPECT_TRUE(snapshot.frame.playing);
    }
    card.stop();
}

TEST_F(ScopeFeedTest, AClosedFeedTakesNothingAndAReopenedOneStartsAfresh) {
    VoiceCase sawtooth = {"sawtooth", 1, kControlSawtooth | kControlGate, false};
    playOneVoice(sawtooth);
    Heard heard;
    play(heard, kRate / 2);
    EXPECT_FALSE(scopeFeed.isOpen());
    EXPECT_FALSE(scopeFeed.active());
    ScopeSnapshot snapshot;
    EXPECT_FALSE(scopeFeed.snapshot(snapshot, scopeClockNs()));
    EXPECT_FALSE(snapshot.valid);
    EXPECT_TRUE(tapped[0].empty());

    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        clearTap();
        ASSERT_EQ(scopeFeed.open(), 1);
        Heard more;
        play(more, kRate / 4);
        scopeFeed.close();
        // Counted from the opening, without a gap, and every sample taken.
        EXPECT_EQ(tapGaps, 0u);
        EXPECT_EQ(tapped[1].size(), more.frames());
        EXPECT_GT(acRms(tapped[1], 0, tapped[1].size()), 300.0);
        Heard closed;
        play(closed, kRate / 4);
        EXPECT_EQ(tapped[1].size(), more.frames()) << "taken while closed";
    }
}

}  // namespace
