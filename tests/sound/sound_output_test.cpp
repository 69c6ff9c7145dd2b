// SPDX-License-Identifier: GPL-2.0-or-later
// Sound output with real reSID and the real player on SDL's dummy driver. The device's own
// thread is paused after start-up, so the test calls the audio callback itself and every
// sample is known.
#include "sound/sound_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/player.h"
#include "song/settings.h"
#include "sound/audio_device.h"
#include "test_song.h"

namespace {

struct Config {
    int bufferLengthMs = 200;
    int mixRate = 44100;
    int sidModel = 0;
    int ntscTiming = 0;
    int speedMultiplier = 1;
    int interpolation = 0;
    int hardsidDevice1 = 0;
};

int startSound(const Config& c) {
    shutdownSound();
    return initSound(c.bufferLengthMs, c.mixRate, 0, c.hardsidDevice1, 0, c.sidModel,
                     c.ntscTiming, c.speedMultiplier, c.interpolation);
}

// Holds the device's thread off and puts the chips and the sample grid back to their start,
// whatever the thread did before it was paused.
void holdDevice(const Config& c) {
    SDL_PauseAudioDevice(audioDevice.id, 1);
    setupChips(audioDevice.sampleRate, c.sidModel, c.ntscTiming, c.interpolation);
    audioDevice.samplesUntilTick = 0;
}

void startQuiet(const Config& c) {
    ASSERT_EQ(startSound(c), 1) << SDL_GetError();
    holdDevice(c);
}

// Runs the callback over frameCount frames in device buffers of bufferFrames; interleaved
// left and right samples.
std::vector<int16_t> play(int frameCount, int bufferFrames = 1000) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frameCount) * 2);
    std::vector<Uint8> stream;
    for (int done = 0; done < frameCount;) {
        const int n = std::min(bufferFrames, frameCount - done);
        stream.assign(static_cast<size_t>(n) * 4, 0);
        audioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
        for (size_t i = 0; i < stream.size(); i += 2)
            out.push_back(static_cast<int16_t>(stream[i] | (stream[i + 1] << 8)));
        done += n;
    }
    return out;
}

int peakToPeak(const std::vector<int16_t>& interleaved, int side, size_t fromFrame) {
    int lo = 32767, hi = -32768;
    for (size_t i = fromFrame * 2 + static_cast<size_t>(side); i < interleaved.size(); i += 2) {
        lo = std::min<int>(lo, interleaved[i]);
        hi = std::max<int>(hi, interleaved[i]);
    }
    return hi - lo;
}

std::vector<int16_t> side(const std::vector<int16_t>& interleaved, int which) {
    std::vector<int16_t> out;
    for (size_t i = static_cast<size_t>(which); i < interleaved.size(); i += 2) out.push_back(interleaved[i]);
    return out;
}

class SoundOutputTest : public testing::Test {
protected:
    void TearDown() override { shutdownSound(); }
};

TEST_F(SoundOutputTest, BoundsTheRateAndTheBufferLength) {
    EXPECT_EQ(boundMixRate(8000), 11025);
    EXPECT_EQ(boundMixRate(96000), 48000);
    EXPECT_EQ(boundMixRate(22050), 22050);
    EXPECT_EQ(boundBufferLength(5), 20);
    EXPECT_EQ(boundBufferLength(10000), 2000);
    EXPECT_EQ(boundBufferLength(200), 200);

    struct Case {
        int mixRate, bufferMs, grantedRate, bufferFrames;
    };
    const Case cases[] = {
        {8000, 200, 11025, 2048},     // 2205 frames asked
        {96000, 200, 48000, 8192},    // 9600
        {44100, 5, 44100, 512},       // 20 ms: 882; 5 ms would give 128
        {44100, 10000, 44100, 16384}, // 2000 ms: 88200 -> 22664; 10000 ms would give 32768
        {48000, 2000, 48000, 16384},  // 96000 -> 30464
    };
    for (const Case& c : cases) {
        Config config;
        config.mixRate = c.mixRate;
        config.bufferLengthMs = c.bufferMs;
        ASSERT_EQ(startSound(config), 1) << SDL_GetError();
        EXPECT_EQ(audioDevice.sampleRate, c.grantedRate) << c.mixRate << " Hz " << c.bufferMs << " ms";
        EXPECT_EQ(audioDevice.bufferFrames, c.bufferFrames) << c.mixRate << " Hz " << c.bufferMs << " ms";
        EXPECT_EQ(soundOutput.emulationRate, c.grantedRate);
    }
}

