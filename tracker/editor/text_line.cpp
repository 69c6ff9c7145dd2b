// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/text_line.h"

#include <cstring>

#include "console/keyboard.h"

namespace {

constexpr int kBackspace = 8;

}  // namespace

bool printableCharacter(int c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }

void editTextLine(char* text, int size) {
    if (!text || size <= 0) return;
    // A text with no zero byte within size gives length == size, so nothing more is appended and
    // Backspace terminates it at its last byte.
    const int length = static_cast<int>(strnlen(text, static_cast<size_t>(size)));
    if (keyChar == kBackspace) {
        if (length > 0) text[length - 1] = 0;
        return;
    }
    // With size 32, the 31st character goes to text[30].
    if (!printableCharacter(keyChar) || length >= size - 1) return;
    text[length] = static_cast<char>(keyChar);
    text[length + 1] = 0;
}
