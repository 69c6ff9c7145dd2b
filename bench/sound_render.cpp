// SPDX-License-Identifier: GPL-2.0-or-later
// Ten seconds of two-chip audio at 44100 Hz PAL, three ways, in one run:
//   BareClocking     - two chips of the adapter fed the recorded register stream of a song,
//                      25 plain writes per chip and player frame, then clocked into a buffer:
//                      the baseline, no player, no lock, no mixing.
//   RenderChunk      - the same register stream through renderChunk: images under the lock,
//                      the write order with its cycle steps, the copy into the mix buffer.
//   WholePath        - the audio callback with the real player: sample grid, playFrame under
//                      the lock, renderChunk and the conversion into the device buffer.
//   RenderChunkVsBare - the first two alternated in each iteration; overhead_percent is the
//                      render path's extra time over the baseline (target: at most 10).
//   ShadowsVsHeard   - the scope window's six shadow chips (sound/voice_shadows.h) fed the
//                      same stream at the mix rate, against renderChunk of the heard chips,
//                      alternated; shadows_per_heard is the scope thread's time per unit of
//                      the audio path's.
// x_realtime is seconds of audio rendered per second of CPU time.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/play_control.h"
#include "player/player.h"
#include "song/song.h"
#include "sound/audio_device.h"
#include "sound/chip_writes.h"
#include "sound/sid_chip.h"
#include "sound/sound_output.h"
#include "sound/voice_shadows.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kFramesPerPlayerFrame = 882;
constexpr int kPlayerFrames = kSeconds * 50;
constexpr int kDeviceBufferFrames = 8192;

using ImagePair = std::array<SidImage, kSidChipCount>;

// Six channels busy: a sawtooth instrument and a pulse instrument with pulse modulation,
// a note every eight rows at a different pitch on each channel.
void buildSong() {
    addClearListener(playerClearListener);
    PlayerGuard guard;
    clearChannelStates();
    clearSong(kClearAll);
    Instrument& saw = song.instruments[1];
    saw.attackDecay = 0x08;
    saw.sustainRelease = 0xA8;
    song.wavetables[1].pairs[0] = {kControlSawtooth | kControlGate, 0x00};
    song.wavetables[1].pairs[1] = {kWaveEndMark, 0x00};
    Instrument& pulse = song.instruments[2];
    pulse.attackDecay = 0x22;
    pulse.sustainRelease = 0xC9;
    pulse.pulse = 0x80;
    pulse.pulseSpeed = 0x20;
    pulse.pulseLimitLow = 0x40;
    pulse.pulseLimitHigh = 0xC0;
    song.wavetables[2].pairs[0] = {kControlPulse | kControlGate, 0x00};
    song.wavetables[2].pairs[1] = {kControlPulse | kControlGate, 0x0C};
    song.wavetables[2].pairs[2] = {kWaveEndMark, 0x01};
    for (int c = 0; c < kChannels; ++c) {
        const int instrument = 1 + c % 2;
        for (int row = 0; row < kStartPatternLength; row += 8)
            song.patterns[c].rows[row] = {static_cast<uint8_t>(0x18 + c * 5 + row / 8),
                                          static_cast<uint8_t>(instrument << kInfoInstrumentShift), 0};
    }
    recountSong();
    startPlay(kRequestPlayFromStart, 0, 0);
}

// The images after each of the song's first ten seconds of player frames.
const std::vector<ImagePair>& recordedStream() {
    static std::vector<ImagePair> stream;
    if (stream.empty()) {
        buildSong();
        for (int f = 0; f < kPlayerFrames; ++f) {
            PlayerGuard guard;
            playFrame();
            stream.push_back({sidImages[0], sidImages[1]});
        }
    }
    return stream;
}

// Sound output started on the dummy driver with the device's own thread paused, so only the
// benchmark calls into it.
void startQuietSound() {
    static bool started = false;
    if (started) return;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!initSound(200, kRate, 0, 0, 0, 0, 0, 1, 0)) std::abort();
    SDL_PauseAudioDevice(audioDevice.id, 1);
    started = true;
}

void restartSound() {
    setupChips(audioDevice.sampleRate, 0, 0, 0);
    audioDevice.samplesUntilTick = 0;
}

struct BareChips {
    SidChip chips[kSidChipCount];
    BareChips() {
        for (SidChip& chip : chips) {
            chip.setSamplingParameters(kPalClock, SamplingMethod::Fast, kRate, kPassFrequency, kFilterScale);
            chip.reset();
        }
    }
};