TEST_F(SoundOutputTest, SetsUpTheChipsFromTheSettings) {
    struct Case {
        int sidModel, ntscTiming, interpolation;
        ChipModel model;
        double clock;
        SamplingMethod method;
    };
    const Case cases[] = {
        {0, 0, 0, ChipModel::Mos6581, 985248, SamplingMethod::Fast},
        {1, 0, 0, ChipModel::Mos8580, 985248, SamplingMethod::Fast},
        {2, 0, 0, ChipModel::Mos6581, 985248, SamplingMethod::Fast},
        {0, 1, 0, ChipModel::Mos6581, 1022730, SamplingMethod::Fast},
        {1, 1, 1, ChipModel::Mos8580, 1022730, SamplingMethod::Interpolate},
        {0, 0, 7, ChipModel::Mos6581, 985248, SamplingMethod::Interpolate},
    };
    for (const Case& c : cases) {
        Config config;
        config.mixRate = 48000;
        config.sidModel = c.sidModel;
        config.ntscTiming = c.ntscTiming;
        config.interpolation = c.interpolation;
        ASSERT_EQ(startSound(config), 1) << SDL_GetError();
        for (const auto& chip : soundOutput.chips) {
            ASSERT_TRUE(chip && chip->valid());
            EXPECT_EQ(chip->chipModel(), c.model) << "sidModel " << c.sidModel;
            const SamplingParameters& p = chip->samplingParameters();
            EXPECT_EQ(p.clockFrequency, c.clock);
            EXPECT_EQ(p.method, c.method) << "interpolation " << c.interpolation;
            EXPECT_EQ(p.sampleFrequency, 48000);
            EXPECT_EQ(p.passFrequency, 20000);
            EXPECT_EQ(p.filterScale, 0.97);
        }
        EXPECT_EQ(soundOutput.emulationClock, c.clock);
    }
}

TEST_F(SoundOutputTest, ChipSetupClearsBothImages) {
    {
        PlayerGuard guard;
        for (SidImage& image : sidImages) std::fill(std::begin(image.reg), std::end(image.reg), 0x5A);
    }
    setupChips(44100, 0, 0, 0);
    for (const SidImage& image : sidImages)
        for (uint8_t value : image.reg) EXPECT_EQ(value, 0);
}

// No driver library beside this test nor on the library path: the HardSID path cannot start,
// and no audio device is opened instead.
TEST_F(SoundOutputTest, HardSidDeviceWithoutADriverLibraryDoesNotStart) {
    Config config;
    config.hardsidDevice1 = 1;
    EXPECT_EQ(startSound(config), 0);
    EXPECT_FALSE(audioDevice.open);
    EXPECT_FALSE(soundOutput.initialised);
}

TEST_F(SoundOutputTest, PlayerRunsOncePerPlayerFrameOfSamples) {
    // The start frame counts as the first frame of play time, so after n player frames the
    // clock shows n frames. A player frame runs when the grid reaches it: at frame 0, 882,
    // 1764 and so on (735 apart for NTSC, which counts 60 frames to the second).
    struct Case {
        int ntsc, frames, seconds, framesShown;
    };
    const Case cases[] = {
        {0, 43218, 0, 49}, {0, 43219, 1, 0}, {0, 44100, 1, 0}, {0, 44101, 1, 1},
        {1, 43365, 0, 59}, {1, 43366, 1, 0},
    };
    for (const Case& c : cases) {
        Config config;
        config.ntscTiming = c.ntsc;
        settings.ntscTiming = c.ntsc;  // the player's clock counts by it
        startQuiet(config);
        sound_test::playSawtoothOn(0);
        play(c.frames, 4096);
        EXPECT_EQ(timeSeconds, c.seconds) << c.frames << " frames, ntsc " << c.ntsc;
        EXPECT_EQ(timeFrames, c.framesShown) << c.frames << " frames, ntsc " << c.ntsc;
    }
    settings.ntscTiming = 0;
}

