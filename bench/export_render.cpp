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

// The corpus's filter and pulse song as a song file, and its SID file from tessduo --pack.
const Files& files() {
    static Files* f = nullptr;
    if (f) return *f;
    f = new Files;
    applyPlaySettings({1, 2});
    buildCorpusSong(corpusSongs().back());
    ByteWriter out;
    encodeSongForSave(out);
    f->song = f->dir.file("busy.sng");
    f->sid = f->dir.file("busy.sid");
    f->config = f->dir.file("config");
    FILE* file = std::fopen(f->song.c_str(), "wb");
    if (!file || std::fwrite(out.bytes.data(), 1, out.bytes.size(), file) != out.bytes.size()) std::abort();
    std::fclose(file);
    // An empty configuration folder: the start values, 44100 Hz and fast sampling.
    setenv("XDG_CONFIG_HOME", f->config.c_str(), 1);
    mustSucceed(runCommand({f->program, "--pack", f->song, f->sid}, kTimeout), "tessduo --pack");
    return *f;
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

void TessduoRender(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const double s = tessduoRender();
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}

void SidplayfpRender(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const double s = sidplayfpRender();
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total);
}

void RenderVsSidplayfp(benchmark::State& state) {
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double a = tessduoRender();
        const double b = sidplayfpRender();
        state.SetIterationTime(a + b);
        ours += a;
        theirs += b;
    }
    state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
}

void StemsVsMix(benchmark::State& state) {
    double stems = 0, mix = 0;
    for (auto _ : state) {
        const double a = tessduoRenderWithStems();
        const double b = tessduoRender();
        state.SetIterationTime(a + b);
        stems += a;
        mix += b;
    }
    state.counters["stems_per_mix"] = mix > 0 ? stems / mix : 0;
    cpu_set_t allowed;
    state.counters["cores"] = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
}

BENCHMARK(TessduoRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SidplayfpRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RenderVsSidplayfp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StemsVsMix)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
