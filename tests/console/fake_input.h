// SPDX-License-Identifier: GPL-2.0-or-later
// A clock the test moves and a script of SDL events that reach the real SDL queue (through
// SDL_PushEvent) once the clock has passed their time.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/input_hooks.h"
#include "support/sdl_events.h"

namespace fake_input {

struct Scheduled {
    uint32_t time;
    SDL_Event event;
};

inline uint32_t now = 1000;
inline std::vector<Scheduled> script;
inline std::vector<uint32_t> sleeps;

inline void deliverDue() {
    size_t kept = 0;
    for (size_t i = 0; i < script.size(); ++i) {
        if (int32_t(now - script[i].time) >= 0)
            SDL_PushEvent(&script[i].event);
        else
            script[kept++] = script[i];
    }
    script.resize(kept);
}

inline uint32_t milliseconds() { return now; }
// A wait that never ends would otherwise spin here for ever: stop the test program instead.
constexpr size_t kMostSleeps = 1000000;
inline void sleep(uint32_t ms) {
    if (sleeps.size() >= kMostSleeps) {
        std::fprintf(stderr, "the fake clock slept %zu times: a wait that never ends\n", sleeps.size());
        std::abort();
    }
    sleeps.push_back(ms);
    now += ms;
}
inline void pump() {
    deliverDue();
    SDL_PumpEvents();
}

inline void install(uint32_t start) {
    now = start;
    script.clear();
    sleeps.clear();
    setInputHooks({milliseconds, sleep, pump, nullptr});
}

inline void at(uint32_t time, const SDL_Event& event) { script.push_back({time, event}); }

using sdl_events::key;
using sdl_events::quit;
using sdl_events::text;

}  // namespace fake_input