TEST_F(SoundOutputTest, FirstChipIsLeftAndSecondChipIsRight) {
    struct Case {
        int channel, loud, quiet;
    };
    const Case cases[] = {{0, 0, 1}, {3, 1, 0}};
    for (const Case& c : cases) {
        Config config;
        startQuiet(config);
        sound_test::playSawtoothOn(c.channel);
        const auto out = play(22050);
        // From 0.1 s on the note has started and the start-up click of the volume has gone.
        EXPECT_GT(peakToPeak(out, c.loud, 4410), 10000) << "channel " << c.channel + 1;
        EXPECT_LE(peakToPeak(out, c.quiet, 4410), 8) << "channel " << c.channel + 1;
    }
}

TEST_F(SoundOutputTest, ModelAndSamplingMethodChangeTheSound) {
    auto render = [](int sidModel, int interpolation) {
        Config config;
        config.sidModel = sidModel;
        config.interpolation = interpolation;
        startQuiet(config);
        sound_test::playSawtoothOn(0);
        return side(play(8820, 700), 0);
    };
    const auto fast6581 = render(0, 0);
    const auto fast8580 = render(1, 0);
    const auto interpolated6581 = render(0, 1);
    const auto interpolated8580 = render(1, 1);
    EXPECT_NE(fast6581, fast8580);
    EXPECT_NE(fast6581, interpolated6581);
    EXPECT_NE(fast8580, interpolated8580);
    EXPECT_NE(interpolated6581, interpolated8580);
    // Any model other than 1 is a 6581, any non-zero interpolation interpolates.
    EXPECT_EQ(render(2, 0), fast6581);
    EXPECT_EQ(render(0, 7), interpolated6581);
    // And the same settings give the same samples.
    EXPECT_EQ(render(1, 0), fast8580);
}

