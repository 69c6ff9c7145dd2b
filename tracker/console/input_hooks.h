// SPDX-License-Identifier: GPL-2.0-or-later
// Where the keyboard layer gets its time and events. The defaults are SDL's clock, delay and
// event queue; tests put in a clock of their own and a script of events.
#pragma once

#include <cstdint>

#include <SDL.h>

struct InputHooks {
    uint32_t (*milliseconds)();               // a free-running millisecond clock
    void (*sleepMilliseconds)(uint32_t ms);   // the default ends early on a MIDI note
    void (*pumpEvents)();                     // gathers pending events into the queue
    int (*nextEvent)(SDL_Event* event);       // 1 and the next queued event, or 0
};

void setInputHooks(const InputHooks& hooks);
void resetInputHooks();
const InputHooks& inputHooks();
