// SPDX-License-Identifier: GPL-2.0-or-later
// The scope feed on the offline device: the test plays the sound card, calling the audio
// callback buffer by buffer, and keeps both what was heard and what the shadow chips made
// of it, sample for sample.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/audio_device.h"
#include "sound/scope_feed.h"
#include "sound/sound_output.h"

namespace scope_test {

inline constexpr int kVoices = kScopeVoices;

// The shadows' samples, from the feed's first sample on, as the scope thread tapped them.
inline std::mutex tapMutex;
inline std::vector<int16_t> tapped[kVoices];
inline uint64_t tapGaps = 0;   // chunks that did not follow on from the one before

inline void tap(const int16_t* const* voices, uint64_t firstSample, int frames) {
    std::lock_guard<std::mutex> lock(tapMutex);
    if (firstSample != tapped[0].size()) ++tapGaps;
    for (int v = 0; v < kVoices; ++v) tapped[v].insert(tapped[v].end(), voices[v], voices[v] + frames);
}

inline void clearTap() {
    std::lock_guard<std::mutex> lock(tapMutex);
    for (auto& v : tapped) v.clear();
    tapGaps = 0;
}

// The heard sound, one channel per chip.
struct Heard {
    std::vector<int16_t> side[kSidChipCount];
    size_t frames() const { return side[0].size(); }
};

// Plays `frames` sample frames through the callback in device buffers; after each buffer
// waits (a few seconds at most) until the scope thread has taken it, so the ring never
// fills however fast the callback runs here.
inline void play(Heard& heard, int frames) {
    const int buffer = audioDevice.bufferFrames;
    std::vector<Uint8> stream;
    for (int done = 0; done < frames;) {
        const int n = std::min(buffer, frames - done);
        stream.assign(size_t(n) * 4, 0);
        audioCallback(nullptr, stream.data(), int(stream.size()));
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < kSidChipCount; ++c)
                heard.side[c].push_back(int16_t(stream[size_t(i) * 4 + c * 2] | stream[size_t(i) * 4 + c * 2 + 1] << 8));
        }
        done += n;
        const uint64_t want = heard.frames();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (scopeFeed.isOpen() && scopeFeed.samplesTaken() < want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// RMS about the mean of samples [from, to).
template <class Samples>
double acRms(const Samples& v, size_t from, size_t to) {
    to = std::min(to, size_t(v.size()));
    if (to <= from) return 0;
    double sum = 0, squares = 0;
    for (size_t i = from; i < to; ++i) sum += double(v[i]), squares += double(v[i]) * double(v[i]);
    const double n = double(to - from), mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

template <class Samples>
double rms(const Samples& v) {
    double squares = 0;
    for (auto x : v) squares += double(x) * double(x);
    return v.empty() ? 0 : std::sqrt(squares / double(v.size()));
}

}  // namespace scope_test
