// SPDX-License-Identifier: GPL-2.0-or-later
// The audio device layer: one SDL audio device, a mix buffer of 32-bit values for one device
// buffer, and two hooks. The callback runs the tick hook on a fixed grid of sample frames
// (once per player frame, whatever the device buffer size) and lets the mix hook fill the
// frames between two ticks.
//
// The device is always opened for signed 16-bit stereo: the mix hook writes two values per
// frame, and SDL converts to whatever the hardware takes. Only the rate may differ from the
// request; the granted rate is what the chips render at.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>

// openAudioDevice mode bits.
inline constexpr int kAudioModeStereo = 0x01;
inline constexpr int kAudioMode16Bit = 0x02;

using TickHook = void (*)();
// Fills frameCount frames from mixPosition on, two values (left, right) per frame.
using MixHook = void (*)(int32_t* mixPosition, int frameCount);

struct AudioDevice {
    SDL_AudioDeviceID id = 0;
    bool open = false;

    // The granted format.
    int channels = 0;       // always 2
    int bytesPerFrame = 0;  // always 4
    int bufferBytes = 0;
    int bufferFrames = 0;
    int sampleRate = 0;

    // bufferFrames x channels values.
    std::unique_ptr<int32_t[]> mixBuffer;
    int mixValues = 0;

    // Installed once sound output is ready; read by the callback.
    std::atomic<TickHook> tickHook{nullptr};
    std::atomic<MixHook> mixHook{nullptr};

    // Sample frames left until the next player frame; audio thread only once the device runs.
    int samplesUntilTick = 0;
    // Sample frames mixed since the program started, across devices: while the tick hook
    // runs, where the sound of its frame begins. Audio thread only once the device runs.
    int64_t framesMixed = 0;
};

extern AudioDevice audioDevice;

// Sample frames of the device buffer asked for: the largest power of two not above
// rate x bufferMs / 1000 kept to its low 16 bits (44100 Hz and 200 ms: 8192). 0 when that is
// 0, which leaves the size to SDL.
int deviceBufferFrames(int rate, int bufferMs);

// Opens the device paused, takes the granted format, allocates the mix buffer and starts the
// device. mode must be kAudioModeStereo | kAudioMode16Bit, the only format the mix hook can
// fill. 1 on success; 0 with platformStatus -6 for a zero rate, length or channel count or
// another mode, -1 when SDL refuses, -4 when the mix buffer cannot be had. Closes the device
// first if it is open; the first call registers closeAudioDevice to run at exit.
int openAudioDevice(int rate, int mode, int bufferMs, int channels);
void closeAudioDevice();

// A device that no SDL device stands behind, for rendering into a file as fast as the chips
// go: the format, buffer length and mix buffer openAudioDevice asks SDL for, and the caller
// calls audioCallback for one buffer after another, so the samples are cut into chunks
// exactly as a running device cuts them. A length that asks SDL for its own choice gets
// kOfflineFallbackFrames. 1, or 0 with platformStatus -6 or -4. closeAudioDevice ends it.
inline constexpr int kOfflineFallbackFrames = 4096;
int openOfflineDevice(int rate, int bufferMs);

void setTickHook(TickHook hook);
void setMixHook(MixHook hook);

// Clears the first frameCount frames of the mix buffer (at most one device buffer) and fills
// them, running the tick hook each time the sample grid reaches a player frame: the callback's
// work before the buffer is converted into the stream.
void mixDeviceFrames(int frameCount);

// SDL's audio callback (audio thread).
void audioCallback(void* userdata, Uint8* stream, int byteCount);
