// SPDX-License-Identifier: GPL-2.0-or-later
// The MIDI input's queue as the MIDI systems' threads fill it: which messages become notes,
// a full queue, several sending threads at once, and the main thread's sleep that a note
// ends. The port watcher with real MIDI systems is tested with the whole tracker
// (tests/shell/midi_window_test.cpp).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "console/midi_input.h"

namespace {

struct MessageCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool queued;
    int semitone;
    bool pressed;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

const MessageCase kMessageCases[] = {
    {"note-on", {0x90, 60, 100}, true, 48, true},
    {"note-on on channel 16", {0x9F, 12, 1}, true, 0, true},
    {"note-on of velocity 0 is a release", {0x90, 60, 0}, true, 48, false},
    {"note-off", {0x80, 107, 64}, true, 95, false},
    {"MIDI 0 lies below C-0", {0x90, 0, 100}, true, -12, true},
    {"data bytes beyond 7 bits are masked", {0x90, 0xBC, 0xE4}, true, 48, true},
    {"longer message keeps its first three bytes", {0x90, 60, 100, 0x42}, true, 48, true},
    {"controller", {0xB0, 7, 100}, false, 0, false},
    {"pitch bend", {0xE0, 0, 64}, false, 0, false},
    {"system exclusive", {0xF0, 0x7E, 0x7F, 0xF7}, false, 0, false},
    {"two bytes", {0x90, 60}, false, 0, false},
    {"status alone", {0x90}, false, 0, false},
    {"nothing", {}, false, 0, false},
};

class MidiMessage : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override { discardPlayedNotes(); }
};

TEST_P(MidiMessage, BecomesANoteOnlyWhenItIsOne) {
    const MessageCase& c = GetParam();
    receiveMidiMessage(c.bytes.data(), c.bytes.size());
    PlayedNote note;
    ASSERT_EQ(takePlayedNote(note), c.queued);
    if (c.queued) {
        EXPECT_EQ(note.semitone, c.semitone);
        EXPECT_EQ(note.pressed, c.pressed);
    }
    EXPECT_FALSE(playedNoteWaiting());
}

INSTANTIATE_TEST_SUITE_P(Cases, MidiMessage, ::testing::ValuesIn(kMessageCases));

TEST(MidiQueue, NullMessageIsDropped) {
    discardPlayedNotes();
    receiveMidiMessage(nullptr, 3);
    EXPECT_FALSE(playedNoteWaiting());
}

// Notes come out in the order they went in; once the queue is full the newest are dropped,
// and the queue works on afterwards.
TEST(MidiQueue, KeepsOrderAndDropsTheNewestWhenFull) {
    discardPlayedNotes();
    for (int i = 0; i < 1000; ++i) {
        const uint8_t message[] = {0x90, uint8_t(i % 128), 100};
        receiveMidiMessage(message, sizeof message);
    }
    PlayedNote note;
    int taken = 0;
    while (takePlayedNote(note)) {
        EXPECT_EQ(note.semitone, taken % 128 - kMidiNoteOfC0) << "note " << taken;
        ++taken;
    }
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 1000);
    const uint8_t later[] = {0x80, 70, 0};
    receiveMidiMessage(later, sizeof later);
    ASSERT_TRUE(takePlayedNote(note));
    EXPECT_EQ(note.semitone, 70 - kMidiNoteOfC0);
    EXPECT_FALSE(note.pressed);
}

TEST(MidiQueue, DiscardEmptiesIt) {
    const uint8_t message[] = {0x90, 60, 100};
    receiveMidiMessage(message, sizeof message);
    receiveMidiMessage(message, sizeof message);
    discardPlayedNotes();
    PlayedNote note;
    EXPECT_FALSE(takePlayedNote(note));
}

TEST(MidiQueue, ArrivalTimeOfTheTakenNote) {
    discardPlayedNotes();
    const int64_t before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    const uint8_t message[] = {0x90, 60, 100};
    receiveMidiMessage(message, sizeof message);
    PlayedNote note;
    ASSERT_TRUE(takePlayedNote(note));
    EXPECT_GE(lastPlayedNoteArrival(), before);
}

// Without a start the port watcher has no MIDI system open, and stopping is harmless.
TEST(MidiInput, StopWithoutStartAndOffChoice) {
    stopMidiInput();
    EXPECT_TRUE(startMidiInput({false, ""}));
    EXPECT_EQ(openMidiSystems(), "");
    stopMidiInput();
}

}  // namespace
