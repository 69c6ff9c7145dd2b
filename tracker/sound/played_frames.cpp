// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/played_frames.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "player/player.h"
#include "player/player_lock.h"

namespace {

// A fixed ring the player thread writes without waiting: each entry's fields, then the count
// of entries written. A reader checks after reading that the writer has not come round to the
// entry again. Every field is an atomic, so a read that loses that race is thrown away, never
// undefined.
template <int kEntries>
class StampRing {
public:
    static constexpr int kFields = 3;
    struct Stamp {
        int64_t field[kFields];
    };

    void write(const Stamp& stamp) {
        const int64_t n = written_.load(std::memory_order_relaxed);
        Entry& entry = entries_[n % kEntries];
        for (int f = 0; f < kFields; ++f) entry.field[f].store(stamp.field[f], std::memory_order_relaxed);
        written_.store(n + 1, std::memory_order_release);
    }

    int64_t written() const { return written_.load(std::memory_order_acquire); }

    // Entry `index` (below written()); false when the writer has overwritten it meanwhile.
    bool read(int64_t index, Stamp& stamp) const {
        const Entry& entry = entries_[index % kEntries];
        // Acquire loads: the check of the count below cannot move before them.
        for (int f = 0; f < kFields; ++f) stamp.field[f] = entry.field[f].load(std::memory_order_acquire);
        return written_.load(std::memory_order_relaxed) - index < kEntries;
    }

    // The oldest entry a reader may still find.
    int64_t oldest(int64_t written) const { return std::max<int64_t>(0, written - kEntries / 2); }

    void clear() { written_.store(0, std::memory_order_release); }

private:
    struct Entry {
        std::atomic<int64_t> field[kFields];
    };
    Entry entries_[kEntries] = {};
    std::atomic<int64_t> written_{0};
};

// More frames than the longest device buffer holds at the highest speed: 2000 ms at 32 x 60.
constexpr int kFrameStamps = 8192;
// The callbacks' stamps; only the newest is read.
constexpr int kBufferStamps = 8;

// Frame stamps: sample position, play number, then frame + 1, request and subtune packed.
constexpr int kPosition = 0, kPlay = 1, kPlace = 2;
constexpr int kSubtuneBits = 8, kRequestBits = 8;
// Buffer stamps: sample position, time in nanoseconds, frames and rate packed.
constexpr int kTime = 1, kFormat = 2;
constexpr int kRateBits = 32;

StampRing<kFrameStamps> frameStamps;
StampRing<kBufferStamps> bufferStamps;
std::atomic<bool> heardAtOnce{false};

// Player thread only (under the player lock).
int64_t plays = 0;
int frameInPlay = -1;
int playRequest = 0;

int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PlayedFrame unpack(const StampRing<kFrameStamps>::Stamp& stamp) {
    PlayedFrame played;
    played.play = stamp.field[kPlay];
    const int64_t place = stamp.field[kPlace];
    played.subtune = int(place & ((1 << kSubtuneBits) - 1));
    played.request = int((place >> kSubtuneBits) & ((1 << kRequestBits) - 1));
    played.frame = int((place >> (kSubtuneBits + kRequestBits)) - 1);
    return played;
}

}  // namespace

void notePlayedFrame(uint8_t requestBefore, int64_t position) {
    if (requestBefore == kRequestPlayFromStart || requestBefore == kRequestPlayFromPositions ||
        requestBefore == kRequestLoopPatterns) {
        ++plays;
        frameInPlay = 0;
        playRequest = requestBefore;
    } else if (requestBefore == kPlayerStopped) {
        frameInPlay = -1;
    } else if (frameInPlay >= 0 && frameInPlay < INT32_MAX - 1) {
        ++frameInPlay;
    }
    const int64_t place = (int64_t(frameInPlay) + 1) << (kSubtuneBits + kRequestBits) |
                          int64_t(playRequest) << kSubtuneBits | (playingSubtune & ((1 << kSubtuneBits) - 1));
    frameStamps.write({{position, plays, place}});
}

void noteDeviceBuffer(int64_t position, int bufferFrames, int sampleRate) {
    bufferStamps.write({{position, nanosecondsNow(), int64_t(bufferFrames) << kRateBits | uint32_t(sampleRate)}});
}

void setFramesHeardAtOnce(bool atOnce) { heardAtOnce.store(atOnce, std::memory_order_relaxed); }

PlayedFrame playedFrameAt(int64_t position) {
    const int64_t written = frameStamps.written();
    // The stamps' positions rise with their index: the last one at or before `position`.
    int64_t low = frameStamps.oldest(written), high = written;
    StampRing<kFrameStamps>::Stamp stamp{};
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (!frameStamps.read(middle, stamp)) return {};
        if (stamp.field[kPosition] <= position) low = middle + 1;
        else high = middle;
    }
    if (low == frameStamps.oldest(written) || !frameStamps.read(low - 1, stamp)) return {};
    return unpack(stamp);
}

int64_t heardPosition() {
    if (heardAtOnce.load(std::memory_order_relaxed)) {
        const int64_t written = frameStamps.written();
        StampRing<kFrameStamps>::Stamp stamp{};
        return written > 0 && frameStamps.read(written - 1, stamp) ? stamp.field[kPosition] : -1;
    }
    const int64_t written = bufferStamps.written();
    StampRing<kBufferStamps>::Stamp stamp{};
    if (written == 0 || !bufferStamps.read(written - 1, stamp)) return -1;
    const int64_t frames = stamp.field[kFormat] >> kRateBits;
    const int64_t rate = stamp.field[kFormat] & 0xFFFFFFFF;
    const int64_t elapsed = std::max<int64_t>(0, nanosecondsNow() - stamp.field[kTime]);
    // From the start of the buffer before this one, on to the start of this one at most: a
    // late callback means the device waits, not that it plays on.
    const int64_t played = std::min(frames, elapsed * rate / 1000000000);
    return stamp.field[kPosition] - frames + played;
}

PlayedFrame heardFrame() { return playedFrameAt(heardPosition()); }

PlayedFrame latestPlayedFrame() {
    const int64_t written = frameStamps.written();
    StampRing<kFrameStamps>::Stamp stamp{};
    return written > 0 && frameStamps.read(written - 1, stamp) ? unpack(stamp) : PlayedFrame{};
}

void resetPlayedFrames() {
    PlayerGuard guard;
    frameStamps.clear();
    bufferStamps.clear();
    plays = 0;
    frameInPlay = -1;
    playRequest = 0;
}
