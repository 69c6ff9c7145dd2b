// SPDX-License-Identifier: GPL-2.0-or-later
// The recovery copy against the sound, in one run. A copy holds the player lock only while it
// copies the song's tables out; encoding and the atomic file write come after.
//   HoldVsCallback        - the longest hold of that copy (a full song of six busy channels)
//                           against the mean of one audio callback of the smallest buffer
//                           (20 ms) with the busy demo song playing; hold_per_callback is
//                           their ratio (target: below 1, so a copy can delay a callback by
//                           less than the callback's own time, a small part of its period).
//   CallbacksWhileWriting - a thread calls the audio callback at the device's pace while the
//                           main thread writes whole copies back to back; the worst callback
//                           with and without the writes, and the buffers that came late.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo_song.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "shell/recovery.h"
#include "shell/undo.h"
#include "song/song.h"
#include "sound/audio_device.h"
#include "sound/sound_output.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kSmallestBufferMs = 20;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Sound on the dummy driver with its own thread paused, the demo song playing, and this run's
// recovery folder under a fresh temporary one.
// Removed with the copies in it when the run ends.
struct StateFolder {
    std::string path;
    ~StateFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};
StateFolder stateFolder;

void setUp() {
    static bool started = false;
    if (started) return;
    started = true;
    char folder[] = "/tmp/tessduo-recovery-bench-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    stateFolder.path = folder;
    setenv("XDG_STATE_HOME", folder, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!initSound(kSmallestBufferMs, kRate, 0, 0, 0, 0, 0, 1, 0)) std::abort();
    SDL_PauseAudioDevice(audioDevice.id, 1);
    if (!startRecovery()) std::abort();
    addClearListener(playerClearListener);
    PlayerGuard guard;
    clearChannelStates();
    demo_song::buildDemoSong();
    // The rest of the patterns full too, so the copy has a whole song's tables to take.
    for (int p = kChannels; p < kPatterns; ++p)
        for (int r = 0; r < kStartPatternLength; ++r)
            song.patterns[p].rows[r] = {uint8_t((p + r) % 90), uint8_t(8 * (1 + r % 8)), uint8_t(r)};
    recountSong();
    startPlay(kRequestPlayFromStart, 0, 0);
}

std::vector<Uint8>& deviceBuffer() {
    static std::vector<Uint8> buffer(size_t(audioDevice.bufferBytes));
    return buffer;
}

// A change the copy does not hold yet, as one undo step, then the copy brought up to date.
void writeOneCopy(int i) {
    beginUndoStep();
    song.patterns[kChannels + i % 100].rows[i % 64].data = uint8_t(i);
    endUndoStep();
    flushRecoveryCopy();
}

void BM_HoldVsCallback(benchmark::State& state) {
    setUp();
    std::vector<Uint8>& device = deviceBuffer();
    double longestHold = 0;
    double holdSeconds = 0;
    double callbackSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        copySongForRecovery();
        const auto t1 = Clock::now();
        audioCallback(nullptr, device.data(), int(device.size()));
        benchmark::DoNotOptimize(device.data());
        const auto t2 = Clock::now();
        longestHold = std::max(longestHold, seconds(t1 - t0));
        holdSeconds += seconds(t1 - t0);
        callbackSeconds += seconds(t2 - t1);
    }
    const double callback = callbackSeconds / double(state.iterations());
    state.counters["longest_hold_us"] = longestHold * 1e6;
    state.counters["mean_hold_us"] = holdSeconds / double(state.iterations()) * 1e6;
    state.counters["callback_us"] = callback * 1e6;
    state.counters["hold_per_callback"] = callback > 0 ? longestHold / callback : 0;
    state.counters["buffer_frames"] = audioDevice.bufferFrames;
}
BENCHMARK(BM_HoldVsCallback)->Iterations(500);

struct Player {
    std::atomic<bool> running{true};
    std::atomic<bool> writing{false};
    double worstAlone = 0, worstWriting = 0;
    int late = 0, buffers = 0;
};

// Like a sound card: one buffer per buffer period; a callback that ends after the next one is
// due is late.
void playDevice(Player& player) {
    std::vector<Uint8>& device = deviceBuffer();
    const auto period = std::chrono::nanoseconds(int64_t(audioDevice.bufferFrames) * 1000000000 / audioDevice.sampleRate);
    const Clock::time_point start = Clock::now();
    for (int64_t n = 0; player.running.load(); ++n) {
        const Clock::time_point due = start + n * period;
        std::this_thread::sleep_until(due);
        const bool writing = player.writing.load();
        const auto t0 = Clock::now();
        audioCallback(nullptr, device.data(), int(device.size()));
        const auto t1 = Clock::now();
        double& worst = writing ? player.worstWriting : player.worstAlone;
        worst = std::max(worst, seconds(t1 - t0));
        if (writing) {
            ++player.buffers;
            if (t1 > due + period) ++player.late;
        }
    }
}

void BM_CallbacksWhileWriting(benchmark::State& state) {
    setUp();
    int copies = 0;
    double writeSeconds = 0;
    Player player;
    for (auto _ : state) {
        player.running = true;
        player.writing = false;
        std::thread device(playDevice, std::ref(player));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        player.writing = true;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < end) {
            const auto t0 = Clock::now();
            writeOneCopy(copies++);
            writeSeconds += seconds(Clock::now() - t0);
        }
        player.running = false;
        device.join();
    }
    state.counters["copies_written"] = copies;
    state.counters["write_us"] = copies ? writeSeconds / copies * 1e6 : 0;
    state.counters["worst_callback_alone_us"] = player.worstAlone * 1e6;
    state.counters["worst_callback_writing_us"] = player.worstWriting * 1e6;
    state.counters["late_buffers"] = player.late;
    state.counters["buffers_while_writing"] = player.buffers;
}
BENCHMARK(BM_CallbacksWhileWriting)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
