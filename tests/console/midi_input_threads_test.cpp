// SPDX-License-Identifier: GPL-2.0-or-later
// The MIDI input's queue between threads, as several MIDI systems' threads send while the
// main thread takes and sleeps: every note arrives once, each sender's in its order, and a
// note ends the main thread's sleep.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "console/midi_input.h"

namespace {

constexpr int kSenders = 4;
constexpr int kNotesPerSender = 25;   // all senders' notes fit the queue: none is dropped
constexpr int kRounds = 20;

TEST(MidiQueueThreads, EveryNoteArrivesOnceInItsSendersOrder) {
    for (int round = 0; round < kRounds; ++round) {
        discardPlayedNotes();
        std::vector<std::thread> senders;
        for (int s = 0; s < kSenders; ++s) {
            senders.emplace_back([s] {
                for (int k = 0; k < kNotesPerSender; ++k) {
                    const uint8_t message[] = {0x90, uint8_t(s * kNotesPerSender + k), 100};
                    receiveMidiMessage(message, sizeof message);
                }
            });
        }
        std::array<int, kSenders> next{};
        int taken = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (taken < kSenders * kNotesPerSender && std::chrono::steady_clock::now() < deadline) {
            PlayedNote note;
            if (!takePlayedNote(note)) {
                sleepUntilPlayedNote(10);
                continue;
            }
            const int number = note.semitone + kMidiNoteOfC0;
            const int sender = number / kNotesPerSender;
            ASSERT_GE(sender, 0);
            ASSERT_LT(sender, kSenders);
            EXPECT_EQ(number % kNotesPerSender, next[sender]) << "sender " << sender << " round " << round;
            ++next[sender];
            ++taken;
        }
        for (std::thread& t : senders) t.join();
        EXPECT_EQ(taken, kSenders * kNotesPerSender) << "round " << round;
        EXPECT_FALSE(playedNoteWaiting());
    }
}

// The main thread sleeps far longer than the test may last; a note sent meanwhile wakes it.
TEST(MidiQueueThreads, ANoteEndsTheSleep) {
    discardPlayedNotes();
    std::atomic<bool> woken{false};
    std::thread sender([&] {
        while (!woken.load()) {
            const uint8_t message[] = {0x90, 60, 100};
            receiveMidiMessage(message, sizeof message);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            discardPlayedNotes();
        }
    });
    const auto start = std::chrono::steady_clock::now();
    sleepUntilPlayedNote(600000);
    const auto slept = std::chrono::steady_clock::now() - start;
    woken.store(true);
    sender.join();
    EXPECT_LT(slept, std::chrono::seconds(300)) << "the sleep ran its whole length";
}

}  // namespace