// The editors call playTestNote between two device buffers, and the player runs a whole
// buffer of frames at once (200 ms: 8192 sample frames, over nine player frames). A key-off
// or rest typed after a note and before the next buffer must still silence it, although the
// note has not started yet when the key-off arrives.
TEST_F(SoundOutputTest, KeyOffTypedWithinOneBufferOfATestNoteSilencesIt) {
    struct Case {
        const char* name;
        int cut;                  // note given to the second call
        int buffersBetween;       // device buffers played between the two calls
        bool heardBeforeTheCut;   // the note sounds in the buffer before the cut
    };
    const Case cases[] = {
        {"key-off in the same buffer", kNoteKeyOff, 0, false},
        {"rest in the same buffer", kNoteRest, 0, false},
        {"key-off in the next buffer", kNoteKeyOff, 1, true},
        {"rest in the next buffer", kNoteRest, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        startQuiet(config);
        const int buffer = audioDevice.bufferFrames;
        ASSERT_EQ(buffer, 8192);
        sound_test::playSawtoothOn(0);
        stopPlay();
        play(buffer, buffer);  // the stop frame; the volume's start-up click dies away
        ASSERT_EQ(playerState, kPlayerStopped);

        playTestNote(sound_test::kNoteC4, 0, 1);
        std::vector<int16_t> between;
        for (int b = 0; b < c.buffersBetween; ++b) between = play(buffer, buffer);
        if (c.heardBeforeTheCut) {
            EXPECT_GT(peakToPeak(between, 0, 0), 10000);
        }
        playTestNote(c.cut, 0, 1);
        const auto after = play(3 * buffer, buffer);
        // The release of 6 ms is over well within the first buffer after the cut.
        EXPECT_LE(peakToPeak(after, 0, static_cast<size_t>(buffer)), 8) << "the note sounds on";
        EXPECT_EQ(sidImages[0].reg[kRegControl] & kControlGate, 0);
        if (!c.heardBeforeTheCut) {
            EXPECT_LE(peakToPeak(after, 0, 0), 8) << "the cut note was heard";
        }
    }
}

TEST_F(SoundOutputTest, RenderChunkCopiesBothChipsAndIgnoresOversizedChunks) {
    Config config;
    startQuiet(config);
    sound_test::playSawtoothOn(0);
    play(8820);  // the note is playing now

    std::vector<int32_t> mix(2 * (kMaxChunkFrames + 1), 0x7777);
    renderChunk(mix.data(), kMaxChunkFrames + 1);
    for (int32_t v : mix) ASSERT_EQ(v, 0x7777);

    renderChunk(mix.data(), kMaxChunkFrames);
    for (int i = 0; i < kMaxChunkFrames; ++i) {
        ASSERT_EQ(mix[2 * i], soundOutput.renderBuffers[0][i]);
        ASSERT_EQ(mix[2 * i + 1], soundOutput.renderBuffers[1][i]);
    }
    EXPECT_EQ(mix[2 * kMaxChunkFrames], 0x7777);
    // A chunk of 65536 frames is rendered in full: the note is still there at its end.
    std::vector<int16_t> tail(soundOutput.renderBuffers[0].get() + kMaxChunkFrames - 4410,
                              soundOutput.renderBuffers[0].get() + kMaxChunkFrames);
    EXPECT_GT(*std::max_element(tail.begin(), tail.end()) - *std::min_element(tail.begin(), tail.end()),
              10000);
}

// Quiet chips: once every gate has been off for longer than the release can take and the
// output stands still, the chips are held instead of clocked.

// Instrument 1 as a sawtooth with the given envelope, in a cleared song with the player
// stopped, as after start-up.
void prepareTestNotes(uint8_t attackDecay, uint8_t sustainRelease) {
    {
        PlayerGuard guard;
        clearSong(kClearAll);
        // After the clear: the player's clear listener, once an earlier test has added it,
        // sets every channel's tempo for a stop frame these tests do not run.
        clearChannelStates();
        std::memset(filterPrograms, 0, sizeof filterPrograms);
        // Full volume without the filter, as a play start's filter step would set it.
        for (FilterProgram& program : filterPrograms) program.typeVolume = kFilterVolumeMask;
        Instrument& instrument = song.instruments[1];
        instrument.attackDecay = attackDecay;
        instrument.sustainRelease = sustainRelease;
        song.wavetables[1].pairs[0] = {sound_test::kSawtoothGate, 0x00};
        song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
        playerState.store(kPlayerStopped, std::memory_order_relaxed);
    }
}

int secondsOfFrames(double seconds) { return static_cast<int>(seconds * 44100); }

std::vector<int16_t>& append(std::vector<int16_t>& to, const std::vector<int16_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
    return to;
}

struct QuietRun {
    std::vector<int16_t> samples;    // interleaved, from the first test note on
    size_t releaseStart = 0;         // frame of the gate-off
    size_t secondNote = 0;           // frame of the test note after the idle time
    uint64_t cyclesBeforeLastIdleSecond[kSidChipCount] = {};
    uint64_t cyclesAfterIdle[kSidChipCount] = {};
};

struct QuietCase {
    int sidModel, interpolation;
    uint8_t sustainRelease;
    int channel;
};

// A test note, its release, a long idle time, then a second test note.
QuietRun playNoteIdleAndNote(const QuietCase& c, bool hold) {
    Config config;
    config.sidModel = c.sidModel;
    config.interpolation = c.interpolation;
    QuietRun run;
    startQuiet(config);
    soundOutput.holdQuietChips = hold;
    prepareTestNotes(0x00, c.sustainRelease);
    playTestNote(sound_test::kNoteC4, c.channel, 1);
    append(run.samples, play(secondsOfFrames(0.25)));
    silenceTestNote(c.channel);
    run.releaseStart = run.samples.size() / 2;
    append(run.samples, play(secondsOfFrames(30)));
    for (int k = 0; k < kSidChipCount; ++k) run.cyclesBeforeLastIdleSecond[k] = soundOutput.chips[k]->cycles();
    append(run.samples, play(secondsOfFrames(1)));
    for (int k = 0; k < kSidChipCount; ++k) run.cyclesAfterIdle[k] = soundOutput.chips[k]->cycles();
    run.secondNote = run.samples.size() / 2;
    playTestNote(sound_test::kNoteC4 + 7, c.channel, 1);
    append(run.samples, play(secondsOfFrames(1)));
    soundOutput.holdQuietChips = true;
    return run;
}

int peakToPeakOf(const std::vector<int16_t>& interleaved, int which, size_t from, size_t to) {
    int lo = 32767, hi = -32768;
    for (size_t f = from; f < to; ++f) {
        lo = std::min<int>(lo, interleaved[2 * f + static_cast<size_t>(which)]);
        hi = std::max<int>(hi, interleaved[2 * f + static_cast<size_t>(which)]);
    }
    return hi - lo;
}

TEST_F(SoundOutputTest, HeldQuietChipsSoundAsIfClocked) {
    const QuietCase cases[] = {
        {0, 0, 0xF9, 0},   // 6581, fast sampling, a release of about 0.75 s
        {1, 1, 0xFB, 4},   // 8580, interpolating, about 2.4 s, on the second chip
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.sidModel << " release " << (c.sustainRelease & 15));
        const QuietRun clocked = playNoteIdleAndNote(c, false);
        const QuietRun held = playNoteIdleAndNote(c, true);
        const int loud = c.channel < 3 ? 0 : 1;

        // What the check is about: the release sounds on well after the gate-off, and the
        // second note sounds.
        const size_t release = clocked.releaseStart;
        ASSERT_GT(peakToPeakOf(clocked.samples, loud, release + secondsOfFrames(0.5),
                               release + secondsOfFrames(0.6)), 100);
        ASSERT_GT(peakToPeakOf(clocked.samples, loud, clocked.secondNote, clocked.secondNote + 4410), 10000);
        // The held run stopped clocking during the idle time; the other did not.
        for (int k = 0; k < kSidChipCount; ++k) {
            EXPECT_EQ(held.cyclesAfterIdle[k], held.cyclesBeforeLastIdleSecond[k]) << "chip " << k;
            EXPECT_GT(clocked.cyclesAfterIdle[k], clocked.cyclesBeforeLastIdleSecond[k] + 900000) << "chip " << k;
        }
        // And every sample is the same: the release played out in full, the held output is
        // what the chips gave, and the note after the idle time is the one without it.
        ASSERT_EQ(held.samples.size(), clocked.samples.size());
        size_t firstDifference = held.samples.size();
        for (size_t i = 0; i < held.samples.size() && firstDifference == held.samples.size(); ++i)
            if (held.samples[i] != clocked.samples[i]) firstDifference = i;
        EXPECT_EQ(firstDifference, held.samples.size())
            << "first difference at frame " << firstDifference / 2 << " (release at " << release
            << ", second note at " << clocked.secondNote << ")";
    }
}

