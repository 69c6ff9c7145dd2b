// SPDX-License-Identifier: GPL-2.0-or-later
// The raster-time meter's cost, with the busy demo song:
//   EditVsRedraw      - what an edit costs the main thread (the song copied and handed to the
//                       meter's worker) against one drawMainScreen: edit_per_redraw, target
//                       below 1, so the meter never holds up the main loop;
//   WorkerVsSound     - the worker's repack of the song and its play calls for the five
//                       seconds it runs ahead, against the sound path rendering the same five
//                       seconds of both chips: worker_per_sound (processor time beside the
//                       audio the tracker makes anyway).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"
#include "demo_song.h"
#include "editor/main_screen.h"
#include "packer/routine_meter.h"
#include "player/play_control.h"
#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/sound_output.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

PlayedFrame heardFromStart(int64_t play, int frame) {
    PlayedFrame heard;
    heard.play = play;
    heard.frame = frame;
    heard.request = kRequestPlayFromStart;
    return heard;
}

void BM_EditVsRedraw(benchmark::State& state) {
    openArchive(builtinArchive, builtinArchiveSize);
    demo_song::buildDemoSong();
    textScreen.ready = 1;
    RoutineMeter meter;
    meter.start(routineMeterSettings(), kDefaultCycleLimit);
    double edit = 0, redraw = 0;
    int i = 0;
    for (auto _ : state) {
        song.patterns[i % 8].rows[i % 32].data = uint8_t(i);
        ++i;
        const auto t0 = Clock::now();
        meter.songEdited(routineMeterSettings());
        const auto t1 = Clock::now();
        drawMainScreen();
        benchmark::ClobberMemory();
        redraw += secondsSince(t1);
        edit += std::chrono::duration<double>(t1 - t0).count();
    }
    meter.stop();
    state.counters["edit_us"] = edit / double(state.iterations()) * 1e6;
    state.counters["redraw_us"] = redraw / double(state.iterations()) * 1e6;
    state.counters["edit_per_redraw"] = edit / redraw;
}
BENCHMARK(BM_EditVsRedraw)->Iterations(300);

void BM_WorkerVsSound(benchmark::State& state) {
    openArchive(builtinArchive, builtinArchiveSize);
    demo_song::buildDemoSong();
    initOfflineSound(200, 44100, 0, 0, 1, 0);
    std::vector<Uint8> stream(size_t(audioDevice.bufferBytes));
    const int64_t soundFrames = int64_t(kMeterLookaheadSeconds) * audioDevice.sampleRate;
    RoutineMeter meter;
    double worker = 0, sound = 0;
    int64_t play = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        meter.start(routineMeterSettings(), kDefaultCycleLimit);
        meter.viewOf(heardFromStart(++play, 0));
        meter.waitUntilSettled(600000);
        worker += secondsSince(t0);
        meter.stop();

        startPlay(kRequestPlayFromStart, 0, 0);
        const auto t1 = Clock::now();
        for (int64_t done = 0; done < soundFrames; done += audioDevice.bufferFrames)
            audioCallback(nullptr, stream.data(), int(stream.size()));
        sound += secondsSince(t1);
    }
    shutdownSound();
    state.counters["worker_ms"] = worker / double(state.iterations()) * 1e3;
    state.counters["sound_ms"] = sound / double(state.iterations()) * 1e3;
    state.counters["worker_per_sound"] = worker / sound;
}
BENCHMARK(BM_WorkerVsSound)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
