// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/chip_threads.h"

// The running frame total later sizes both sample buffers in submit(). One chunk taken while
// stopped marks the whole batch, and only fresh() clears the mark.
void ChipBatch::add(const ChipChunk& chunk) {
    chunks.push_back(chunk);
    frames += chunk.frames;
    if (!chunk.playing) stopped = true;
}

ChipThreads::ChipThreads() {
    for (int c = 0; c < kSidChipCount; ++c) threads_[c] = std::thread(&ChipThreads::work, this, c);
}

ChipThreads::~ChipThreads() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that a worker between testing its condition and falling asleep
        // cannot miss the wake-up.
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

ChipBatch& ChipThreads::fresh() {
    // Batches share the slots in a ring. With 5 submitted and 1 released, slot 5 % 4 = 1 still
    // holds the oldest batch, so filling it then would overwrite samples not yet taken.
    ChipBatch& batch = slot(submitted_);
    // The vectors keep their room from the batch before.
    batch.chunks.clear();
    batch.frames = 0;
    batch.stopped = false;
    return batch;
}

void ChipThreads::submit() {
    ChipBatch& batch = slot(submitted_);
    for (std::vector<int16_t>& samples : batch.samples) samples.resize(static_cast<size_t>(batch.frames));
    if (batch.stopped) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A chip's state carries over from chunk to chunk, so this thread may touch the chips
            // only when both workers have finished all earlier batches.
            changed_.wait(lock, [&] { return rendered_[0] == submitted_ && rendered_[1] == submitted_; });
        }
        // Both chips are idle until the batch is handed over below, which they then pass by.
        size_t at = 0;
        for (const ChipChunk& chunk : batch.chunks) {
            renderChipChunk(chunk, &batch.samples[0][at], &batch.samples[1][at]);
            at += static_cast<size_t>(chunk.frames);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counting up under the mutex publishes the batch: chunks and buffer sizes must be final
        // by now, as the workers read them without the lock.
        ++submitted_;
    }
    changed_.notify_all();
}

const ChipBatch& ChipThreads::oldest() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return rendered_[0] > released_ && rendered_[1] > released_; });
    return slot(released_);
}

void ChipThreads::release() { ++released_; }

void ChipThreads::work(int chip) {
    for (int64_t next = 0;; ++next) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || next < submitted_; });
            if (stop_) return;
        }
        ChipBatch& batch = slot(next);
        // A stopped batch is passed by but still counted as rendered below, or oldest() would wait
        // for it forever.
        if (!batch.stopped) {
            int16_t* samples = batch.samples[chip].data();
            for (const ChipChunk& chunk : batch.chunks) {
                renderPlayingChunkOf(chip, chunk, samples);
                samples += chunk.frames;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rendered_[chip] = next + 1;
        }
        // Wakes all, since the other worker and the handing thread sleep on the same condition,
        // and a single wake-up could reach the wrong one.
        changed_.notify_all();
    }
}