// Test notes with a different release on each voice of the first chip and one on the
// second, their releases, a long idle time, then new notes on the same channels, each after
// the one before; with `pulseSweep` the instruments' pulse width sweeps on all the while.
struct ReleasesRun {
    std::vector<int16_t> samples;                // interleaved, all of it
    uint64_t idleCycles[kSidChipCount] = {};     // clocked over the last idle second
    bool imageChangedWhileIdle = false;          // over that second
};

ReleasesRun notesWithDifferentReleasesIdleAndNotes(bool hold, bool pulseSweep) {
    startQuiet(Config{});
    soundOutput.holdQuietChips = hold;
    prepareTestNotes(0x10, 0xF9);
    const int channels[] = {0, 1, 2, 4};
    {
        PlayerGuard guard;
        // Releases of 977, 3126 and 3907 cycles a step: together they repeat only after
        // about 14 hours of cycles.
        const uint8_t sustainRelease[] = {0xF9, 0xFB, 0xFC};
        for (int i = 0; i < 3; ++i) {
            Instrument& instrument = song.instruments[1 + i];
            instrument.attackDecay = 0x10;
            instrument.sustainRelease = sustainRelease[i];
            const uint8_t waveform = pulseSweep ? kControlPulse | kControlGate : sound_test::kSawtoothGate;
            if (pulseSweep) {
                instrument.pulse = 0x80;
                instrument.pulseSpeed = static_cast<uint8_t>(0x20 + 0x10 * i);
                instrument.pulseLimitLow = 0x20;
                instrument.pulseLimitHigh = 0xE0;
            }
            song.wavetables[1 + i].pairs[0] = {waveform, 0x00};
            song.wavetables[1 + i].pairs[1] = {kWaveEndMark, 0x00};
        }
    }
    ReleasesRun run;
    for (int i = 0; i < 4; ++i) playTestNote(sound_test::kNoteC4 + 3 * i, channels[i], 1 + i % 3);
    append(run.samples, play(secondsOfFrames(0.25)));
    for (int channel : channels) silenceTestNote(channel);
    append(run.samples, play(secondsOfFrames(10)));
    uint64_t before[kSidChipCount];
    for (int k = 0; k < kSidChipCount; ++k) before[k] = soundOutput.chips[k]->cycles();
    SidImage imageBefore;
    {
        PlayerGuard guard;
        imageBefore = sidImages[0];
    }
    append(run.samples, play(secondsOfFrames(1)));
    for (int k = 0; k < kSidChipCount; ++k) run.idleCycles[k] = soundOutput.chips[k]->cycles() - before[k];
    {
        PlayerGuard guard;
        run.imageChangedWhileIdle = std::memcmp(imageBefore.reg, sidImages[0].reg, sizeof imageBefore.reg) != 0;
    }
    for (int i = 0; i < 4; ++i) {
        playTestNote(sound_test::kNoteC4 + 5 + i, channels[i], 1 + i % 3);
        append(run.samples, play(secondsOfFrames(0.1) + 37 * i));
    }
    append(run.samples, play(secondsOfFrames(0.5)));
    soundOutput.holdQuietChips = true;
    return run;
}

