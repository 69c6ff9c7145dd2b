// SPDX-License-Identifier: GPL-2.0-or-later
// The one-line text entry of the main screen's names: the song name, author and copyright
// and the instrument names.
#pragma once

// Applies the current key's character (keyChar) to the zero-terminated text, which has room
// for size bytes: a printable character (32..126, 160..255) is appended while the text is
// shorter than size - 1 characters, Backspace removes the last character, anything else
// changes nothing. A text without a terminator within size is treated as full.
void editTextLine(char* text, int size);
