// SPDX-License-Identifier: GPL-2.0-or-later
#include "editor/text_line.h"

#include <cstring>

#include "console/keyboard.h"

namespace {

constexpr int kBackspace = 8;

// Delete's 127 and the control characters of 128..159 would be invisible in a name, and a
// character beyond 255 cannot be stored in its byte.
bool printable(int c) { return (c >= 32 && c <= 126) || (c >= 160 && c <= 255); }

}  // namespace

void editTextLine(char* text, int size) {
    if (!text || size <= 0) return;
    const int length = static_cast<int>(strnlen(text, static_cast<size_t>(size)));
    if (keyChar == kBackspace) {
        if (length > 0) text[length - 1] = 0;
        return;
    }
    if (!printable(keyChar) || length >= size - 1) return;
    text[length] = static_cast<char>(keyChar);
    text[length + 1] = 0;
}