// Voices whose release periods repeat together only after hours are held all the same, also
// while a released instrument's pulse width goes on sweeping, which a chip at rest does not
// let be heard; their next notes still start exactly as on chips clocked all along.
TEST_F(SoundOutputTest, HeldQuietChipsWithDifferentReleasesOnTheirVoicesSoundAsIfClocked) {
    for (const bool pulseSweep : {false, true}) {
        SCOPED_TRACE(pulseSweep ? "pulse sweep" : "sawtooth");
        const ReleasesRun clocked = notesWithDifferentReleasesIdleAndNotes(false, pulseSweep);
        const ReleasesRun held = notesWithDifferentReleasesIdleAndNotes(true, pulseSweep);
        EXPECT_EQ(held.imageChangedWhileIdle, pulseSweep);
        for (int k = 0; k < kSidChipCount; ++k) {
            EXPECT_EQ(held.idleCycles[k], 0u) << "chip " << k << " held over the idle second";
            EXPECT_GT(clocked.idleCycles[k], 900000u) << "chip " << k;
        }
        const size_t notes = static_cast<size_t>(secondsOfFrames(11.25));
        ASSERT_GT(peakToPeak(clocked.samples, 0, notes), 10000);
        ASSERT_GT(peakToPeak(clocked.samples, 1, notes), 10000);
        ASSERT_EQ(held.samples.size(), clocked.samples.size());
        const auto difference = std::mismatch(held.samples.begin(), held.samples.end(), clocked.samples.begin());
        EXPECT_EQ(difference.first, held.samples.end())
            << "first difference at frame " << (difference.first - held.samples.begin()) / 2 << " of "
            << held.samples.size() / 2;
    }
}

// Held chips are clocked again from the very next chunk on whatever could change the sound;
// a gate that stays on never lets them be held.
TEST_F(SoundOutputTest, HeldChipsWakeOnAnyChangeAndGatedChipsAreNeverHeld) {
    struct Case {
        const char* what;
        void (*act)();
    };
    const Case wakes[] = {
        {"test note", [] { playTestNote(sound_test::kNoteC4, 1, 1); }},
        // Straight into the image, with no player frame to write over it before the chunk.
        {"register write",
         [] {
             {
                 PlayerGuard guard;
                 sidImages[1].reg[kRegFilterModeVolume] = 0x07;
             }
             std::vector<int32_t> mix(2 * 882);
             renderChunk(mix.data(), 882);
         }},
        {"play request", [] { startPlay(kRequestPlayFromStart, 0, 0); }},
    };
    for (const Case& c : wakes) {
        SCOPED_TRACE(c.what);
        startQuiet(Config{});
        prepareTestNotes(0x00, 0xF0);
        playTestNote(sound_test::kNoteC4, 0, 1);
        play(4410);
        silenceTestNote(0);
        play(secondsOfFrames(3));
        uint64_t before[kSidChipCount];
        for (int k = 0; k < kSidChipCount; ++k) before[k] = soundOutput.chips[k]->cycles();
        play(4410);
        for (int k = 0; k < kSidChipCount; ++k) ASSERT_EQ(soundOutput.chips[k]->cycles(), before[k]) << "held";
        c.act();
        play(882);
        for (int k = 0; k < kSidChipCount; ++k)
            EXPECT_GE(soundOutput.chips[k]->cycles(), before[k] + 19000) << "chip " << k << " clocked again";
    }

    // Decayed to a sustain of 0 with the gate still on: silent, but the gate keeps it live.
    startQuiet(Config{});
    prepareTestNotes(0x00, 0x00);
    playTestNote(sound_test::kNoteC4, 0, 1);
    play(secondsOfFrames(5));
    const uint64_t before = soundOutput.chips[0]->cycles();
    const std::vector<int16_t> quiet = play(4410);
    EXPECT_EQ(peakToPeak(quiet, 0, 0), 0) << "decayed to silence";
    EXPECT_GE(soundOutput.chips[0]->cycles(), before + 98000);
}

