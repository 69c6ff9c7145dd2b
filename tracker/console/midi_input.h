// SPDX-License-Identifier: GPL-2.0-or-later
// Notes from MIDI keyboards and programs, through the ALSA sequencer and JACK. The rest of the
// tracker sees a played note (a semitone and pressed or released), never a MIDI message.
//
// A port watcher thread opens a virtual input port "tessduo" on each MIDI system it finds and
// connects to the chosen inputs, then looks at the port list every second, so keyboards that
// are plugged in or out (and a JACK server that starts later) need no restart. Messages arrive
// on the MIDI systems' own threads; they go into a short-locked queue and wake the main thread
// if it sleeps in sleepUntilPlayedNote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// MIDI note 12 is C-0: the tracker's C-4 is then MIDI 60, middle C, as its frequency table
// pitches it (C-4 about 262 Hz).
constexpr int kMidiNoteOfC0 = 12;

// A note from a MIDI input. semitone counts from C-0 (it may lie outside the tracker's notes;
// whoever plays it checks). A note-on with velocity 0 is a release, as MIDI defines.
struct PlayedNote {
    int semitone = 0;
    bool pressed = false;
};

struct MidiInputChoice {
    bool enabled = true;
    // Empty: every hardware input. Else every input whose port name contains this text.
    std::string portName;
};

constexpr const char* kMidiPortName = "tessduo";

// Starts the port watcher for the choice; nothing when it is not enabled. Without an ALSA
// sequencer and without a JACK server it says so in one line on standard error and returns
// false; the watcher still looks for a JACK server every second.
bool startMidiInput(const MidiInputChoice& choice);
// Closes every port and ends the watcher; safe to call when it never started.
void stopMidiInput();

// Names of the MIDI systems the watcher has open now ("ALSA", "JACK"), comma-separated.
std::string openMidiSystems();

// One MIDI message as a MIDI system delivered it, from any thread: note-ons and note-offs
// on any channel are queued, everything else is dropped. When the queue is full the newest
// notes are dropped.
void receiveMidiMessage(const uint8_t* bytes, size_t size);

// Main thread. The oldest queued note, if any.
bool takePlayedNote(PlayedNote& note);
bool playedNoteWaiting();
void discardPlayedNotes();
// Sleeps for ms milliseconds, or less when a note arrives (or one is already queued).
void sleepUntilPlayedNote(uint32_t ms);

// When the note that takePlayedNote gave last reached receiveMidiMessage, on the steady
// clock, in nanoseconds since its epoch: for latency measurements.
int64_t lastPlayedNoteArrival();
