// SPDX-License-Identifier: GPL-2.0-or-later
// The two chips of a render clocked on two threads of their own. Once the player has run, a
// chunk's register writes are known (ChipChunk), and while the player plays each chip's
// samples depend on that chip alone. So the thread that runs the player fills batches of many
// chunks, hands each to both chips at once and takes the two mono streams back in the same
// order; the player runs ahead by up to kBatches batches. A batch with a chunk taken while the
// player had stopped is rendered on the handing thread instead, once both chips are done with
// the batches before it: whether quiet chips are held is one decision for both chips.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/sound_output.h"

struct ChipBatch {
    std::vector<ChipChunk> chunks;
    // Per chip, each chunk's samples after those of the chunk before.
    std::vector<int16_t> samples[kSidChipCount];
    int frames = 0;         // of all chunks
    bool stopped = false;   // a chunk was taken while the player was stopped

    void add(const ChipChunk& chunk);
};

class ChipThreads {
public:
    static constexpr int kBatches = 4;

    // Starts both threads; they wait for batches.
    ChipThreads();
    // Stops the threads after the batch at hand, rendered or not.
    ~ChipThreads();
    ChipThreads(const ChipThreads&) = delete;
    ChipThreads& operator=(const ChipThreads&) = delete;

    // Every batch is handed over and not yet taken back: take the oldest back first.
    bool full() const { return submitted_ - released_ == kBatches; }
    // No batch is out.
    bool empty() const { return submitted_ == released_; }
    // The batch to fill next, emptied; only while not full().
    ChipBatch& fresh();
    // Hands the batch fresh() gave to the chips.
    void submit();
    // The oldest batch handed over, once both chips have rendered it; it stays until release().
    // Only while not empty().
    const ChipBatch& oldest();
    void release();

private:
    ChipBatch& slot(int64_t batch) { return batches_[static_cast<size_t>(batch % kBatches)]; }
    void work(int chip);

    ChipBatch batches_[kBatches];
    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t submitted_ = 0;                    // written under the mutex by the handing thread
    int64_t rendered_[kSidChipCount] = {};     // batches each chip has done, under the mutex
    int64_t released_ = 0;                     // handing thread only
    bool stop_ = false;
    std::thread threads_[kSidChipCount];
};
