// SPDX-License-Identifier: GPL-2.0-or-later
// Catching a held chip up without clocking it. A chip whose envelopes have all released to
// zero changes, while silent, only in their rate counters, each running round its own
// period; clocking the chip for the held time modulo all of them can take hours of cycles
// when the voices' release periods differ. reSID can save and restore its state, counters
// included, but the builder keeps its reSID chip private: this reaches it past the builder's
// interface, which relies on the layout of the reSID 0.16 builder objects. `attach` checks
// that layout against what it must hold and finds nothing when it does not, and the caller
// then clocks instead.
#pragma once

#include <cstdint>

class EventContext;
class SID;
class sidbuilder;
class sidemu;

class ReSidEnvelopes {
public:
    // Finds the reSID chip behind `chip`, locked from `builder` against `context`. False,
    // and nothing attached, when the builder's objects are not laid out as expected.
    bool attach(const sidemu* chip, const sidbuilder* builder, const EventContext* context);
    void detach() { sid_ = nullptr; }
    bool attached() const { return sid_ != nullptr; }

    // Whether every voice's envelope is released and frozen at zero with its rate counter
    // below its period, so that time moves nothing else in the envelopes.
    bool atRest() const;
    // Moves each voice's rate counter on by `cycles` modulo its period, and ages the last
    // written bus value, as clocking the chip at rest for that long would.
    void skip(uint64_t cycles);
    // The envelope's output, 0..255, of voice 0..2; -1 when nothing is attached.
    int level(int voice) const;

private:
    SID* sid_ = nullptr;
};
