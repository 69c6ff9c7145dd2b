// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <new>

#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/chip_writes.h"
#include "sound/hardsid_output.h"
#include "sound/played_frames.h"
#include "sound/player_timing.h"
#include "sound/raw_dump.h"
#include "sound/scope_feed.h"

SoundOutput soundOutput;

namespace {

constexpr int kDeviceMode = kAudioModeStereo | kAudioMode16Bit;
constexpr int kMixChannels = 1;

// The raw dump and the chips are used by the audio callback; changing them while a device runs
// waits for the callback to be out of the way.
template <class Action>
void withCallbackHeld(Action action) {
    const bool running = audioDevice.open;
    if (running) SDL_LockAudioDevice(audioDevice.id);
    action();
    if (running) SDL_UnlockAudioDevice(audioDevice.id);
}

int allocateRenderBuffers() {
    for (auto& buffer : soundOutput.renderBuffers) {
        if (!buffer) buffer.reset(new (std::nothrow) int16_t[kMaxChunkFrames]());
        if (!buffer) return 0;
    }
    return 1;
}

// The chips at the device's rate and both hooks. The two hooks go in together, so no buffer
// runs the player without rendering what it played.
void startEmulation(int sidModel, int ntscTiming, int interpolation) {
    // The device already runs; the first time it has no hooks yet, but a second start finds
    // them installed.
    withCallbackHeld([&] {
        setupChips(audioDevice.sampleRate, sidModel, ntscTiming, interpolation);
        setFramesHeardAtOnce(false);
        setTickHook(playerTick);
        setMixHook(renderChunk);
    });
    soundOutput.initialised = true;
}

}  // namespace

int boundMixRate(int mixRate) { return std::clamp(mixRate, kMinMixRate, kMaxMixRate); }

int boundBufferLength(int bufferLengthMs) {
    return std::clamp(bufferLengthMs, kMinBufferLengthMs, kMaxBufferLengthMs);
}

int initSound(int bufferLengthMs, int mixRate, int rawDump, int hardsidDevice1,
              int hardsidDevice2, int sidModel, int ntscTiming, int speedMultiplier,
              int interpolation) {
    // An output from an earlier start plays on until the new one is ready; only one of the
    // two paths may run the player.
    stopHardsidTimer();
    // A device from an earlier start may still be running its callback, which reads the tempo.
    withCallbackHeld([&] { setPlayerTiming(ntscTiming, speedMultiplier); });
    if (!allocateRenderBuffers()) return 0;
    if (hardsidDevice1 != 0) {
        if (audioDevice.open) closeAudioDevice();
        soundOutput.initialised = initHardsidOutput(hardsidDevice1, hardsidDevice2) == 1;
        return soundOutput.initialised ? 1 : 0;
    }

    if (rawDump) withCallbackHeld([] { openRawDump(kRawDumpFileName); });
    if (!openAudioDevice(boundMixRate(mixRate), kDeviceMode, boundBufferLength(bufferLengthMs),
                         kMixChannels)) {
        closeRawDump();
        return 0;
    }
    startEmulation(sidModel, ntscTiming, interpolation);
    return 1;
}

int initOfflineSound(int bufferLengthMs, int mixRate, int sidModel, int ntscTiming,
                     int speedMultiplier, int interpolation) {
    stopHardsidTimer();
    withCallbackHeld([&] { setPlayerTiming(ntscTiming, speedMultiplier); });
    if (!allocateRenderBuffers()) return 0;
    if (!openOfflineDevice(boundMixRate(mixRate), boundBufferLength(bufferLengthMs))) return 0;
    startEmulation(sidModel, ntscTiming, interpolation);
    return 1;
}

void shutdownSound() {
    if (!soundOutput.initialised) return;
    // The timer first, so no tick writes after the devices are cleared.
    stopHardsidTimer();
    withCallbackHeld(closeRawDump);
    closeAudioDevice();
    silenceHardsidDevices();
    soundOutput.initialised = false;
}

void setupChips(int sampleRate, int sidModel, int ntscTiming, int interpolation) {
    soundOutput.emulationClock = ntscTiming ? kNtscClock : kPalClock;
    soundOutput.emulationRate = sampleRate;
    const SamplingMethod method = interpolation ? SamplingMethod::Interpolate : SamplingMethod::Fast;
    for (auto& chip : soundOutput.chips) {
        if (!chip) chip = std::make_unique<SidChip>();
        chip->setSamplingParameters(soundOutput.emulationClock, method, sampleRate, kPassFrequency,
                                    kFilterScale);
    }
    for (auto& chip : soundOutput.chips) chip->reset();
    for (ChipIdle& idle : soundOutput.idle) idle.start(soundOutput.emulationClock, sampleRate);
    {
        PlayerGuard guard;
        for (SidImage& image : sidImages) std::fill(std::begin(image.reg), std::end(image.reg), 0);
    }
    const ChipModel model = sidModel == kSidModel8580 ? ChipModel::Mos8580 : ChipModel::Mos6581;
    for (auto& chip : soundOutput.chips) chip->setChipModel(model);
}

