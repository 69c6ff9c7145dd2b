// SPDX-License-Identifier: GPL-2.0-or-later
// Keys for the orderlist editor tests as the dispatcher hands them over (key code, character,
// modifier, typed hex digit), and orderlists written and read as hex text ("01 02 FF 00").
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "editor/editor_keys.h"
#include "editor/orderlist_editor.h"
#include "song/song.h"

namespace orderlist_keys {

// One key as the dispatcher hands it to the editor.
struct Key {
    int code;
    int character;
    int modifier;
    int digit;   // typedHexDigit
};

inline Key key(int code, int modifier = 0) {
    int character = code == kKeySpace ? ' ' : 0;
    return {code, character, modifier, -1};
}
inline Key shift(int code) { return key(code, 1); }
inline Key letter(char c, int modifier = 0) {
    return {kKeyA + (c - 'a'), modifier ? std::toupper(c) : c, modifier, -1};
}

// A hex digit typed on the main keyboard; letters are lower case (Shift takes them away).
inline Key hex(char c) {
    int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
    int code = std::isdigit(static_cast<unsigned char>(c)) ? kKey0 + (c - '0') : kKeyA + (c - 'a');
    return {code, c, 0, value};
}

// A character with the key that types it on a US keyboard.
inline Key typed(char c, int code, int modifier) { return {code, c, modifier, -1}; }

inline const Key kUp = key(kKeyUp), kDown = key(kKeyDown);
inline const Key kRight = key(kKeyRight), kLeft = key(kKeyLeft);
inline const Key kPageUp = key(kKeyPageUp), kPageDown = key(kKeyPageDown);
inline const Key kHome = key(kKeyHome), kEnd = key(kKeyEnd);
inline const Key kInsert = key(kKeyInsert), kDelete = {kKeyDelete, 127, 0, -1};
inline const Key kPlus = typed('+', '=', 1), kMinus = typed('-', '-', 0);
inline const Key kRepeat = typed('R', 'r', 1);
inline const Key kKeypadPlus = typed('+', kKeyKeypadPlus, 0);
inline const Key kKeypadMinus = typed('-', kKeyKeypadMinus, 0);
inline const Key kNextSubtune = typed('>', '.', 1), kPreviousSubtune = typed('<', ',', 1);

inline void press(const Key& k) {
    keyCode = k.code;
    keyChar = k.character;
    modifierHeld = k.modifier;
    typedHexDigit = k.digit;
    orderlistEditorKey();
}

inline void pressAll(const std::vector<Key>& keys) {
    for (const Key& k : keys) press(k);
}

inline std::vector<uint8_t> parseBytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string word;
    while (in >> word) bytes.push_back(static_cast<uint8_t>(std::stoi(word, nullptr, 16)));
    return bytes;
}

// Sets an orderlist to the bytes given ("01 02 FF 00"); the rest of its 256 bytes are zero.
inline void setList(int subtune, int channel, const std::string& text) {
    Orderlist& list = song.orderlists[subtune][channel];
    std::memset(list.bytes, 0, sizeof list.bytes);
    std::vector<uint8_t> bytes = parseBytes(text);
    std::memcpy(list.bytes, bytes.data(), bytes.size());
    recountSong();
}

inline std::string hexBytes(const uint8_t* bytes, int count) {
    std::string text;
    char cell[4];
    for (int i = 0; i < count; ++i) {
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        text += cell;
    }
    return text;
}

// The entries, end mark and restart position as the editor left them, by the recounted length.
inline std::string listText(int subtune = 0, int channel = 0) {
    const Orderlist& list = song.orderlists[subtune][channel];
    int length = song.orderlistLength[subtune][channel];
    return hexBytes(list.bytes, length + 2 > kOrderlistBytes ? kOrderlistBytes : length + 2);
}

}  // namespace orderlist_keys
