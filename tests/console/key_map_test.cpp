// SPDX-License-Identifier: GPL-2.0-or-later
// SDL2 keys onto the tracker's key codes.
#include <gtest/gtest.h>

#include <SDL.h>

#include <set>

#include "console/key_codes.h"
#include "console/key_map.h"

namespace {

// Feeds pairs of SDL key and scancode to mapKey and compares the results with tables of expected
// codes. The table of keys the editors compare is used twice: first for exact codes, then,
// together with digits and letters, as the set of codes that no other key may produce. The last
// test covers controlCharacter, which takes such a code and gives the character it types, or 0. No
// SDL window or event is needed, as both functions are called directly with plain values.
struct Mapping {
    // In SDL the key depends on the keyboard layout while the scancode names the physical
    // position, so a test can make the two disagree.
    SDL_Keycode key;
    SDL_Scancode scancode;
    // The expected result of mapKey. The table of other keys puts 0 here and never reads it, since
    // those codes only have to be distinct.
    int code;
};

// Every key the editors compare.
const Mapping kComparedKeys[] = {
    {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},   {SDLK_TAB, SDL_SCANCODE_TAB, 9},
    {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
    {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},          {SDLK_DELETE, SDL_SCANCODE_DELETE, 127},
    {SDLK_KP_0, SDL_SCANCODE_KP_0, 256},           {SDLK_KP_1, SDL_SCANCODE_KP_1, 257},
    {SDLK_KP_2, SDL_SCANCODE_KP_2, 258},           {SDLK_KP_3, SDL_SCANCODE_KP_3, 259},
    {SDLK_KP_4, SDL_SCANCODE_KP_4, 260},           {SDLK_KP_5, SDL_SCANCODE_KP_5, 261},
    {SDLK_KP_6, SDL_SCANCODE_KP_6, 262},           {SDLK_KP_7, SDL_SCANCODE_KP_7, 263},
    {SDLK_KP_8, SDL_SCANCODE_KP_8, 264},           {SDLK_KP_9, SDL_SCANCODE_KP_9, 265},
    {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 267}, {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 268},
    {SDLK_UP, SDL_SCANCODE_UP, 273},               {SDLK_DOWN, SDL_SCANCODE_DOWN, 274},
    {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 275},         {SDLK_LEFT, SDL_SCANCODE_LEFT, 276},
    {SDLK_INSERT, SDL_SCANCODE_INSERT, 277},       {SDLK_HOME, SDL_SCANCODE_HOME, 278},
    {SDLK_END, SDL_SCANCODE_END, 279},             {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 280},
    {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 281},   {SDLK_F1, SDL_SCANCODE_F1, 282},
    {SDLK_F2, SDL_SCANCODE_F2, 283},               {SDLK_F3, SDL_SCANCODE_F3, 284},
    {SDLK_F4, SDL_SCANCODE_F4, 285},               {SDLK_F5, SDL_SCANCODE_F5, 286},
    {SDLK_F6, SDL_SCANCODE_F6, 287},               {SDLK_F7, SDL_SCANCODE_F7, 288},
    {SDLK_F8, SDL_SCANCODE_F8, 289},               {SDLK_F9, SDL_SCANCODE_F9, 290},
    {SDLK_F10, SDL_SCANCODE_F10, 291},             {SDLK_F11, SDL_SCANCODE_F11, 292},
    {SDLK_F12, SDL_SCANCODE_F12, 293},             {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 303},
    {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 304},       {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 305},
    {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 306},         {SDLK_RALT, SDL_SCANCODE_RALT, 307},
    {SDLK_LALT, SDL_SCANCODE_LALT, 308},           {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 301},
};

TEST(KeyMap, EveryComparedKeyMaps) {
    for (const Mapping& m : kComparedKeys)
        EXPECT_EQ(mapKey(m.key, m.scancode), m.code) << SDL_GetKeyName(m.key);
    // SDL numbers the digit row 1 to 9 and then 0, so '0' is nine places after SDL_SCANCODE_1,
    // while '3' is two places after it.
    for (char digit = '0'; digit <= '9'; ++digit)
        EXPECT_EQ(mapKey(SDL_Keycode(digit), SDL_Scancode(SDL_SCANCODE_1 + (digit == '0' ? 9 : digit - '1'))), digit);
    // Both the characters and SDL's letter scancodes run from A to Z without gaps, so one offset
    // serves for both: 'c' is 2 past each start.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        SDL_Scancode scancode = SDL_Scancode(SDL_SCANCODE_A + (letter - 'a'));
        EXPECT_EQ(mapKey(SDL_Keycode(letter), scancode), letter);
        EXPECT_EQ(mapKey(SDL_Keycode(letter - 'a' + 'A'), scancode), letter) << "always the lower-case code";
    }
    // Keypad keys go by position, whatever Num Lock makes of them.
    EXPECT_EQ(mapKey(SDLK_END, SDL_SCANCODE_KP_1), 257);
    // The same key value gives 277 with the scancode of the real Insert key, as the table above
    // expects. Here the keypad scancode decides, and the result is 256.
    EXPECT_EQ(mapKey(SDLK_INSERT, SDL_SCANCODE_KP_0), 256);
}

TEST(KeyMap, PrintableKeysReportTheirCharacter) {
    // The last pair has a key of 0xE4 at the apostrophe position: the layout's character is
    // reported and not the one the position has on a US keyboard.
    const Mapping printable[] = {
        {SDLK_COMMA, SDL_SCANCODE_COMMA, ','},           {SDLK_PERIOD, SDL_SCANCODE_PERIOD, '.'},
        {SDLK_MINUS, SDL_SCANCODE_MINUS, '-'},           {SDLK_EQUALS, SDL_SCANCODE_EQUALS, '='},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, '['}, {SDLK_SLASH, SDL_SCANCODE_SLASH, '/'},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, '`'},       {SDL_Keycode(0xE4), SDL_SCANCODE_APOSTROPHE, 0xE4},
    };
    for (const Mapping& m : printable) EXPECT_EQ(mapKey(m.key, m.scancode), m.code) << m.code;
}

