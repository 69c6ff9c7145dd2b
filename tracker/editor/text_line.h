// SPDX-License-Identifier: GPL-2.0-or-later
// The one-line text entry of the main screen's names: the song name, author and copyright
// and the instrument names.
#pragma once

// Whether a text field takes the character: 32..126 and 160..255. Delete's 127 and the
// control characters of 128..159 would be invisible in a name, and a character beyond 255
// cannot be stored in its byte.
bool printableCharacter(int c);

// Applies the current key's character (keyChar) to the zero-terminated text, which has room
// for size bytes: a printable character (32..126, 160..255) is appended while the text is
// shorter than size - 1 characters, Backspace removes the last character, anything else
// changes nothing. A text without a terminator within size is treated as full.
void editTextLine(char* text, int size);
