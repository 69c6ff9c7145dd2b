// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/scope_feed.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "sound/audio_device.h"
#include "sound/chip_writes.h"
#include "sound/sound_output.h"

ScopeFeed scopeFeed;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr double kNanosecondsPerSecond = 1e9;
// How fast the estimate of the moment heard may fall behind the chunks' stamps: it follows
// the latest stamps, forgetting older ones at this share of real time, so a device clock a
// little slower than ours does not leave it running ahead.
constexpr double kHeardDrift = 1e-3;
// The device plays one buffer while the callback renders the next: the first sample of a
// rendered buffer is heard a buffer after the callback, its last two.
constexpr int kBuffersAhead = 2;

}  // namespace

int64_t scopeClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ScopeFeed::ScopeFeed() = default;

ScopeFeed::~ScopeFeed() { close(); }

int ScopeFeed::open() {
    if (isOpen()) return 1;
    if (!soundOutput.initialised || !soundOutput.chips[0] || !soundOutput.chips[1] ||
        soundOutput.emulationRate <= 0)
        return 0;
    if (!shadows_.start(*soundOutput.chips[0], *soundOutput.chips[1], soundOutput.emulationClock,
                        soundOutput.emulationRate))
        return 0;
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        for (auto& voice : history_) voice.assign(kHistory, 0);
        records_.assign(kRecords, Record{});
        recordCount_ = 0;
        samplesEnd_ = 0;
        heardKnown_ = false;
        heardOffset_ = 0;
        lastRenderedNs_ = 0;
        openedNs_ = scopeClockNs();
        bufferFrames_ = audioDevice.bufferFrames;
        sampleRate_ = soundOutput.emulationRate;
        clockFrequency_ = soundOutput.emulationClock;
    }
    samplesTaken_.store(0, std::memory_order_release);
    dropped_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stop_ = false;
    }
    // Never 0, which means closed; a chunk of an earlier opening is told by its session.
    lastSession_ = lastSession_ + 1 == 0 ? 1 : lastSession_ + 1;
    const uint32_t session = lastSession_;
    thread_ = std::thread(&ScopeFeed::run, this, session);
    session_.store(session, std::memory_order_release);
    return 1;
}

