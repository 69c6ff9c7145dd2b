// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/audio_device.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/platform_status.h"
#include "sound/played_frames.h"
#include "sound/player_timing.h"

// Plays sound through SDL or prepares the same mixing state for use without it. The SDL callback
// has frames mixed as 32-bit values and converts them to clamped 16-bit samples. Mixing calls the
// tick hook at sample-counted distances and lets the mix hook fill the stretches between, so ticks
// do not depend on the buffer size. All of this shares one device record: its format and buffer
// are set before playback starts, and the buffer is released only after the SDL device has closed.
AudioDevice audioDevice;

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;
constexpr int kBufferLengthBits = 0xFFFF;
constexpr int32_t kSampleMin = -32768;
constexpr int32_t kSampleMax = 32767;

bool closeRegistered = false;

}  // namespace

void mixDeviceFrames(int frameCount) {
    AudioDevice& device = audioDevice;
    int32_t* mix = device.mixBuffer.get();
    if (!mix || device.channels <= 0) return;
    // A longer request is cut to the buffer, not split; audioCallback does the splitting.
    frameCount = std::clamp(frameCount, 0, device.mixValues / device.channels);
    std::fill(mix, mix + frameCount * device.channels, 0);

    // Each hook is read once, so a change made meanwhile takes effect at the next call. The
    // acquire pairs with the release in the setters.
    const TickHook tick = device.tickHook.load(std::memory_order_acquire);
    const MixHook fill = device.mixHook.load(std::memory_order_acquire);
    if (!tick) {
        if (fill) fill(mix, frameCount);
        device.framesMixed += frameCount;
        return;
    }
    int done = 0;
    while (done < frameCount) {
        if (device.samplesUntilTick == 0) {
            tick();
            device.samplesUntilTick = samplesPerPlayerFrame(device.sampleRate);
        }
        // With a tick every 882 samples and buffers of 512, the first buffer is one run; the
        // second is 370 samples, a tick, then 142.
        const int n = std::min(device.samplesUntilTick, frameCount - done);
        device.samplesUntilTick -= n;
        if (fill) fill(mix + done * device.channels, n);
        done += n;
        device.framesMixed += n;
    }
}

namespace {

// Signed 16-bit little-endian, clamped.
void convertFrames(int frameCount, Uint8* stream) {
    const int32_t* mix = audioDevice.mixBuffer.get();
    const int values = frameCount * audioDevice.channels;
    for (int i = 0; i < values; ++i) {
        // Clamping keeps loud sums from wrapping round: 40000 becomes 32767, stored as the bytes
        // FF 7F.
        const int32_t v = std::clamp(mix[i], kSampleMin, kSampleMax);
        const auto bits = static_cast<uint16_t>(static_cast<int16_t>(v));
        stream[2 * i] = static_cast<Uint8>(bits & 0xFF);
        stream[2 * i + 1] = static_cast<Uint8>(bits >> 8);
    }
}

// The granted format (always 16-bit stereo) and a mix buffer for one device buffer; 0 with
// platformStatus -4 when there is no memory for it.
int takeFormat(int bufferFrames, int sampleRate) {
    audioDevice.channels = kChannels;
    audioDevice.bytesPerFrame = kChannels * kBytesPerSample;
    audioDevice.bufferFrames = bufferFrames;
    audioDevice.bufferBytes = bufferFrames * audioDevice.bytesPerFrame;
    audioDevice.sampleRate = sampleRate;
    audioDevice.mixValues = bufferFrames * kChannels;
    audioDevice.mixBuffer.reset(new (std::nothrow) int32_t[audioDevice.mixValues]);
    if (audioDevice.mixBuffer) return 1;
    // A capacity of 0 matches the missing buffer and makes audioCallback give silence.
    audioDevice.mixValues = 0;
    platformStatus = kStatusOutOfMemory;
    return 0;
}

}  // namespace

int deviceBufferFrames(int rate, int bufferMs) {
    // The product is formed in 64 bits so that a high rate and a long buffer do not overflow an
    // int.
    const auto n = static_cast<uint32_t>(static_cast<int64_t>(rate) * bufferMs / 1000) &
                   static_cast<uint32_t>(kBufferLengthBits);
    uint32_t s = 0;
    // Keeps the largest power of two not above n: 44100 Hz at 20 ms gives 882 and so 512. When n
    // is 0 the result is 0.
    for (uint32_t bit = 1; bit != 0 && bit <= n; bit <<= 1) s = bit;
    return static_cast<int>(s);
}

