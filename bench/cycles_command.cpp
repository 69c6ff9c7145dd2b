// SPDX-License-Identifier: GPL-2.0-or-later
// tessduo --cycles as a whole process on the busy demo song (every channel and both filter
// programs at work), five minutes of PAL frames:
//   CyclesFiveMinutes - the wall time of the run against the five minutes the song lasts:
//                       x_realtime is song time over wall time, vs_target the wall time over
//                       the target of one second (below 1 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo_song.h"
#include "song/song_file.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSongSeconds = 5 * 60;
constexpr int kPalFramesPerSecond = 50;
constexpr double kTargetSeconds = 1.0;
constexpr int kTimeout = 600;

struct Files {
    TempDir dir{"tessduo-bench"};
    std::string song;
    std::string program = std::string(TESSDUO_BINARY_DIR) + "/tessduo";
};

const Files& files() {
    static Files* f = nullptr;
    if (f) return *f;
    f = new Files;
    demo_song::buildDemoSong();
    f->song = f->dir.file("demo.sng");
    if (!saveSong(f->song)) std::abort();
    // An empty configuration folder: the start values, PAL at speed 1.
    setenv("XDG_CONFIG_HOME", f->dir.file("config").c_str(), 1);
    return *f;
}

void CyclesFiveMinutes(benchmark::State& state) {
    const Files& f = files();
    const std::string frames = std::to_string(kSongSeconds * kPalFramesPerSecond);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const CommandResult result = runCommand({f.program, "--cycles", f.song, "--frames", frames}, kTimeout);
        const auto t1 = std::chrono::steady_clock::now();
        if (result.status != 0) {
            state.SkipWithError(("tessduo --cycles failed: " + result.output).c_str());
            return;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perRun = total / double(state.iterations());
    state.counters["x_realtime"] = kSongSeconds / perRun;
    state.counters["vs_target"] = perRun / kTargetSeconds;
}

}  // namespace

BENCHMARK(CyclesFiveMinutes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
