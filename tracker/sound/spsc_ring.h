// SPDX-License-Identifier: GPL-2.0-or-later
// A ring of fixed size between exactly one writing and one reading thread, without locks:
// a push into a full ring fails at once instead of waiting, so the audio callback can hand
// values over without ever blocking on the reader.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

template <class T, size_t Capacity>
class SpscRing {
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    // Writer only. False, and nothing stored, when the ring is full.
    bool tryPush(const T& value) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= Capacity) return false;
        slots_[head & (Capacity - 1)] = value;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Reader only. False when the ring is empty.
    bool tryPop(T& value) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return false;
        value = slots_[tail & (Capacity - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    static constexpr size_t capacity() { return Capacity; }

private:
    std::array<T, Capacity> slots_{};
    // Apart, so the two threads do not share a cache line for their own counters.
    alignas(64) std::atomic<uint64_t> head_{0};
    alignas(64) std::atomic<uint64_t> tail_{0};
};