void playerTick() {
    PlayerGuard guard;
    const uint8_t request = playerState.load(std::memory_order_relaxed);
    playFrame();
    notePlayedFrame(request, audioDevice.framesMixed);
}

ChipChunk takeChipChunk(int frameCount) {
    ChipChunk chunk;
    chunk.frames = frameCount;
    PlayerGuard guard;
    std::copy(std::begin(sidImages), std::end(sidImages), chunk.images);
    chunk.playing = playerState.load(std::memory_order_relaxed) != kPlayerStopped;
    return chunk;
}

namespace {

// Holds both chips while both are quiet for good and nothing plays; else both are clocked.
void holdQuietChips(const ChipChunk& chunk) {
    ChipIdle* idle = soundOutput.idle;
    SidChip* chips[kSidChipCount] = {soundOutput.chips[0].get(), soundOutput.chips[1].get()};
    const bool quiet = soundOutput.holdQuietChips &&
                       idle[0].quiet(chunk.images[0], chunk.playing, chips[0]->skipsHeldTime()) &&
                       idle[1].quiet(chunk.images[1], chunk.playing, chips[1]->skipsHeldTime());
    for (int c = 0; c < kSidChipCount; ++c) {
        if (quiet)
            chips[c]->hold(idle[c].heldSample(), ChipIdle::repeatPeriod(chunk.images[c]));
        else
            chips[c]->resume();
    }
}

// The chunk just rendered, for the scope window's shadow chips, with whether each heard chip
// was held for it; never waits.
void offerToScopes(const ChipChunk& rendered, const ScopePlayTime& time) {
    ScopeChunk chunk;
    std::copy(std::begin(rendered.images), std::end(rendered.images), chunk.images);
    for (int c = 0; c < kSidChipCount; ++c) {
        chunk.held[c] = soundOutput.chips[c]->holding();
        chunk.repeatPeriods[c] = chunk.held[c] ? ChipIdle::repeatPeriod(rendered.images[c]) : 0;
    }
    chunk.frames = rendered.frames;
    chunk.playing = rendered.playing;
    chunk.time = time;
    scopeFeed.offer(chunk);
}

// The chunk's image into the chip and its samples out, after holdQuietChips.
void renderChunkOf(int chip, const ChipChunk& chunk, int16_t* samples) {
    SidChip& sid = *soundOutput.chips[chip];
    writeImage(sid, chunk.images[chip]);
    int budget = cycleBudget(chunk.frames, soundOutput.emulationClock, soundOutput.emulationRate);
    sid.clock(budget, samples, chunk.frames);
    soundOutput.idle[chip].rendered(chunk.images[chip], samples, chunk.frames);
}

}  // namespace

void renderChips(int16_t* left, int16_t* right, int frameCount) {
    if (!soundOutput.chips[0] || !soundOutput.chips[1]) return;
    const ChipChunk chunk = takeChipChunk(frameCount);
    // While the scope window is closed this flag is all it costs. Only this thread plays
    // frames, so the play time still belongs to the images just taken.
    const bool scoped = scopeFeed.active();
    ScopePlayTime time;
    if (scoped) {
        PlayerGuard guard;
        time = {timeMinutes, timeSeconds, timeFrames};
    }
    holdQuietChips(chunk);
    // The images are read again under the lock as they are written; a held chip wakes up by
    // itself on a changed value. One changed in between only makes the next chunk count as
    // changed, which never holds too early.
    renderChipPair(*soundOutput.chips[0], *soundOutput.chips[1], left, right, frameCount,
                   soundOutput.emulationClock, soundOutput.emulationRate);
    soundOutput.idle[0].rendered(chunk.images[0], left, frameCount);
    soundOutput.idle[1].rendered(chunk.images[1], right, frameCount);
    if (soundOutput.chunkObserver) soundOutput.chunkObserver(chunk.images, frameCount);
    // After the render: a chip held for this chunk still holds.
    if (scoped) offerToScopes(chunk, time);
}

void renderChipChunk(const ChipChunk& chunk, int16_t* left, int16_t* right) {
    if (!soundOutput.chips[0] || !soundOutput.chips[1]) return;
    holdQuietChips(chunk);
    renderChunkOf(0, chunk, left);
    renderChunkOf(1, chunk, right);
}

void renderPlayingChunkOf(int chip, const ChipChunk& chunk, int16_t* samples) {
    if (chip < 0 || chip >= kSidChipCount || !soundOutput.chips[chip]) return;
    // What holdQuietChips does for one chip while the player plays.
    soundOutput.chips[chip]->resume();
    renderChunkOf(chip, chunk, samples);
}

void renderChunk(int32_t* mixPosition, int frameCount) {
    if (frameCount > kMaxChunkFrames || frameCount <= 0) return;
    int16_t* left = soundOutput.renderBuffers[0].get();
    int16_t* right = soundOutput.renderBuffers[1].get();
    if (!left || !right) return;
    renderChips(left, right, frameCount);
    // Outside the player lock: the images are in the chips already.
    writeRawDump(left, right, frameCount);
    for (int i = 0; i < frameCount; ++i) {
        mixPosition[2 * i] = left[i];
        mixPosition[2 * i + 1] = right[i];
    }
}
