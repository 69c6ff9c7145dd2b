// SPDX-License-Identifier: GPL-2.0-or-later
// Test-note latency and underruns of the emulation path, measured on one clock that both
// threads read (CLOCK_MONOTONIC through std::chrono::steady_clock).
//
// The sound output runs as in the tracker (initSound on SDL's dummy driver, the real player,
// both reSID chips), but SDL's own device thread is paused and a thread of ours plays the
// device: like a sound card with two buffers, it asks the callback for the next buffer at
// every buffer boundary, and that buffer starts to play once the one queued ahead of it has
// played, one buffer period later. So a sample at position i of the buffer asked for at
// time w reaches the speaker at w + period + i / rate. A buffer whose callback ends after
// that start is an underrun.
//
// latency: a key-down goes into SDL's event queue; the keyboard layer's fetch takes it (at
// its next 20 ms tick) and the test note starts, as the note keys of the editors do. The
// latency is from the key-down to the moment the note's first sample reaches the speaker:
// the 20 ms tick, the player frames of the note's hard restart, the wait for the callback
// to render it and the audio queued ahead of it.
// MIDI latency: a note-on goes into the MIDI input's queue from a thread of its own, as a
// MIDI system's thread hands it in, while the main thread waits in the keyboard layer's
// fetch as the main loop does; the fetch ends as the note arrives and the test note starts.
// The latency is from the note's arrival in the queue (the clock reading the queue keeps) to
// its first sample at the speaker.
// underruns: the busy demo song plays for a while at each buffer size, optionally with
// --load N busy processes beside it (N = the other cores keeps all of them busy).
//
//   audio_latency [--load N] [--seconds S] [--notes K] [buffer ms ...]   (default 200 40 20)
#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/keyboard.h"
#include "console/midi_input.h"
#include "demo_song.h"
#include "player/play_control.h"
#include "player/player.h"
#include "song/song.h"
#include "sound/audio_device.h"
#include "sound/sound_output.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
// A sample this far from the silence before the note counts as the note's first.
constexpr int kAudibleStep = 64;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Device {
    std::atomic<bool> running{true};
    std::atomic<int64_t> watchFrom{-1};          // key-down time (ns), or -1
    std::atomic<int64_t> firstSampleAt{-1};      // speaker time of the first note sample (ns)
    int underruns = 0;
    int buffers = 0;
    double worstCallback = 0;                    // seconds
};

int64_t nanos(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

void playDevice(Device& device) {
    const int frames = audioDevice.bufferFrames;
    const auto period = std::chrono::nanoseconds(int64_t(frames) * 1000000000 / audioDevice.sampleRate);
    std::vector<Uint8> stream(size_t(audioDevice.bufferBytes));
    int16_t silence = 0;
    const Clock::time_point start = Clock::now();
    for (int64_t n = 0; device.running.load(); ++n) {
        const Clock::time_point due = start + n * period;
        std::this_thread::sleep_until(due);
        const int64_t watch = device.watchFrom.load();
        audioCallback(nullptr, stream.data(), int(stream.size()));
        const Clock::time_point done = Clock::now();
        const Clock::time_point plays = due + period;
        ++device.buffers;
        device.worstCallback = std::max(device.worstCallback, seconds(done - due));
        if (done > plays) ++device.underruns;
        const auto* samples = reinterpret_cast<const int16_t*>(stream.data());
        if (watch < 0) {
            silence = samples[0];
            continue;
        }
        if (device.firstSampleAt.load() >= 0) continue;
        for (int i = 0; i < frames; ++i)
            if (std::abs(samples[2 * i] - silence) > kAudibleStep) {
                const auto at = plays + std::chrono::nanoseconds(int64_t(i) * 1000000000 / audioDevice.sampleRate);
                device.firstSampleAt.store(nanos(at));
                break;
            }
    }
}

// Instrument 4: a plain sawtooth with a short release, for the test notes.
void prepareTestNote() {
    PlayerGuard guard;
    Instrument& note = song.instruments[4];
    note = {0x00, 0xF4, 0x00, 0, 0, 0, 0, 0, "NOTE"};
    song.wavetables[4].pairs[0] = {kControlSawtooth | kControlGate, 0x00};
    song.wavetables[4].pairs[1] = {kWaveEndMark, 0x00};
}

void pushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    SDL_PushEvent(&event);
}

struct Figures {
    double least = 1e9, most = 0, sum = 0;
    int count = 0;
    void add(double v) {
        least = std::min(least, v);
        most = std::max(most, v);
        sum += v;
        ++count;
    }
};

bool startSound(int bufferMs) {
    shutdownSound();
    if (!initSound(bufferMs, kRate, 0, 0, 0, 0, 0, 1, 0)) return false;
    SDL_PauseAudioDevice(audioDevice.id, 1);
    return true;
}

