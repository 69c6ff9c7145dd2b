// SPDX-License-Identifier: GPL-2.0-or-later
// The playroutine's cost per frame on a busy six-channel song (every command, wavetables that
// never stop, pulse modulation, both filter programs modulating), in one run with its
// baseline:
//   PlayFrame          - one playFrame under the player lock, per frame.
//   RenderTwoChipFrame - the baseline: renderChips of one PAL frame (882 samples at 44100 Hz)
//                        into both emulated chips.
//   PlayFrameVsRender  - the two alternated in each iteration; playframe_percent is the
//                        player's share of the rendering time (target: below 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "player/play_control.h"
#include "player/player.h"
#include "song/settings.h"
#include "song/song.h"
#include "sound/sound_output.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSamplesPerFrame = 882;

void setRow(Pattern& p, int row, uint8_t note, int instrument, int command, uint8_t data) {
    p.rows[row] = PatternRow{note, static_cast<uint8_t>((instrument << kInfoInstrumentShift) | command), data};
}

void buildBusySong() {
    addClearListener(playerClearListener);
    PlayerGuard guard;
    clearChannelStates();
    clearSong(kClearAll);
    // Instruments 1..4: looping wavetables with delays, pulse modulation, filter programs.
    for (int i = 1; i <= 4; ++i) {
        Instrument& rec = song.instruments[i];
        rec.attackDecay = static_cast<uint8_t>(0x10 * i + 2);
        rec.sustainRelease = 0xA9;
        rec.pulse = static_cast<uint8_t>(0x20 * i);
        rec.pulseSpeed = static_cast<uint8_t>(0x10 + 8 * i);
        rec.pulseLimitLow = 0x20;
        rec.pulseLimitHigh = 0xD0;
        rec.filterStep = static_cast<uint8_t>(i);
        WavePair* w = song.wavetables[i].pairs;
        w[0] = {0x81, 0x30};
        w[1] = {0x41, 0x00};
        w[2] = {0x41, 0x0C};
        w[3] = {0x01, 0x07};
        w[4] = {0x21, 0x03};
        w[5] = {kWaveEndMark, 0x02};
        // Filter step i: a set step, then a modulation step that leads back to it.
        song.filterTable.steps[i] = FilterStep{static_cast<uint8_t>(0xF0 | (1 << (i % 3))), 0x1F, 0x30, static_cast<uint8_t>(10 + i)};
        song.filterTable.steps[10 + i] = FilterStep{0x00, 0x06, static_cast<uint8_t>(4 * i), static_cast<uint8_t>(i)};
    }
    // Instrument 5: a wavetable that stops, so the running effects of the commands act.
    song.instruments[5].pulse = 0x81;
    song.wavetables[5].pairs[0] = {0x21, 0x00};
    song.wavetables[5].pairs[1] = {kWaveEndMark, 0x00};

    const uint8_t data[8] = {0x37, 0x08, 0x06, 0x20, 0x23, 0x0B, 0x89, 0x84};
    for (int c = 0; c < kChannels; ++c) {
        for (int pattern = 2 * c; pattern < 2 * c + 2; ++pattern) {
            Pattern& p = song.patterns[pattern];
            for (int row = 0; row < kPatternRows; ++row) p.rows[row] = PatternRow{kNoteEndRow, 0, 0};
            for (int row = 0; row < 32; ++row) {
                const int command = (row + c) % 8;
                const int instrument = row % 4 == 0 ? 1 + (row / 4 + c) % 5 : 0;
                const uint8_t note = row % 2 == 0 ? static_cast<uint8_t>(30 + (row * 7 + c * 5) % 40)
                                     : row % 8 == 7 ? kNoteKeyOff : kNoteRest;
                setRow(p, row, note, instrument, command, data[command]);
            }
        }
        uint8_t* order = song.orderlists[0][c].bytes;
        const uint8_t entries[] = {0xD1, static_cast<uint8_t>(2 * c), 0xF3, static_cast<uint8_t>(2 * c + 1),
                                   0xEE, static_cast<uint8_t>(2 * c), kOrderEndMark, 0x00};
        std::memcpy(order, entries, sizeof entries);
    }
    recountSong();
    startPlay(kRequestPlayFromStart, 0, 0);
    playFrame();
}

void playOneFrame() {
    PlayerGuard guard;
    playFrame();
}

void PlayFrame(benchmark::State& state) {
    buildBusySong();
    for (auto _ : state) {
        playOneFrame();
        benchmark::DoNotOptimize(sidImages[0].reg[0]);
    }
    if (playerState != kPlayerPlaying) state.SkipWithError("the song stopped");
    state.counters["seconds_per_frame"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RenderTwoChipFrame(benchmark::State& state) {
    buildBusySong();
    setupChips(kRate, 0, 0, 0);
    std::vector<int16_t> left(kSamplesPerFrame), right(kSamplesPerFrame);
    for (auto _ : state) {
        renderChips(left.data(), right.data(), kSamplesPerFrame);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void PlayFrameVsRender(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    buildBusySong();
    setupChips(kRate, 0, 0, 0);
    std::vector<int16_t> left(kSamplesPerFrame), right(kSamplesPerFrame);
    constexpr int kFramesPerIteration = 16;
    double playSeconds = 0, renderSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kFramesPerIteration; ++i) playOneFrame();
        const auto t1 = Clock::now();
        for (int i = 0; i < kFramesPerIteration; ++i) renderChips(left.data(), right.data(), kSamplesPerFrame);
        const auto t2 = Clock::now();
        playSeconds += std::chrono::duration<double>(t1 - t0).count();
        renderSeconds += std::chrono::duration<double>(t2 - t1).count();
        benchmark::DoNotOptimize(left.data());
    }
    if (playerState != kPlayerPlaying) state.SkipWithError("the song stopped");
    const double frames = static_cast<double>(state.iterations()) * kFramesPerIteration;
    state.counters["playframe_ns"] = playSeconds / frames * 1e9;
    state.counters["render_ns"] = renderSeconds / frames * 1e9;
    state.counters["playframe_percent"] = renderSeconds > 0 ? 100.0 * playSeconds / renderSeconds : 0;
}

}  // namespace

BENCHMARK(PlayFrame);
BENCHMARK(RenderTwoChipFrame);
BENCHMARK(PlayFrameVsRender);
