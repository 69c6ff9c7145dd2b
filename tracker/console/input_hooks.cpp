// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/input_hooks.h"

#include "console/midi_input.h"

namespace {

// Holds one table of four function pointers, filled at start with SDL's clock and event queue and
// a sleep that a note can cut short; inputHooks() hands out that table by reference.
uint32_t sdlMilliseconds() { return SDL_GetTicks(); }
// A MIDI note ends the sleep early, so it need not wait for the next tick.
void sdlSleep(uint32_t ms) { sleepUntilPlayedNote(ms); }
void sdlPump() { SDL_PumpEvents(); }
int sdlNextEvent(SDL_Event* event) {
    return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ? 1 : 0;
}

constexpr InputHooks kSdlHooks = {sdlMilliseconds, sdlSleep, sdlPump, sdlNextEvent};

InputHooks hooks = kSdlHooks;

}  // namespace

void setInputHooks(const InputHooks& replacement) {
    hooks = replacement;
    // A null member falls back to its SDL default, so callers may call every pointer unchecked and
    // a test can replace the clock alone.
    if (!hooks.milliseconds) hooks.milliseconds = kSdlHooks.milliseconds;
    if (!hooks.sleepMilliseconds) hooks.sleepMilliseconds = kSdlHooks.sleepMilliseconds;
    if (!hooks.pumpEvents) hooks.pumpEvents = kSdlHooks.pumpEvents;
    if (!hooks.nextEvent) hooks.nextEvent = kSdlHooks.nextEvent;
}

void resetInputHooks() { hooks = kSdlHooks; }

const InputHooks& inputHooks() { return hooks; }