// The same through the filter, noise and changes of the filter and volume registers while
// held: a volume write on the 6581 steps the output, and that step must come out of the held
// chip as it does out of a clocked one.
struct ChangeAfterIdle {
    const char* what;
    int sidModel, interpolation;
    uint8_t waveform, routing, cutoff, typeVolume;
    void (*change)();
};

void secondTestNote() { playTestNote(sound_test::kNoteC4 + 7, 0, 1); }
void volumeDown() {
    PlayerGuard guard;
    filterPrograms[0].typeVolume = 0x05;
}
void cutoffUp() {
    PlayerGuard guard;
    filterPrograms[0].cutoff = 0x80;
}
void highpassToo() {
    PlayerGuard guard;
    filterPrograms[0].typeVolume = 0x5F;
}

// A note on channel 1 through the given filter setting, its release, a long idle time, then
// the change; interleaved samples of all of it. idleCycles gets the cycles the first chip
// was clocked over the last idle second.
std::vector<int16_t> noteIdleAndChange(const ChangeAfterIdle& c, bool hold, uint64_t* idleCycles) {
    Config config;
    config.sidModel = c.sidModel;
    config.interpolation = c.interpolation;
    startQuiet(config);
    soundOutput.holdQuietChips = hold;
    prepareTestNotes(0x00, 0xF9);
    {
        PlayerGuard guard;
        song.wavetables[1].pairs[0] = {c.waveform, 0x00};
        filterPrograms[0].control = c.routing;
        filterPrograms[0].cutoff = c.cutoff;
        filterPrograms[0].typeVolume = c.typeVolume;
    }
    std::vector<int16_t> out;
    playTestNote(sound_test::kNoteC4, 0, 1);
    append(out, play(secondsOfFrames(0.25)));
    silenceTestNote(0);
    append(out, play(secondsOfFrames(20)));
    const uint64_t before = soundOutput.chips[0]->cycles();
    append(out, play(secondsOfFrames(1)));
    *idleCycles = soundOutput.chips[0]->cycles() - before;
    c.change();
    append(out, play(secondsOfFrames(1)));
    soundOutput.holdQuietChips = true;
    return out;
}

TEST_F(SoundOutputTest, HeldQuietChipsSoundAsIfClockedThroughFilterNoiseAndVolumeChanges) {
    const uint8_t sawtooth = sound_test::kSawtoothGate;
    const uint8_t noise = kControlNoise | kControlGate;
    const ChangeAfterIdle cases[] = {
        {"resonant lowpass, 6581, then a note", 0, 0, sawtooth, 0xF1, 0x02, 0x1F, secondTestNote},
        {"resonant bandpass, 8580 interpolating, then a note", 1, 1, sawtooth, 0xF1, 0x10, 0x2F, secondTestNote},
        {"noise, 6581 interpolating, then a note", 0, 1, noise, 0x00, 0x00, 0x0F, secondTestNote},
        {"6581, then a volume step", 0, 0, sawtooth, 0x00, 0x00, 0x0F, volumeDown},
        {"6581 interpolating, then a volume step", 0, 1, sawtooth, 0x00, 0x00, 0x0F, volumeDown},
        {"8580, then a volume step", 1, 0, sawtooth, 0x00, 0x00, 0x0F, volumeDown},
        {"filtered 6581, then a cutoff change", 0, 0, sawtooth, 0xF1, 0x02, 0x1F, cutoffUp},
        {"filtered 6581, then a mode change", 0, 0, sawtooth, 0xF1, 0x02, 0x1F, highpassToo},
    };
    for (const ChangeAfterIdle& c : cases) {
        SCOPED_TRACE(c.what);
        uint64_t clockedIdle = 0, heldIdle = 0;
        const std::vector<int16_t> clocked = noteIdleAndChange(c, false, &clockedIdle);
        const std::vector<int16_t> held = noteIdleAndChange(c, true, &heldIdle);
        EXPECT_EQ(heldIdle, 0u) << "held over the idle second";
        EXPECT_GT(clockedIdle, 900000u);
        ASSERT_EQ(held.size(), clocked.size());
        const auto difference = std::mismatch(held.begin(), held.end(), clocked.begin());
        EXPECT_EQ(difference.first, held.end())
            << "first difference at frame " << (difference.first - held.begin()) / 2 << " of " << held.size() / 2;
    }
}

}  // namespace