void renderBare(BareChips& bare, const std::vector<ImagePair>& stream, int16_t* buffer) {
    const int budgetCycles = cycleBudget(kFramesPerPlayerFrame, kPalClock, kRate);
    for (const ImagePair& images : stream) {
        for (int c = 0; c < kSidChipCount; ++c) {
            SidChip& chip = bare.chips[c];
            for (int r = 0; r < kSidRegisterCount; ++r) chip.write(r, images[c].reg[r]);
            int budget = budgetCycles;
            chip.clock(budget, buffer, kFramesPerPlayerFrame);
        }
    }
}

void renderThroughChunks(const std::vector<ImagePair>& stream, int32_t* mix) {
    for (const ImagePair& images : stream) {
        {
            PlayerGuard guard;
            sidImages[0] = images[0];
            sidImages[1] = images[1];
        }
        renderChunk(mix, kFramesPerPlayerFrame);
    }
}

void setRealtimeCounter(benchmark::State& state) {
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

void BareClocking(benchmark::State& state) {
    const auto& stream = recordedStream();
    BareChips bare;
    std::vector<int16_t> buffer(kFramesPerPlayerFrame);
    for (auto _ : state) {
        renderBare(bare, stream, buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    setRealtimeCounter(state);
}

void RenderChunk(benchmark::State& state) {
    const auto& stream = recordedStream();
    startQuietSound();
    restartSound();
    std::vector<int32_t> mix(2 * kFramesPerPlayerFrame);
    for (auto _ : state) {
        renderThroughChunks(stream, mix.data());
        benchmark::DoNotOptimize(mix.data());
    }
    setRealtimeCounter(state);
}

void WholePath(benchmark::State& state) {
    startQuietSound();
    std::vector<Uint8> device(static_cast<size_t>(kDeviceBufferFrames) * 4);
    for (auto _ : state) {
        state.PauseTiming();
        buildSong();
        restartSound();
        state.ResumeTiming();
        for (int done = 0; done < kSeconds * kRate; done += kDeviceBufferFrames) {
            const int frames = std::min(kDeviceBufferFrames, kSeconds * kRate - done);
            audioCallback(nullptr, device.data(), frames * 4);
        }
        benchmark::DoNotOptimize(device.data());
    }
    setRealtimeCounter(state);
}

void RenderChunkVsBare(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& stream = recordedStream();
    startQuietSound();
    restartSound();
    BareChips bare;
    std::vector<int16_t> buffer(kFramesPerPlayerFrame);
    std::vector<int32_t> mix(2 * kFramesPerPlayerFrame);
    double bareSeconds = 0, chunkSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        renderBare(bare, stream, buffer.data());
        const auto t1 = Clock::now();
        renderThroughChunks(stream, mix.data());
        const auto t2 = Clock::now();
        bareSeconds += std::chrono::duration<double>(t1 - t0).count();
        chunkSeconds += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(mix.data());
    }
    state.counters["overhead_percent"] = bareSeconds > 0 ? (chunkSeconds / bareSeconds - 1) * 100 : 0;
}

void ShadowsVsHeard(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& stream = recordedStream();
    startQuietSound();
    restartSound();
    VoiceShadows shadows;
    if (!shadows.start(*soundOutput.chips[0], *soundOutput.chips[1], kPalClock, kRate)) std::abort();
    std::vector<int16_t> voices[kShadowVoices];
    int16_t* out[kShadowVoices];
    for (int v = 0; v < kShadowVoices; ++v) {
        voices[v].resize(kFramesPerPlayerFrame);
        out[v] = voices[v].data();
    }
    const uint64_t periods[kSidChipCount] = {1, 1};
    const bool held[kSidChipCount] = {false, false};
    std::vector<int32_t> mix(2 * kFramesPerPlayerFrame);
    double heardSeconds = 0, shadowSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        renderThroughChunks(stream, mix.data());
        const auto t1 = Clock::now();
        for (const ImagePair& images : stream) shadows.render(images.data(), kFramesPerPlayerFrame, held, periods, out);
        const auto t2 = Clock::now();
        heardSeconds += std::chrono::duration<double>(t1 - t0).count();
        shadowSeconds += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(mix.data());
        benchmark::DoNotOptimize(out[0]);
    }
    state.counters["shadows_per_heard"] = heardSeconds > 0 ? shadowSeconds / heardSeconds : 0;
    state.counters["shadow_x_realtime"] =
        shadowSeconds > 0 ? static_cast<double>(state.iterations()) * kSeconds / shadowSeconds : 0;
}

BENCHMARK(BareClocking)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(WholePath)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderChunkVsBare)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowsVsHeard)->Unit(benchmark::kMillisecond);

}  // namespace