Figures measureLatency(int bufferMs, int notes) {
    Figures figures;
    if (!startSound(bufferMs)) return figures;
    demo_song::buildDemoSong();
    prepareTestNote();
    Device device;
    std::thread thread(playDevice, std::ref(device));
    std::srand(unsigned(bufferMs));
    for (int k = 0; k < notes; ++k) {
        // Quiet, at a random point of the buffer and player frame grids.
        std::this_thread::sleep_for(std::chrono::milliseconds(700 + std::rand() % 300));
        device.firstSampleAt.store(-1);
        const Clock::time_point keyDown = Clock::now();
        device.watchFrom.store(nanos(keyDown));
        pushKey(SDL_SCANCODE_Q, true);
        while (fetchKey() == 0) {
        }
        playTestNote(0x30, 0, 4);
        while (device.firstSampleAt.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        figures.add(double(device.firstSampleAt.load() - nanos(keyDown)) / 1e9);
        device.watchFrom.store(-1);
        pushKey(SDL_SCANCODE_Q, false);
        pollEvents();
        silenceTestNote(0);
    }
    device.running.store(false);
    thread.join();
    return figures;
}

Figures measureMidiLatency(int bufferMs, int notes) {
    Figures figures;
    if (!startSound(bufferMs)) return figures;
    demo_song::buildDemoSong();
    prepareTestNote();
    Device device;
    std::thread thread(playDevice, std::ref(device));
    std::srand(unsigned(bufferMs) + 1);
    for (int k = 0; k < notes; ++k) {
        const int quietMs = 700 + std::rand() % 300;
        std::thread sender([&device, quietMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(quietMs));
            device.firstSampleAt.store(-1);
            device.watchFrom.store(nanos(Clock::now()));
            const uint8_t noteOn[] = {0x90, 60, 100};
            receiveMidiMessage(noteOn, sizeof noteOn);
        });
        midiNotesWanted = 1;
        do fetchKey();
        while (!playedNoteTaken);
        midiNotesWanted = 0;
        playTestNote(playedNote.semitone, 0, 4);
        sender.join();
        while (device.firstSampleAt.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        figures.add(double(device.firstSampleAt.load() - lastPlayedNoteArrival()) / 1e9);
        device.watchFrom.store(-1);
        silenceTestNote(0);
    }
    device.running.store(false);
    thread.join();
    return figures;
}

struct PlayResult {
    int underruns = 0;
    int buffers = 0;
    double worstCallback = 0;
};

PlayResult measureUnderruns(int bufferMs, int playSeconds) {
    if (!startSound(bufferMs)) return {};
    Device device;
    demo_song::buildDemoSong();
    startPlay(kRequestPlayFromStart, 0, 0);
    std::thread thread(playDevice, std::ref(device));
    std::this_thread::sleep_for(std::chrono::seconds(playSeconds));
    device.running.store(false);
    thread.join();
    stopPlay();
    return {device.underruns, device.buffers, device.worstCallback};
}

std::vector<pid_t> startLoad(int processes) {
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile uint64_t spin = 0;
            for (;;) spin = spin + 1;
        }
        if (pid > 0) children.push_back(pid);
    }
    return children;
}

void stopLoad(const std::vector<pid_t>& children) {
    for (pid_t pid : children) kill(pid, SIGKILL);
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int load = 0;
    int playSeconds = 10;
    int notes = 10;
    std::vector<int> buffers;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--load" && i + 1 < argc) load = std::atoi(argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc) playSeconds = std::atoi(argv[++i]);
        else if (arg == "--notes" && i + 1 < argc) notes = std::atoi(argv[++i]);
        else buffers.push_back(std::atoi(arg.c_str()));
    }
    if (buffers.empty()) buffers = {200, 40, 20};
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "audio_latency: %s\n", SDL_GetError());
        return 1;
    }
    addClearListener(playerClearListener);

    const std::vector<pid_t> children = startLoad(load);
    std::printf("%d busy processes beside it; %d test notes and %d s of the busy song per size\n", load,
                notes, playSeconds);
    std::printf("%-6s %-20s %-32s %-32s %-18s %-13s %s\n", "/B", "device buffer", "test note latency min/avg/max",
                "MIDI note latency min/avg/max", "of which queued", "underruns", "worst callback");
    for (int ms : buffers) {
        const Figures latency = measureLatency(ms, notes);
        const Figures midi = measureMidiLatency(ms, notes);
        const PlayResult run = measureUnderruns(ms, playSeconds);
        const double bufferMsReal = 1000.0 * audioDevice.bufferFrames / audioDevice.sampleRate;
        std::printf("/B%-4d %5d (%6.1f ms)    %6.1f / %6.1f / %6.1f ms     %6.1f / %6.1f / %6.1f ms     %6.1f ms          "
                    "%3d of %-5d %6.2f ms\n",
                    ms, audioDevice.bufferFrames, bufferMsReal, latency.least * 1000,
                    latency.count ? latency.sum / latency.count * 1000 : 0, latency.most * 1000, midi.least * 1000,
                    midi.count ? midi.sum / midi.count * 1000 : 0, midi.most * 1000, bufferMsReal, run.underruns,
                    run.buffers, run.worstCallback * 1000);
    }
    stopLoad(children);
    shutdownSound();
    SDL_Quit();
    return 0;
}