int openAudioDevice(int rate, int mode, int bufferMs, int channels) {
    if (audioDevice.open) closeAudioDevice();
    // The exit handler outlives each close, so reopening must not register it again.
    if (!closeRegistered) {
        std::atexit(closeAudioDevice);
        closeRegistered = true;
    }
    if (channels == 0 || rate == 0 || bufferMs == 0 ||
        mode != (kAudioModeStereo | kAudioMode16Bit)) {
        platformStatus = kStatusBadParameters;
        return 0;
    }
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        platformStatus = kStatusCannotOpen;
        return 0;
    }

    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = kChannels;
    want.samples = static_cast<Uint16>(deviceBufferFrames(rate, bufferMs));
    want.callback = audioCallback;
    // Zero makes the first mixed frame begin with a tick.
    audioDevice.samplesUntilTick = 0;
    SDL_AudioSpec have{};
    // Opens paused. SDL converts format and channels behind our back, so only a different
    // rate comes back to us.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        platformStatus = kStatusCannotOpen;
        return 0;
    }

    // SDL reports the buffer size in bytes, and a stereo 16-bit frame takes four, so 2048 bytes
    // are 512 frames.
    if (!takeFormat(static_cast<int>(have.size) / (kChannels * kBytesPerSample), have.freq)) {
        SDL_CloseAudioDevice(id);
        return 0;
    }
    audioDevice.id = id;
    audioDevice.open = true;
    // Unpaused last, because the callback uses the format and mix buffer set above.
    SDL_PauseAudioDevice(id, 0);
    platformStatus = kStatusOk;
    return 1;
}

int openOfflineDevice(int rate, int bufferMs) {
    if (audioDevice.open) closeAudioDevice();
    if (rate <= 0 || bufferMs <= 0) {
        platformStatus = kStatusBadParameters;
        return 0;
    }
    const int frames = deviceBufferFrames(rate, bufferMs);
    audioDevice.samplesUntilTick = 0;
    // A very short buffer can round down to 0 frames, as 500 Hz at 1 ms does. `open` stays false,
    // so closing later frees only the buffer.
    if (!takeFormat(frames > 0 ? frames : kOfflineFallbackFrames, rate)) return 0;
    platformStatus = kStatusOk;
    return 1;
}

void closeAudioDevice() {
    if (audioDevice.open) {
        // Waits for a running callback to finish.
        SDL_CloseAudioDevice(audioDevice.id);
        audioDevice.open = false;
        audioDevice.id = 0;
    }
    audioDevice.mixBuffer.reset();
    audioDevice.mixValues = 0;
}

void setTickHook(TickHook hook) { audioDevice.tickHook.store(hook, std::memory_order_release); }
void setMixHook(MixHook hook) { audioDevice.mixHook.store(hook, std::memory_order_release); }

void audioCallback(void*, Uint8* stream, int byteCount) {
    const int bytesPerFrame = audioDevice.bytesPerFrame;
    const int capacity = audioDevice.channels > 0 ? audioDevice.mixValues / audioDevice.channels : 0;
    if (byteCount <= 0) return;
    if (bytesPerFrame <= 0 || capacity <= 0) {
        std::memset(stream, 0, static_cast<size_t>(byteCount));
        return;
    }
    // SDL asks for one device buffer at a time; anything longer is mixed a buffer at a time,
    // on the same sample grid.
    int frames = byteCount / bytesPerFrame;
    // Noted before mixing, while framesMixed is still the number of this buffer's first frame.
    noteDeviceBuffer(audioDevice.framesMixed, frames, audioDevice.sampleRate);
    while (frames > 0) {
        const int n = std::min(frames, capacity);
        mixDeviceFrames(n);
        convertFrames(n, stream);
        stream += n * bytesPerFrame;
        frames -= n;
    }
    // A partial frame at the end stays silent.
    std::memset(stream, 0, static_cast<size_t>(byteCount % bytesPerFrame));
}
