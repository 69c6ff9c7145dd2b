// SPDX-License-Identifier: GPL-2.0-or-later
// Rendering a busy song to a WAV file as whole processes, in one run:
//   TessduoRender     - tessduo --render of the song (both chips filtered, pulse modulation on
//                       all six channels), 60 seconds at 44100 Hz with fast sampling.
//   SidplayfpRender   - the baseline: sidplayfp rendering the same song packed by tessduo --pack
//                       into a SID file, with its reSID engine and fast sampling, 60 seconds.
//   RenderVsSidplayfp - the two alternated in each iteration; speedup is the baseline's time
//                       over tessduo's (target: at least 10; tessduo clocks its two chips
//                       on two threads where it has two cores).
//   StemsVsMix        - tessduo --render --stems of the same 60 seconds (the mix, six voice
//                       passes on threads beside it, two chip files) against the mix alone,
//                       alternated; stems_per_mix is the wall time of the first over the
//                       second (target: at most 2 on 4 or more cores).
//   C64Render         - tessduo --render --c64 of the song: packed, and played on libsidplayfp's
//                       emulated C64 with reSIDfp chips (interpolating), 60 seconds.
//   SidplayfpResidfpRender - the baseline for it: sidplayfp with its default reSIDfp engine,
//                       interpolating, on the same SID file, 60 seconds.
//   C64RenderVsSidplayfp - the two alternated in each iteration; speedup is the baseline's time
//                       over tessduo's (target: at least 1, no slower).
// Each reports x_realtime, seconds of audio per second of wall time.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corpus.h"
#include "song/byte_stream.h"
#include "song/song_file.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace {

constexpr int kSeconds = 60;
constexpr int kTimeout = 600;
constexpr const char* kSidPlayer = "/usr/bin/sidplayfp";

struct Files {
    TempDir dir{"tessduo-bench"};
    std::string song, sid, config;
    std::string program = std::string(TESSDUO_BINARY_DIR) + "/tessduo";
};

void mustSucceed(const CommandResult& result, const char* what) {
    if (result.status == 0) return;
    std::fprintf(stderr, "%s failed (%d): %s\n", what, result.status, result.output.c_str());
    std::abort();
}

// The corpus's filter and pulse song as a song file, and its SID file from tessduo --pack. A
// static of its own, so its folder goes at exit.
void prepareFiles(Files& f) {
    applyPlaySettings({1, 2});
    buildCorpusSong(corpusSongs().back());
    ByteWriter out;
    encodeSongForSave(out);
    f.song = f.dir.file("busy.sng");
    f.sid = f.dir.file("busy.sid");
    f.config = f.dir.file("config");
    FILE* file = std::fopen(f.song.c_str(), "wb");
    if (!file || std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) != out.bytes.size()) std::abort();
    std::fclose(file);
    // An empty configuration folder: the start values, 44100 Hz and fast sampling.
    setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
    mustSucceed(runCommand({f.program, "--pack", f.song, f.sid}, kTimeout), "tessduo --pack");
}

const Files& files() {
    static Files f;
    static const bool prepared = (prepareFiles(f), true);
    (void)prepared;
    return f;
}

double timed(const std::vector<std::string>& argv, const char* what) {
    const auto t0 = std::chrono::steady_clock::now();
    const CommandResult result = runCommand(argv, kTimeout);
    const auto t1 = std::chrono::steady_clock::now();
    mustSucceed(result, what);
    return std::chrono::duration<double>(t1 - t0).count();
}

double tessduoRender() {
    const Files& f = files();
    return timed({f.program, "--render", f.song, f.dir.file("tessduo.wav"), "--seconds", std::to_string(kSeconds)},
                 "tessduo --render");
}

double sidplayfpRender() {
    const Files& f = files();
    return timed({kSidPlayer, "--resid", "-rif", "-f44100", "-q", "-t" + std::to_string(kSeconds),
                  "-w" + f.dir.file("sidplayfp.wav"), f.sid},
                 "sidplayfp");
}

double tessduoC64Render() {
    const Files& f = files();
    return timed({f.program, "--render", f.song, f.dir.file("c64.wav"), "--seconds", std::to_string(kSeconds), "--c64"},
                 "tessduo --render --c64");
}

double sidplayfpResidfpRender() {
    const Files& f = files();
    return timed({kSidPlayer, "--residfp", "-ri", "-f44100", "-q", "-t" + std::to_string(kSeconds),
                  "-w" + f.dir.file("sidplayfp-residfp.wav"), f.sid},
                 "sidplayfp --residfp");
}

double tessduoRenderWithStems() {
    const Files& f = files();
    return timed({f.program, "--render", f.song, f.dir.file("stems.wav"), "--seconds", std::to_string(kSeconds),
                  "--stems"},
                 "tessduo --render --stems");
}

void report(benchmark::State& state, double seconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(double(kSeconds) * double(state.iterations()) / seconds);
}

// One render timed alone, each iteration.
void timeAlone(benchmark::State& state, double (*render)()) {
    double total = 0;
    for (auto _ : state) {
        const double s = render();
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}

// Two renders alternated in each iteration; the second's total time over the first's.
double timeAgainst(benchmark::State& state, double (*first)(), double (*second)()) {
    double a = 0, b = 0;
    for (auto _ : state) {
        const double sa = first();
        const double sb = second();
        state.SetIterationTime(sa + sb);
        a += sa;
        b += sb;
    }
    return a > 0 ? b / a : 0;
}

void TessduoRender(benchmark::State& state) { timeAlone(state, tessduoRender); }
void SidplayfpRender(benchmark::State& state) { timeAlone(state, sidplayfpRender); }
void C64Render(benchmark::State& state) { timeAlone(state, tessduoC64Render); }
void SidplayfpResidfpRender(benchmark::State& state) { timeAlone(state, sidplayfpResidfpRender); }

void RenderVsSidplayfp(benchmark::State& state) {
    state.counters["speedup"] = timeAgainst(state, tessduoRender, sidplayfpRender);
}

void C64RenderVsSidplayfp(benchmark::State& state) {
    state.counters["speedup"] = timeAgainst(state, tessduoC64Render, sidplayfpResidfpRender);
}

void StemsVsMix(benchmark::State& state) {
    state.counters["stems_per_mix"] = timeAgainst(state, tessduoRender, tessduoRenderWithStems);
    cpu_set_t allowed;
    state.counters["cores"] = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

BENCHMARK(TessduoRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SidplayfpRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RenderVsSidplayfp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(C64Render)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SidplayfpResidfpRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(C64RenderVsSidplayfp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StemsVsMix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
