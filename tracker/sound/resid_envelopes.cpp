// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/resid_envelopes.h"

#include <sidplay/builders/resid.h>

#include <cstddef>
#include <cstring>

// reSID's chip class as far as it is used here: its saved state and the two calls that read
// and write it, which the builder library exports. The layout is reSID 0.16's.
class SID {
public:
    struct State {
        char sid_register[0x20];
        unsigned int bus_value;
        int bus_value_ttl;
        unsigned int accumulator[3];
        unsigned int shift_register[3];
        unsigned int rate_counter[3];
        unsigned int rate_counter_period[3];
        unsigned int exponential_counter[3];
        unsigned int exponential_counter_period[3];
        unsigned int envelope_counter[3];
        int envelope_state[3];  // attack, decay and sustain, release
        bool hold_zero[3];
    };

    State read_state();
    void write_state(const State& state);
};

extern "C" const char* resid_version_string;

namespace {

static_assert(sizeof(SID::State) == 0x8C);
static_assert(offsetof(SID::State, bus_value) == 0x20);
static_assert(offsetof(SID::State, rate_counter) == 0x40);
static_assert(offsetof(SID::State, rate_counter_period) == 0x4C);
static_assert(offsetof(SID::State, exponential_counter) == 0x58);
static_assert(offsetof(SID::State, exponential_counter_period) == 0x64);
static_assert(offsetof(SID::State, envelope_counter) == 0x70);
static_assert(offsetof(SID::State, envelope_state) == 0x7C);
static_assert(offsetof(SID::State, hold_zero) == 0x88);

constexpr int kRelease = 2;

// Where the builder's chip object keeps, after its virtual table pointer, the builder it
// came from, the event context it was locked against and the reSID chip it wraps.
constexpr size_t kBuilderOffset = 0x08;
constexpr size_t kContextOffset = 0x10;
constexpr size_t kChipOffset = 0x20;

const void* pointerAt(const sidemu* object, size_t offset) {
    const void* value = nullptr;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(object) + offset, sizeof value);
    return value;
}

}  // namespace

bool ReSidEnvelopes::attach(const sidemu* chip, const sidbuilder* builder,
                            const EventContext* context) {
    sid_ = nullptr;
    if (!chip || !builder || !context) return false;
    if (!resid_version_string || std::strcmp(resid_version_string, "0.16") != 0) return false;
    // Two pointers the builder's object must hold, at the places they have in the layout
    // the chip pointer is read from.
    if (pointerAt(chip, kBuilderOffset) != builder || pointerAt(chip, kContextOffset) != context)
        return false;
    sid_ = static_cast<SID*>(const_cast<void*>(pointerAt(chip, kChipOffset)));
    return sid_ != nullptr;
}

bool ReSidEnvelopes::atRest() const {
    if (!sid_) return false;
    const SID::State state = sid_->read_state();
    for (int v = 0; v < 3; ++v) {
        if (state.envelope_state[v] != kRelease || !state.hold_zero[v] || state.envelope_counter[v] != 0)
            return false;
        // A counter at or above its period first runs on to its wrap-around.
        if (state.rate_counter[v] >= state.rate_counter_period[v]) return false;
        // At zero the exponential counter steps with every rate step and stays 0.
        if (state.exponential_counter_period[v] != 1 || state.exponential_counter[v] != 0) return false;
    }
    return true;
}

void ReSidEnvelopes::skip(uint64_t cycles) {
    if (!sid_ || cycles == 0) return;
    SID::State state = sid_->read_state();
    for (int v = 0; v < 3; ++v) {
        const uint64_t period = state.rate_counter_period[v];
        if (period == 0) continue;
        state.rate_counter[v] = static_cast<unsigned int>((state.rate_counter[v] + cycles % period) % period);
    }
    if (state.bus_value_ttl > 0) {
        if (cycles >= static_cast<uint64_t>(state.bus_value_ttl)) {
            state.bus_value = 0;
            state.bus_value_ttl = 0;
        } else {
            state.bus_value_ttl -= static_cast<int>(cycles);
        }
    }
    // Writing the state back also writes every register with the value it has, which
    // changes nothing in the chip.
    sid_->write_state(state);
}

int ReSidEnvelopes::level(int voice) const {
    if (!sid_ || voice < 0 || voice >= 3) return -1;
    return static_cast<int>(sid_->read_state().envelope_counter[voice] & 0xFF);
}
