// SPDX-License-Identifier: GPL-2.0-or-later
// Sound output through two emulated SID chips: the player runs in the audio callback once
// per player frame, both register images go into their chips before every chunk, and the
// first chip plays on the left, the second on the right. Optionally the same samples go to
// the raw dump.
#pragma once

#include <cstdint>
#include <memory>

#include "player/sid_image.h"
#include "sound/chip_idle.h"
#include "sound/sid_chip.h"

inline constexpr int kMaxChunkFrames = 65536;
inline constexpr int kPalClock = 985248;
inline constexpr int kNtscClock = 1022730;
inline constexpr int kPassFrequency = 20000;
inline constexpr double kFilterScale = 0.97;

inline constexpr int kMinMixRate = 11025;
inline constexpr int kMaxMixRate = 48000;
inline constexpr int kMinBufferLengthMs = 20;
inline constexpr int kMaxBufferLengthMs = 2000;

// sidModel value that selects the 8580; every other value is a 6581.
inline constexpr int kSidModel8580 = 1;

struct SoundOutput {
    // One per chip, kMaxChunkFrames samples each; allocated by the first initSound and kept.
    std::unique_ptr<int16_t[]> renderBuffers[kSidChipCount];
    // Created by the first setupChips and kept.
    std::unique_ptr<SidChip> chips[kSidChipCount];
    // Audio thread only, reset by setupChips: when both chips have gone quiet for good their
    // output is held instead of rendered (sound/chip_idle.h).
    ChipIdle idle[kSidChipCount];
    // Off renders every chunk, for comparing against the held output.
    bool holdQuietChips = true;
    // Called for each chunk with the images its chips are given, in chunk order, so other
    // chips can be fed the same writes (the render of stems); on the thread that runs the
    // player, never while a device plays.
    void (*chunkObserver)(const SidImage* images, int frameCount) = nullptr;
    int emulationClock = kPalClock;
    int emulationRate = 0;
    bool initialised = false;
};

extern SoundOutput soundOutput;

int boundMixRate(int mixRate);
int boundBufferLength(int bufferLengthMs);

// 1 when sound runs, 0 when it cannot start. With hardsidDevice1 not 0 the registers go to
// a HardSID driver library (sound/hardsid_output.h) and no audio device is opened; /W, /B
// and /M then do nothing.
int initSound(int bufferLengthMs, int mixRate, int rawDump, int hardsidDevice1,
              int hardsidDevice2, int sidModel, int ntscTiming, int speedMultiplier,
              int interpolation);
// The emulation path without an audio device, for rendering into a file: the player timing,
// the chips and the hooks exactly as initSound sets them up, at the bounded mixing rate, on an
// offline device (sound/audio_device.h) whose buffers the caller fills with audioCallback.
// No raw dump. 1, or 0 when there is no memory.
int initOfflineSound(int bufferLengthMs, int mixRate, int sidModel, int ntscTiming,
                     int speedMultiplier, int interpolation);
// Stops the HardSID timer, ends the raw dump, closes the device, then clears and mutes the
// HardSID devices; nothing when sound never started.
void shutdownSound();

void setupChips(int sampleRate, int sidModel, int ntscTiming, int interpolation);

// The tick hook: one playFrame under the player lock.
void playerTick();
// The mix hook: renders frameCount frames into the mix buffer at mixPosition (left, right)
// and the raw dump. More than kMaxChunkFrames frames do nothing.
void renderChunk(int32_t* mixPosition, int frameCount);
// Writes both images into their chips and renders frameCount samples of each; while both
// chips are quiet for good and nothing plays, repeats their last samples without clocking.
void renderChips(int16_t* left, int16_t* right, int frameCount);

// One chunk as renderChips takes it: both images and whether the player plays, so that it
// can be rendered later, off the thread that ran the player.
struct ChipChunk {
    SidImage images[kSidChipCount];
    int frames = 0;
    bool playing = false;
};

// The images and the player's state now, under the player lock.
ChipChunk takeChipChunk(int frameCount);
// What renderChips does with the chunk taken before, but for the chunk observer: whoever
// took the chunk tells it.
void renderChipChunk(const ChipChunk& chunk, int16_t* left, int16_t* right);
// One chip's part of a chunk taken while the player plays: while it plays no chip is held,
// so each chip's samples depend on that chip alone and the two can run on two threads. The
// samples are those renderChipChunk gives that chip.
void renderPlayingChunkOf(int chip, const ChipChunk& chunk, int16_t* samples);
