// SPDX-License-Identifier: GPL-2.0-or-later
// SDL2 keys onto the tracker's key codes (key_codes.h) in one table.
#pragma once

#include <SDL.h>

// Code 1..511 for any key: the named keys as in key_codes.h, other keys codes of their own.
int mapKey(SDL_Keycode key, SDL_Scancode scancode);
// The character a key types without a text event: 8, 9, 13, 27, 127, else 0.
int controlCharacter(int code);
