// SPDX-License-Identifier: GPL-2.0-or-later
// What the scope window shows, taken from the sound as it is heard. While the feed is open
// the audio callback copies each rendered chunk's register images into a lock-free ring
// (a full ring drops the chunk; the callback never waits), and a scope thread of its own
// clocks one shadow chip per voice with them (sound/voice_shadows.h) and keeps the last
// samples of every voice and the registers of every chunk. The window then asks for the
// moment being heard: the device plays a buffer behind the one the callback has just
// rendered, so that lies about two buffers behind the newest sample.
// While the feed is closed the callback only checks one flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/sid_image.h"
#include "sound/spsc_ring.h"
#include "sound/voice_shadows.h"

inline constexpr int kScopeVoices = kShadowVoices;
// Samples of each voice a snapshot holds, ending at the moment being heard.
inline constexpr int kScopeSpan = 4096;

struct ScopePlayTime {
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
};

// One rendered chunk of the heard chips, as the audio callback hands it over.
struct ScopeChunk {
    SidImage images[kSidChipCount] = {};
    uint64_t repeatPeriods[kSidChipCount] = {};   // of held chips (ChipIdle::repeatPeriod)
    ScopePlayTime time;
    uint64_t firstSample = 0;   // stamped by the feed: samples rendered since it opened
    int64_t renderedNs = 0;     // stamped by the feed: scopeClockNs() at the hand-over
    uint32_t session = 0;       // stamped by the feed
    int frames = 0;
    bool held[kSidChipCount] = {};   // the heard chip repeated its last sample
    bool playing = false;
};

// The registers of the chunk being heard and what goes with them.
struct ScopeFrame {
    SidImage images[kSidChipCount] = {};
    int envelope[kScopeVoices] = {};   // reSID's envelope output 0..255, -1 unknown
    ScopePlayTime time;
    bool playing = false;
};

// Where a sample lies on the shadows' own clock: the oscillators run on chip cycles, and a
// chunk's register writes take cycles of their own besides its samples' share, so the two
// clocks part a little with every chunk.
struct SampleClock {
    uint64_t sample = 0;   // the first sample of a chunk
    double cycle = 0;      // the shadows' cycle count at it
};
inline constexpr int kScopeClocks = 64;

struct ScopeSnapshot {
    bool valid = false;          // false while the feed is closed or has no sound yet
    int sampleRate = 0;
    int clockFrequency = 0;
    uint64_t heardSample = 0;    // samples[v][kScopeSpan - 1] is the one just before it
    uint64_t droppedChunks = 0;  // chunks the full ring could not take since opening
    ScopeFrame frame;
    int16_t samples[kScopeVoices][kScopeSpan] = {};
    // The chunks that cover the samples, oldest first.
    SampleClock clocks[kScopeClocks] = {};
    int clockCount = 0;

    // The shadows' cycle count at an absolute sample position within the samples.
    double cycleOf(uint64_t sample) const {
        const SampleClock* at = clockCount > 0 ? &clocks[0] : nullptr;
        for (int i = 0; i < clockCount && clocks[i].sample <= sample; ++i) at = &clocks[i];
        if (!at || sampleRate <= 0) return 0;
        return at->cycle + (double(sample) - double(at->sample)) * clockFrequency / sampleRate;
    }
};

// The steady clock in nanoseconds, the one chunks are stamped with.
int64_t scopeClockNs();

class ScopeFeed {
public:
    ScopeFeed();
    ~ScopeFeed();
    ScopeFeed(const ScopeFeed&) = delete;
    ScopeFeed& operator=(const ScopeFeed&) = delete;

    // Main thread. Sets the shadows up after the heard chips and starts the scope thread; 1,
    // or 0 when no emulated chips play (the HardSID path) or a chip cannot be had. Opening
    // an open feed changes nothing.
    int open();
    // Stops the scope thread and lets the callback go back to the flag check.
    void close();
    bool isOpen() const { return thread_.joinable(); }

    // Audio thread, before a chunk is handed over: whether anyone listens.
    bool active() const { return session_.load(std::memory_order_acquire) != 0; }
    // Audio thread: stamps the chunk and puts it into the ring, or drops it when the ring
    // is full. Never waits.
    void offer(ScopeChunk chunk);

    // Any thread but the audio thread: the voices and registers heard at nowNs. False
    // (and out.valid false) while closed or before the first chunk.
    bool snapshot(ScopeSnapshot& out, int64_t nowNs) const;

    // Samples the scope thread has rendered into the shadows since opening.
    uint64_t samplesTaken() const { return samplesTaken_.load(std::memory_order_acquire); }
    // Called on the scope thread after every chunk with the six voices' samples of it; for
    // tests that compare the voices with the heard sound. Set it before open.
    using VoiceTap = void (*)(const int16_t* const* voices, uint64_t firstSample, int frames);
    void setVoiceTap(VoiceTap tap) { tap_ = tap; }

private:
    struct Record {
        uint64_t firstSample = 0;
        double firstCycle = 0;   // the shadows' clock at the first sample
        int frames = 0;
        ScopeFrame frame;
    };
    static constexpr size_t kRingChunks = 4096;
    static constexpr size_t kRecords = 4096;
    // At least two device buffers of the largest size and a snapshot's span.
    static constexpr uint64_t kHistory = 131072;

    void run(uint32_t session);
    void take(const ScopeChunk& chunk);

    SpscRing<ScopeChunk, kRingChunks> ring_;
    std::atomic<uint32_t> session_{0};
    uint32_t lastSession_ = 0;       // main thread
    // Audio thread only.
    uint32_t producerSession_ = 0;
    uint64_t nextSample_ = 0;
    std::atomic<uint64_t> dropped_{0};

    // Scope thread only.
    VoiceShadows shadows_;
    std::vector<int16_t> chunkSamples_[kScopeVoices];
    VoiceTap tap_ = nullptr;

    // Between the scope thread and the readers.
    mutable std::mutex dataMutex_;
    std::vector<int16_t> history_[kScopeVoices];
    std::vector<Record> records_;
    uint64_t recordCount_ = 0;
    uint64_t samplesEnd_ = 0;        // samples in the history
    double heardOffset_ = 0;         // heard sample at openedNs_, from the chunks' stamps
    int64_t lastRenderedNs_ = 0;
    bool heardKnown_ = false;
    int64_t openedNs_ = 0;
    int bufferFrames_ = 0;
    int sampleRate_ = 0;
    int clockFrequency_ = 0;
    std::atomic<uint64_t> samplesTaken_{0};

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stop_ = false;              // under wakeMutex_
    std::thread thread_;
};

extern ScopeFeed scopeFeed;
