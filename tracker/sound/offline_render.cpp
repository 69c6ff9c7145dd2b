// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/offline_render.h"

#include <algorithm>
#include <vector>

#include "player/play_control.h"
#include "player/player.h"
#include "sound/audio_device.h"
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

int renderOffline(const RenderLength& length, RenderOutput& output, int64_t& frames, bool* cutShort) {
    frames = 0;
    if (cutShort) *cutShort = false;
    if (audioDevice.open || !audioDevice.mixBuffer || audioDevice.bufferFrames <= 0) return 0;
    const int rate = audioDevice.sampleRate;
    const int64_t limit = renderFrameLimit(length, rate);
    watch = RenderWatch{};
    watch.length = length;
    watch.period = samplesPerPlayerFrame(rate);
    setTickHook(renderTick);

    const int bufferFrames = audioDevice.bufferFrames;
    const int bytesPerFrame = audioDevice.bytesPerFrame;
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferFrames) * bytesPerFrame);
    int ok = 1;
    // Whole device buffers, as a running device asks for them: the chunks between ticks and
    // buffer ends are those of a live run, so are the samples. The last buffer is cut.
    while (frames < limit && (watch.endFrame < 0 || frames < watch.endFrame)) {
        audioCallback(nullptr, buffer.data(), static_cast<int>(buffer.size()));
        int64_t end = std::min(limit, frames + bufferFrames);
        if (watch.endFrame >= 0) end = std::min(end, watch.endFrame);
        const int n = static_cast<int>(end - frames);
        if (n > 0 && !output.write(buffer.data(), n)) {
            ok = 0;
            break;
        }
        frames = end;
        const double fraction = length.end == RenderEnd::Seconds ? double(frames) / std::max<int64_t>(limit, 1)
                                : watch.endFrame >= 0            ? 1.0
                                                                 : renderFraction(frames, limit);
        output.progress(frames, fraction);
    }
    setTickHook(playerTick);
    if (cutShort) {
        *cutShort = ok && length.end != RenderEnd::Seconds && frames >= limit &&
                    (watch.endFrame < 0 || watch.endFrame > limit);
    }
    return ok;
}

int64_t renderLengthFrames(const RenderLength& length, int sampleRate, bool* cutShort) {
    const int64_t limit = renderFrameLimit(length, sampleRate);
    if (cutShort) *cutShort = false;
    if (length.end == RenderEnd::Seconds) return limit;
    watch = RenderWatch{};
    watch.length = length;
    watch.period = samplesPerPlayerFrame(sampleRate);
    // Tick n starts a player frame at sample n x period; the render ends where the tick that
    // finds the end begins, or at the limit. A tick at the limit itself still counts as the
    // song's end there.
    while (watch.endFrame < 0 && watch.ticks * watch.period <= limit) renderTick();
    if (cutShort) *cutShort = watch.endFrame < 0;
    return watch.endFrame >= 0 ? watch.endFrame : limit;
}