void ScopeFeed::close() {
    if (!isOpen()) return;
    session_.store(0, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard<std::mutex> lock(dataMutex_);
    for (auto& voice : history_) std::vector<int16_t>().swap(voice);
    std::vector<Record>().swap(records_);
    recordCount_ = 0;
    samplesEnd_ = 0;
    heardKnown_ = false;
}

void ScopeFeed::offer(ScopeChunk chunk) {
    const uint32_t session = session_.load(std::memory_order_acquire);
    if (session == 0 || chunk.frames <= 0) return;
    if (session != producerSession_) {
        producerSession_ = session;
        nextSample_ = 0;
    }
    chunk.session = session;
    chunk.firstSample = nextSample_;
    chunk.renderedNs = scopeClockNs();
    nextSample_ += static_cast<uint64_t>(chunk.frames);
    if (!ring_.tryPush(chunk)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

// The callback never signals this thread (a notification could make it wait on a lock), so
// the thread looks into the ring every few milliseconds; a stop request wakes it at once.
void ScopeFeed::run(uint32_t session) {
    ScopeChunk chunk;
    for (;;) {
        while (ring_.tryPop(chunk))
            if (chunk.session == session) take(chunk);
        std::unique_lock<std::mutex> lock(wakeMutex_);
        if (wake_.wait_for(lock, kPollInterval, [this] { return stop_; })) break;
    }
}

// Renders the chunk into the shadows outside the data lock, then adds it to the history.
void ScopeFeed::take(const ScopeChunk& chunk) {
    int16_t* out[kScopeVoices];
    for (int v = 0; v < kScopeVoices; ++v) {
        chunkSamples_[v].resize(static_cast<size_t>(chunk.frames));
        out[v] = chunkSamples_[v].data();
    }
    // The register writes take their cycles before the chunk's first sample point, which
    // lies a sample's share of cycles on.
    const double firstCycle = double(shadows_.cycles()) + double(kCyclesBetweenWriteGroups) * std::size(kWriteGroupEnds) +
                              double(clockFrequency_) / sampleRate_;
    shadows_.render(chunk.images, chunk.frames, chunk.held, chunk.repeatPeriods, out);
    Record record;
    record.firstSample = chunk.firstSample;
    record.firstCycle = firstCycle;
    record.frames = chunk.frames;
    std::copy(std::begin(chunk.images), std::end(chunk.images), record.frame.images);
    for (int v = 0; v < kScopeVoices; ++v) record.frame.envelope[v] = shadows_.envelopeLevel(v);
    record.frame.time = chunk.time;
    record.frame.playing = chunk.playing;
    if (tap_) tap_(out, chunk.firstSample, chunk.frames);

    const uint64_t end = chunk.firstSample + static_cast<uint64_t>(chunk.frames);
    {
        std::lock_guard<std::mutex> lock(dataMutex_);
        // Chunks the full ring dropped leave silence; more than the history holds is cut.
        const uint64_t from = std::max(samplesEnd_, end > kHistory ? end - kHistory : 0);
        for (auto& voice : history_)
            for (uint64_t s = from; s < chunk.firstSample; ++s) voice[s % kHistory] = 0;
        const uint64_t first = std::max(chunk.firstSample, from);
        for (int v = 0; v < kScopeVoices; ++v)
            for (uint64_t s = first; s < end; ++s)
                history_[v][s % kHistory] = chunkSamples_[v][static_cast<size_t>(s - chunk.firstSample)];
        samplesEnd_ = std::max(samplesEnd_, end);
        records_[recordCount_ % kRecords] = record;
        ++recordCount_;

        // The last sample of the buffer this chunk belongs to is heard two buffers after it
        // was rendered at the latest; the chunk's own end gives the latest estimate.
        const double seconds = double(chunk.renderedNs - openedNs_) / kNanosecondsPerSecond;
        const double candidate = double(end) - double(kBuffersAhead) * bufferFrames_ - seconds * sampleRate_;
        const double forgotten =
            heardOffset_ - double(chunk.renderedNs - lastRenderedNs_) / kNanosecondsPerSecond * sampleRate_ * kHeardDrift;
        heardOffset_ = heardKnown_ ? std::max(candidate, forgotten) : candidate;
        heardKnown_ = true;
        lastRenderedNs_ = chunk.renderedNs;
    }
    samplesTaken_.store(end, std::memory_order_release);
}

bool ScopeFeed::snapshot(ScopeSnapshot& out, int64_t nowNs) const {
    out.valid = false;
    std::lock_guard<std::mutex> lock(dataMutex_);
    if (!heardKnown_ || recordCount_ == 0 || records_.empty()) return false;
    const double seconds = double(nowNs - openedNs_) / kNanosecondsPerSecond;
    double estimate = heardOffset_ + seconds * sampleRate_;
    // Never past the buffer the device plays, nor before what the history still holds.
    const double newestHeard = double(samplesEnd_) - double(std::min<uint64_t>(samplesEnd_, bufferFrames_));
    const uint64_t oldest = samplesEnd_ > kHistory - kScopeSpan ? samplesEnd_ - (kHistory - kScopeSpan) : 0;
    estimate = std::clamp(estimate, double(oldest), newestHeard);
    const uint64_t heard = static_cast<uint64_t>(estimate);

    out.sampleRate = sampleRate_;
    out.clockFrequency = clockFrequency_;
    out.heardSample = heard;
    out.droppedChunks = dropped_.load(std::memory_order_relaxed);
    for (int v = 0; v < kScopeVoices; ++v) {
        for (int i = 0; i < kScopeSpan; ++i) {
            const uint64_t s = heard + static_cast<uint64_t>(i) - kScopeSpan;
            out.samples[v][i] = heard + static_cast<uint64_t>(i) >= kScopeSpan ? history_[v][s % kHistory] : 0;
        }
    }
    // The newest record that starts at or before the sample heard; the oldest kept when all
    // start later.
    const uint64_t kept = std::min<uint64_t>(recordCount_, kRecords);
    const Record* chosen = &records_[(recordCount_ - kept) % kRecords];
    for (uint64_t i = 0; i < kept; ++i) {
        const Record& record = records_[(recordCount_ - 1 - i) % kRecords];
        if (record.firstSample <= heard) {
            chosen = &record;
            break;
        }
    }
    out.frame = chosen->frame;
    // The clocks of the chunks that cover the samples.
    const uint64_t spanStart = heard > uint64_t(kScopeSpan) ? heard - kScopeSpan : 0;
    int first = 0;
    SampleClock found[kScopeClocks];
    for (uint64_t i = 0; i < kept; ++i) {
        const Record& record = records_[(recordCount_ - 1 - i) % kRecords];
        if (record.firstSample > heard) continue;
        found[first++] = {record.firstSample, record.firstCycle};
        if (record.firstSample <= spanStart || first == kScopeClocks) break;
    }
    out.clockCount = first;
    for (int i = 0; i < first; ++i) out.clocks[i] = found[first - 1 - i];
    out.valid = true;
    return true;
}
