// SPDX-License-Identifier: GPL-2.0-or-later
// The audio device layer on SDL's dummy driver: the buffer size asked for, the granted
// format, and the callback's fixed grid of player frames however the device buffer is cut.
#include "sound/audio_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "console/platform_status.h"
#include "sound/player_timing.h"

namespace {

constexpr int kStereo16 = kAudioModeStereo | kAudioMode16Bit;

// Opens the device and holds its own thread off, so the test is the only caller of the
// callback from here on.
void openQuiet(int rate, int bufferMs) {
    setTickHook(nullptr);
    setMixHook(nullptr);
    ASSERT_EQ(openAudioDevice(rate, kStereo16, bufferMs, 1), 1) << SDL_GetError();
    SDL_PauseAudioDevice(audioDevice.id, 1);
    audioDevice.samplesUntilTick = 0;
}

// What the hooks saw, counted in sample frames from the first callback on.
struct Recording {
    long framesMixed = 0;
    std::vector<long> tickFrames;
    std::vector<int> chunkLengths;
};
Recording recording;

void recordTick() { recording.tickFrames.push_back(recording.framesMixed); }

// Left: the running frame number; right: its negative.
void recordMix(int32_t* mix, int frameCount) {
    recording.chunkLengths.push_back(frameCount);
    for (int i = 0; i < frameCount; ++i) {
        const auto frame = static_cast<int32_t>((recording.framesMixed + i) % 30000);
        mix[2 * i] = frame;
        mix[2 * i + 1] = -frame;
    }
    recording.framesMixed += frameCount;
}

int16_t sampleAt(const std::vector<Uint8>& stream, size_t index) {
    return static_cast<int16_t>(stream[2 * index] | (stream[2 * index + 1] << 8));
}

TEST(AudioDevice, BufferIsTheLargestPowerOfTwoOfTheLow16Bits) {
    struct Case {
        int rate, bufferMs, frames;
    };
    const Case cases[] = {
        {44100, 200, 8192},    // N = 8820
        {48000, 2000, 16384},  // N = 96000, low 16 bits 30464
        {44100, 2000, 16384},  // N = 88200 -> 22664
        {11025, 20, 128},      // N = 220
        {44100, 20, 512},      // N = 882
        {48000, 20, 512},      // N = 960
        {32768, 2000, 0},      // N = 65536 -> 0: SDL picks
        {1000, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deviceBufferFrames(c.rate, c.bufferMs), c.frames)
            << c.rate << " Hz, " << c.bufferMs << " ms";
}

TEST(AudioDevice, RefusesParametersItCannotOpen) {
    struct Case {
        int rate, mode, bufferMs, channels;
    };
    const Case cases[] = {
        {0, kStereo16, 200, 1},
        {44100, kStereo16, 0, 1},
        {44100, kStereo16, 200, 0},
        {44100, kAudioModeStereo, 200, 1},  // 8-bit: the mix hook writes 16-bit stereo only
        {44100, kAudioMode16Bit, 200, 1},   // mono
    };
    for (const Case& c : cases) {
        platformStatus = kStatusOk;
        EXPECT_EQ(openAudioDevice(c.rate, c.mode, c.bufferMs, c.channels), 0);
        EXPECT_EQ(platformStatus, kStatusBadParameters);
        EXPECT_FALSE(audioDevice.open);
    }
}

TEST(AudioDevice, GrantsSixteenBitStereoAtTheRateAskedFor) {
    struct Case {
        int rate, bufferMs, frames;
    };
    const Case cases[] = {{44100, 200, 8192}, {48000, 2000, 16384}, {11025, 20, 128}};
    for (const Case& c : cases) {
        openQuiet(c.rate, c.bufferMs);
        EXPECT_EQ(platformStatus, kStatusOk);
        EXPECT_TRUE(audioDevice.open);
        EXPECT_EQ(audioDevice.sampleRate, c.rate);
        EXPECT_EQ(audioDevice.channels, 2);
        EXPECT_EQ(audioDevice.bytesPerFrame, 4);
        EXPECT_EQ(audioDevice.bufferFrames, c.frames);
        EXPECT_EQ(audioDevice.bufferBytes, c.frames * 4);
        EXPECT_EQ(audioDevice.mixValues, c.frames * 2);
    }
    closeAudioDevice();
    EXPECT_FALSE(audioDevice.open);
    EXPECT_EQ(audioDevice.mixValues, 0);
}

TEST(AudioDevice, PlayerRunsOnAFixedGridWhateverTheBufferSizes) {
    struct Case {
        int rate, ntsc, speed, spacing;
    };
    const Case cases[] = {
        {44100, 0, 1, 882}, {44100, 1, 1, 735}, {44100, 0, 2, 441},
        {48000, 0, 1, 960}, {11025, 0, 1, 220},
    };
    // Device buffer sizes in frames, used in turn; some are longer than the mix buffer.
    const int sizes[] = {1, 7, 881, 882, 883, 100, 4096, 2, 1764, 8192, 10000, 333, 735, 20000};
    for (const Case& c : cases) {
        openQuiet(c.rate, 200);
        setPlayerTiming(c.ntsc, c.speed);
        recording = {};
        setTickHook(recordTick);
        setMixHook(recordMix);

        long total = 0;
        for (int round = 0; round < 3; ++round) {
            for (int frames : sizes) {
                std::vector<Uint8> stream(static_cast<size_t>(frames) * 4, 0xAA);
                audioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
                // Every frame of the buffer carries what the mix hook wrote for it.
                for (int i = 0; i < frames; ++i) {
                    const auto expected = static_cast<int16_t>((total + i) % 30000);
                    ASSERT_EQ(sampleAt(stream, 2 * static_cast<size_t>(i)), expected);
                    ASSERT_EQ(sampleAt(stream, 2 * static_cast<size_t>(i) + 1), -expected);
                }
                total += frames;
            }
        }
        SCOPED_TRACE(testing::Message() << c.rate << " Hz ntsc " << c.ntsc << " speed " << c.speed);
        EXPECT_EQ(recording.framesMixed, total);
        const long expectedTicks = (total + c.spacing - 1) / c.spacing;
        ASSERT_EQ(static_cast<long>(recording.tickFrames.size()), expectedTicks);
        for (size_t t = 0; t < recording.tickFrames.size(); ++t)
            EXPECT_EQ(recording.tickFrames[t], static_cast<long>(t) * c.spacing) << "tick " << t;
        for (int length : recording.chunkLengths) EXPECT_LE(length, c.spacing);
    }
    setTickHook(nullptr);
    setMixHook(nullptr);
    closeAudioDevice();
}

TEST(AudioDevice, ClampsValuesToSixteenBitsLeftThenRight) {
    openQuiet(44100, 200);
    setMixHook([](int32_t* mix, int frameCount) {
        const int32_t values[] = {40000, -40000, 32767, -32768, 1, -1, 0x1234, -0x1234};
        for (int i = 0; i < frameCount * 2; ++i) mix[i] = values[i % 8];
    });
    std::vector<Uint8> stream(16);
    audioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
    const std::vector<Uint8> expected = {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x80,
                                         0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0xCC, 0xED};
    EXPECT_EQ(stream, expected);

    // Bytes past the last whole frame get no half sample: they stay silent.
    std::vector<Uint8> ragged(4 + 3, 0xAA);
    audioCallback(nullptr, ragged.data(), static_cast<int>(ragged.size()));
    EXPECT_EQ(ragged, (std::vector<Uint8>{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00, 0x00}));
    setMixHook(nullptr);
    closeAudioDevice();
}

TEST(AudioDevice, WithoutTheTickHookTheMixHookGetsTheWholeBuffer) {
    openQuiet(44100, 200);
    recording = {};
    setMixHook(recordMix);
    std::vector<Uint8> stream(5000 * 4);
    audioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
    EXPECT_EQ(recording.chunkLengths, std::vector<int>{5000});
    EXPECT_TRUE(recording.tickFrames.empty());

    // No hooks at all: silence, also over what an earlier buffer left.
    setMixHook(nullptr);
    audioCallback(nullptr, stream.data(), static_cast<int>(stream.size()));
    for (Uint8 b : stream) ASSERT_EQ(b, 0);

    // Closed: nothing to mix into, so silence too.
    closeAudioDevice();
    std::vector<Uint8> after(64, 0x55);
    audioCallback(nullptr, after.data(), static_cast<int>(after.size()));
    for (Uint8 b : after) ASSERT_EQ(b, 0);
}

}  // namespace
