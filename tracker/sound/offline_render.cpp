// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/offline_render.h"

#include <sched.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

#include "player/play_control.h"
#include "player/player.h"
#include "sound/audio_device.h"
#include "sound/chip_threads.h"
#include "sound/player_timing.h"
#include "sound/sound_output.h"

namespace {

// What the tick hook of a render watches. Ticks fall on a fixed grid from the render's first
// sample on, so the sample where a player frame began is its tick number times the period.
struct RenderWatch {
    RenderLength length;
    int period = 1;
    int64_t ticks = 0;
    int64_t endFrame = -1;   // the first frame not to write, once known
};

RenderWatch watch;

void endAt(int64_t frame) {
    if (watch.endFrame < 0 || frame < watch.endFrame) watch.endFrame = frame;
}

void renderTick() {
    const int64_t at = watch.ticks * watch.period;
    ++watch.ticks;
    // The first tick runs the start frame; from then on a player that is no longer playing
    // has ended the song in the frame before.
    if (watch.length.end != RenderEnd::Seconds && at > 0 &&
        playerState.load(std::memory_order_relaxed) != kPlayerPlaying) {
        endAt(at);
    }
    playerTick();
    if (watch.length.end == RenderEnd::Passes && orderlistWraps[0] >= watch.length.passes) endAt(at);
}

// How far the render is, 0..1. Channel 1's orderlist position (the entry it plays, before
// the one it reads next) gives the part of a pass; a number of passes counts the passes
// done. A song that has jumped back to its restart position plays on to the time limit, so
// from then on the time limit is the measure. Never less than the part of the limit done.
double renderFraction(int64_t frames, int64_t limit) {
    const double byTime = double(frames) / double(std::max<int64_t>(limit, 1));
    const int length = song.orderlistLength[playingSubtune][0];
    const double position =
        length > 0 ? std::clamp(double(channelStates[0].orderPos - 1) / length, 0.0, 1.0) : 0;
    double bySong = position;
    if (watch.length.end == RenderEnd::Passes) {
        bySong = (orderlistWraps[0] + position) / watch.length.passes;
    } else if (orderlistWraps[0] > 0) {
        bySong = 0;
    }
    return std::min(1.0, std::max(byTime, bySong));
}

}  // namespace

int64_t renderFrameLimit(const RenderLength& length, int sampleRate) {
    switch (length.end) {
    case RenderEnd::Seconds:
        return static_cast<int64_t>(std::min(length.seconds, double(kMaxRenderSeconds)) * sampleRate);
    case RenderEnd::Passes: return int64_t(kMaxRenderSeconds) * sampleRate;
    case RenderEnd::SongEnd: break;
    }
    return int64_t(kSongEndLimitSeconds) * sampleRate;
}

namespace {

// A batch for the chip threads holds whole device buffers, at least this many frames: at
// 44100 Hz about a second and a half of sound and a few milliseconds of clocking, so handing
// it over costs nothing measurable.
constexpr int kBatchFrames = 1 << 16;

// Whether the render has more buffers to come after `frames`.
bool goesOn(int64_t frames, int64_t limit) { return frames < limit && (watch.endFrame < 0 || frames < watch.endFrame); }

// Where the buffer from `frames` on ends in the file: cut by the limit and the end frame.
int64_t bufferEnd(int64_t frames, int bufferFrames, int64_t limit) {
    int64_t end = std::min(limit, frames + bufferFrames);
    if (watch.endFrame >= 0) end = std::min(end, watch.endFrame);
    return end;
}

// The part done once `frames` are written, from the player's state after their ticks.
double fractionAt(int64_t frames, int64_t limit) {
    return watch.length.end == RenderEnd::Seconds ? double(frames) / double(std::max<int64_t>(limit, 1))
           : watch.endFrame >= 0                  ? 1.0
                                                  : renderFraction(frames, limit);
}

int renderOnOneThread(RenderOutput& output, int64_t& frames, int64_t limit) {
    const int bufferFrames = audioDevice.bufferFrames;
    const int bytesPerFrame = audioDevice.bytesPerFrame;
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferFrames) * bytesPerFrame);
    // Whole device buffers, as a running device asks for them: the chunks between ticks and
    // buffer ends are those of a live run, so are the samples. The last buffer is cut.
    while (goesOn(frames, limit)) {
        audioCallback(nullptr, buffer.data(), static_cast<int>(buffer.size()));
        const int64_t end = bufferEnd(frames, bufferFrames, limit);
        const int n = static_cast<int>(end - frames);
        if (n > 0 && !output.write(buffer.data(), n)) return 0;
        frames = end;
        output.progress(frames, fractionAt(frames, limit));
    }
    return 1;
}

