// SPDX-License-Identifier: GPL-2.0-or-later
// Three-character names of pattern note bytes as the screen spells them.
#pragma once

#include <cstdint>

constexpr int kNoteNames = 96;   // notes 0..93, then key-off and rest

// "C-0" .. "A-7" for notes 0..93, "===" for key-off (94), "---" for rest (95). Other bytes
// have no name; they get "???" so that a damaged row can still be drawn.
const char* noteName(uint8_t note);