TEST(KeyMap, OtherKeysGetCodesOfTheirOwn) {
    // Collects the codes with a fixed meaning. A key from the list below that landed on one of
    // them would act as that key in the editors.
    std::set<int> compared;
    for (const Mapping& m : kComparedKeys) compared.insert(m.code);
    for (int c = '0'; c <= '9'; ++c) compared.insert(c);
    for (int c = 'a'; c <= 'z'; ++c) compared.insert(c);

    // Two entries need more than a look at the key value: 0x430 is a Cyrillic letter at the F
    // position and must not come out as 'f', which is in the compared set, and the entry with
    // neither key nor scancode known must still get a code above 0.
    const Mapping others[] = {
        {SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0},
        {SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, 0},   {SDLK_PAUSE, SDL_SCANCODE_PAUSE, 0},
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0}, {SDLK_LGUI, SDL_SCANCODE_LGUI, 0},
        {SDLK_RGUI, SDL_SCANCODE_RGUI, 0},               {SDLK_APPLICATION, SDL_SCANCODE_APPLICATION, 0},
        {SDLK_MODE, SDL_SCANCODE_MODE, 0},               {SDLK_F13, SDL_SCANCODE_F13, 0},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0},     {SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, 0},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0},         {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0},
        {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0},     {SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0},
        {SDLK_MUTE, SDL_SCANCODE_MUTE, 0},               {SDLK_F24, SDL_SCANCODE_F24, 0},
        {SDLK_UNKNOWN, SDL_SCANCODE_INTERNATIONAL1, 0},  {SDL_Keycode(0x430), SDL_SCANCODE_F, 0},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    std::set<int> seen;
    for (const Mapping& m : others) {
        int code = mapKey(m.key, m.scancode);
        EXPECT_GT(code, 0) << SDL_GetScancodeName(m.scancode) << ": 0 would read as no key";
        // Codes have to stay below kKeyCodeCount, the same bound the loop over controlCharacter
        // uses.
        EXPECT_LT(code, kKeyCodeCount) << SDL_GetScancodeName(m.scancode);
        EXPECT_EQ(compared.count(code), 0u) << SDL_GetScancodeName(m.scancode) << " maps onto " << code;
        // insert reports false in second when the value is already in the set, so this line both
        // records the code and catches two keys sharing one.
        EXPECT_TRUE(seen.insert(code).second) << SDL_GetScancodeName(m.scancode) << " shares code " << code;
    }
}

TEST(KeyMap, OnlyFiveKeysTypeWithoutText) {
    for (int code = 0; code < kKeyCodeCount; ++code) {
        // Backspace, Tab, Return, Escape and Delete return their own code. The rest of the range
        // gives 0, including the space (32) and the letters, although these are printable.
        bool typing = code == 8 || code == 9 || code == 13 || code == 27 || code == 127;
        EXPECT_EQ(controlCharacter(code), typing ? code : 0) << code;
    }
}

}  // namespace
