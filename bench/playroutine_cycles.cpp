// SPDX-License-Identifier: GPL-2.0-or-later
// CPU cycles of one call of the C64 playroutine, at speed 1, over the songs the tests compare
// with the tracker. The test CPU counts the cycles of each call (JSR and RTS included), so the
// figures do not depend on the machine that runs the benchmark:
//   PlayCall/<song>  - average and worst cycles per call of that song;
//   PlayCallCorpus   - average over every call of the corpus, the worst call of all, and the
//                      worst call of the busiest song (the highest average) against the target
//                      of 3500 cycles (about 56 PAL raster lines): worst_vs_target below 1;
//   PlayCallRandom/<hr>  - the same over 2000 random songs of every kind a musician can type
//                      (long runs of transposes, loops, ends, every command), each subtune
//                      1000 frames, with that many hard-restart frames: worst_vs_target
//                      compares the worst call of all with the target, songs_over_target
//                      counts the songs with a call above it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "packed_c64.h"
#include "corpus.h"
#include "random_songs.h"

namespace {

constexpr double kTargetCycles = 3500;

struct CallCycles {
    double average = 0;
    uint64_t worst = 0;
    uint64_t calls = 0;
    uint64_t total = 0;
    bool ok = false;
};

constexpr uint32_t kRandomSongs = 2000;
constexpr int kRandomFrames = 1000;

// Init, then one play call per frame for every subtune of the song the player holds.
CallCycles measureSubtunes(int subtunes, int frames) {
    CallCycles result;
    for (int subtune = 0; subtune < subtunes; ++subtune) {
        C64Machine machine;
        std::string error;
        if (!loadPackedSong(machine, kDefaultPlacement, error) || !callInit(machine, subtune)) return result;
        for (int frame = 0; frame < frames; ++frame) {
            uint64_t cycles = 0;
            if (!callPlay(machine, &cycles)) return result;
            result.worst = std::max(result.worst, cycles);
            result.total += cycles;
            ++result.calls;
        }
    }
    result.average = result.calls ? double(result.total) / double(result.calls) : 0;
    result.ok = result.calls > 0;
    return result;
}

CallCycles measureSong(const CorpusSong& corpusSong) {
    applyPlaySettings({1, 2});
    buildCorpusSong(corpusSong);
    return measureSubtunes(corpusSong.subtunes, corpusSong.frames);
}

void PlayCall(benchmark::State& state, const CorpusSong* corpusSong) {
    CallCycles cycles;
    for (auto _ : state) {
        cycles = measureSong(*corpusSong);
        benchmark::DoNotOptimize(cycles.total);
    }
    if (!cycles.ok) state.SkipWithError("the song did not pack or a call did not return");
    state.counters["average_cycles"] = cycles.average;
    state.counters["worst_cycles"] = double(cycles.worst);
}

void PlayCallCorpus(benchmark::State& state) {
    double busiestAverage = -1, busiestWorst = 0, worst = 0, total = 0, calls = 0;
    for (auto _ : state) {
        busiestAverage = -1;
        worst = total = calls = 0;
        for (const CorpusSong& corpusSong : corpusSongs()) {
            const CallCycles cycles = measureSong(corpusSong);
            if (!cycles.ok) {
                state.SkipWithError("a song did not pack or a call did not return");
                return;
            }
            worst = std::max(worst, double(cycles.worst));
            total += double(cycles.total);
            calls += double(cycles.calls);
            if (cycles.average > busiestAverage) {
                busiestAverage = cycles.average;
                busiestWorst = double(cycles.worst);
            }
        }
    }
    state.counters["average_cycles"] = calls > 0 ? total / calls : 0;
    state.counters["worst_cycles"] = worst;
    state.counters["busiest_song_worst_cycles"] = busiestWorst;
    state.counters["worst_vs_target"] = busiestWorst / kTargetCycles;
}

void PlayCallRandom(benchmark::State& state) {
    const int hardRestartFrames = int(state.range(0));
    double worst = 0, total = 0, calls = 0, worstSeed = 0, songsOver = 0;
    for (auto _ : state) {
        worst = total = calls = songsOver = 0;
        for (uint32_t seed = 1; seed <= kRandomSongs; ++seed) {
            applyPlaySettings({1, hardRestartFrames});
            const int subtunes = buildRandomSong(seed, RandomSongKind::Any);
            const CallCycles cycles = measureSubtunes(subtunes, kRandomFrames);
            if (!cycles.ok) {
                state.SkipWithError("a song did not pack or a call did not return");
                return;
            }
            if (double(cycles.worst) > kTargetCycles) ++songsOver;
            if (double(cycles.worst) > worst) {
                worst = double(cycles.worst);
                worstSeed = seed;
            }
            total += double(cycles.total);
            calls += double(cycles.calls);
        }
    }
    state.counters["average_cycles"] = calls > 0 ? total / calls : 0;
    state.counters["worst_cycles"] = worst;
    state.counters["worst_seed"] = worstSeed;
    state.counters["songs_over_target"] = songsOver;
    state.counters["worst_vs_target"] = worst / kTargetCycles;
}

int registerSongs() {
    for (const CorpusSong& corpusSong : corpusSongs())
        benchmark::RegisterBenchmark((std::string("PlayCall/") + corpusSong.name).c_str(), PlayCall, &corpusSong)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int kRegistered = registerSongs();

}  // namespace

BENCHMARK(PlayCallCorpus)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayCallRandom)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