// The batch the mix hook of a render on two threads records into.
ChipBatch* recording = nullptr;

// In place of renderChunk: the chunk as renderChips would take it, to be rendered later.
void recordChunk(int32_t*, int frameCount) {
    if (frameCount > kMaxChunkFrames || frameCount <= 0 || !recording) return;
    const ChipChunk chunk = takeChipChunk(frameCount);
    recording->add(chunk);
    if (soundOutput.chunkObserver) soundOutput.chunkObserver(chunk.images, frameCount);
}

// One device buffer of a batch: the frames it rendered, those of them the file takes, and the
// part of the render done after it.
struct BufferMark {
    int rendered = 0;
    int written = 0;
    double fraction = 0;
};

// Stereo 16-bit little-endian frames from the two chips' streams, as the callback converts
// the mix buffer.
void interleave(const ChipBatch& batch, size_t from, int count, uint8_t* bytes) {
    const int16_t* left = batch.samples[0].data() + from;
    const int16_t* right = batch.samples[1].data() + from;
    for (int i = 0; i < count; ++i) {
        const auto l = static_cast<uint16_t>(left[i]), r = static_cast<uint16_t>(right[i]);
        bytes[4 * i] = static_cast<uint8_t>(l & 0xFF);
        bytes[4 * i + 1] = static_cast<uint8_t>(l >> 8);
        bytes[4 * i + 2] = static_cast<uint8_t>(r & 0xFF);
        bytes[4 * i + 3] = static_cast<uint8_t>(r >> 8);
    }
}

// The player cuts the same buffers into the same chunks as on one thread, but only records
// them; the chips render the batches behind it, and the output gets each buffer's frames and
// progress as renderOnOneThread gives them.
int renderOnTwoThreads(RenderOutput& output, int64_t& frames, int64_t limit) {
    const int bufferFrames = audioDevice.bufferFrames;
    std::vector<uint8_t> bytes(static_cast<size_t>(bufferFrames) * audioDevice.bytesPerFrame);
    const MixHook mixHook = audioDevice.mixHook.load();
    setMixHook(recordChunk);
    ChipThreads chips;
    std::deque<std::vector<BufferMark>> marks;   // one list per batch handed over
    int ok = 1;
    const auto writeOldest = [&] {
        const ChipBatch& batch = chips.oldest();
        size_t at = 0;
        for (const BufferMark& mark : marks.front()) {
            if (!ok) break;
            if (mark.written > 0) {
                interleave(batch, at, mark.written, bytes.data());
                ok = output.write(bytes.data(), mark.written);
                if (!ok) break;
            }
            frames += mark.written;
            output.progress(frames, mark.fraction);
            at += static_cast<size_t>(mark.rendered);
        }
        marks.pop_front();
        chips.release();
    };
    int64_t recorded = 0;
    while (ok && goesOn(recorded, limit)) {
        if (chips.full()) {
            writeOldest();
            continue;
        }
        ChipBatch& batch = chips.fresh();
        recording = &batch;
        std::vector<BufferMark> batchMarks;
        while (batch.frames < kBatchFrames && goesOn(recorded, limit)) {
            mixDeviceFrames(bufferFrames);
            const int64_t end = bufferEnd(recorded, bufferFrames, limit);
            batchMarks.push_back({bufferFrames, static_cast<int>(end - recorded), fractionAt(end, limit)});
            recorded = end;
        }
        recording = nullptr;
        chips.submit();
        marks.push_back(std::move(batchMarks));
    }
    while (ok && !chips.empty()) writeOldest();
    setMixHook(mixHook);
    return ok;
}

}  // namespace

int usableCores() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int renderOffline(const RenderLength& length, RenderOutput& output, int64_t& frames, bool* cutShort,
                  RenderThreads threads) {
    frames = 0;
    if (cutShort) *cutShort = false;
    if (audioDevice.open || !audioDevice.mixBuffer || audioDevice.bufferFrames <= 0) return 0;
    const int rate = audioDevice.sampleRate;
    const int64_t limit = renderFrameLimit(length, rate);
    watch = RenderWatch{};
    watch.length = length;
    watch.period = samplesPerPlayerFrame(rate);
    setTickHook(renderTick);
    if (threads == RenderThreads::Auto) threads = usableCores() >= 2 ? RenderThreads::Two : RenderThreads::One;
    const int ok = threads == RenderThreads::Two ? renderOnTwoThreads(output, frames, limit)
                                                 : renderOnOneThread(output, frames, limit);
    setTickHook(playerTick);
    if (cutShort) {
        *cutShort = ok && length.end != RenderEnd::Seconds && frames >= limit &&
                    (watch.endFrame < 0 || watch.endFrame > limit);
    }
    return ok;
}
