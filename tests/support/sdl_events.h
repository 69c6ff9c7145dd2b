// SPDX-License-Identifier: GPL-2.0-or-later
// SDL events as the keyboard layer receives them from a real window, for scripts of typed
// keys: key presses and releases, typed text and the window's close request.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace sdl_events {

inline SDL_Event key(uint32_t type, SDL_Keycode sym, SDL_Scancode scancode, uint8_t repeat = 0) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    return event;
}

inline SDL_Event text(const char* typed) {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, typed, sizeof event.text.text - 1);
    return event;
}

inline SDL_Event quit() {
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    event.type = SDL_QUIT;
    return event;
}

}  // namespace sdl_events
