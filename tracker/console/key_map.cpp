// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/key_map.h"

#include "console/key_codes.h"

namespace {

// Turns an SDL key into one of the tracker's codes and tells which codes type a control character
// by themselves. mapKey tries the keypad table by scancode, then the named table by keycode, then
// the printable ranges, and the first match wins; what is left gets a spare code from its
// scancode. The keyboard layer indexes its per-key arrays with the result, so a code must stay
// below kKeyCodeCount.
struct KeyName {
    SDL_Keycode key;
    int code;
};

struct KeypadKey {
    SDL_Scancode scancode;
    int code;
};

// Codes of keys no editor compares, kept distinct from each other where the key is common.
constexpr int kKeyClear = 12;
constexpr int kKeyF13 = 294;
constexpr int kKeyF14 = 295;
constexpr int kKeyF15 = 296;
// The keyboard layer does not repeat codes 300 to 314, so the lock keys, the super keys and
// kKeyMode have to keep numbers in that range.
constexpr int kKeyNumLock = 300;
constexpr int kKeyScrollLock = 302;
constexpr int kKeyLeftSuper = 311;
constexpr int kKeyRightSuper = 312;
constexpr int kKeyMode = 313;
constexpr int kKeyHelp = 315;
constexpr int kKeyPrint = 316;
constexpr int kKeySysReq = 317;
constexpr int kKeyMenu = 319;
constexpr int kKeyPower = 320;
constexpr int kKeyUndo = 322;
// Any other key: a code from this range, picked by its scancode.
constexpr int kFirstSpareCode = 323;
constexpr int kSpareCodes = kKeyCodeCount - kFirstSpareCode;

// SDLK_MENU and SDLK_APPLICATION share one code, so later code cannot tell them apart.
constexpr KeyName kNamedKeys[] = {
    {SDLK_BACKSPACE, kKeyBackspace}, {SDLK_TAB, kKeyTab},
    {SDLK_RETURN, kKeyReturn},       {SDLK_ESCAPE, kKeyEscape},
    {SDLK_DELETE, kKeyDelete},       {SDLK_CLEAR, kKeyClear},
    {SDLK_PAUSE, kKeyPause},
    {SDLK_UP, kKeyUp},               {SDLK_DOWN, kKeyDown},
    {SDLK_RIGHT, kKeyRight},         {SDLK_LEFT, kKeyLeft},
    {SDLK_INSERT, kKeyInsert},       {SDLK_HOME, kKeyHome},
    {SDLK_END, kKeyEnd},             {SDLK_PAGEUP, kKeyPageUp},
    {SDLK_PAGEDOWN, kKeyPageDown},
    {SDLK_F1, kKeyF1},   {SDLK_F2, kKeyF2},   {SDLK_F3, kKeyF3},   {SDLK_F4, kKeyF4},
    {SDLK_F5, kKeyF5},   {SDLK_F6, kKeyF6},   {SDLK_F7, kKeyF7},   {SDLK_F8, kKeyF8},
    {SDLK_F9, kKeyF9},   {SDLK_F10, kKeyF10}, {SDLK_F11, kKeyF11}, {SDLK_F12, kKeyF12},
    {SDLK_F13, kKeyF13}, {SDLK_F14, kKeyF14}, {SDLK_F15, kKeyF15},
    {SDLK_NUMLOCKCLEAR, kKeyNumLock}, {SDLK_CAPSLOCK, kKeyCapsLock},
    {SDLK_SCROLLLOCK, kKeyScrollLock},
    {SDLK_RSHIFT, kKeyRightShift},   {SDLK_LSHIFT, kKeyLeftShift},
    {SDLK_RCTRL, kKeyRightCtrl},     {SDLK_LCTRL, kKeyLeftCtrl},
    {SDLK_RALT, kKeyRightAlt},       {SDLK_LALT, kKeyLeftAlt},
    {SDLK_RGUI, kKeyRightSuper},     {SDLK_LGUI, kKeyLeftSuper},
    {SDLK_MODE, kKeyMode},           {SDLK_HELP, kKeyHelp},
    {SDLK_PRINTSCREEN, kKeyPrint},   {SDLK_SYSREQ, kKeySysReq},
    {SDLK_MENU, kKeyMenu},           {SDLK_APPLICATION, kKeyMenu},
    {SDLK_POWER, kKeyPower},         {SDLK_UNDO, kKeyUndo},
};

// Keypad keys go by their position, so Num Lock does not change what they report.
constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_0, kKeyKeypad0},     {SDL_SCANCODE_KP_1, kKeyKeypad0 + 1},
    {SDL_SCANCODE_KP_2, kKeyKeypad0 + 2}, {SDL_SCANCODE_KP_3, kKeyKeypad0 + 3},
    {SDL_SCANCODE_KP_4, kKeyKeypad0 + 4}, {SDL_SCANCODE_KP_5, kKeyKeypad0 + 5},
    {SDL_SCANCODE_KP_6, kKeyKeypad0 + 6}, {SDL_SCANCODE_KP_7, kKeyKeypad0 + 7},
    {SDL_SCANCODE_KP_8, kKeyKeypad0 + 8}, {SDL_SCANCODE_KP_9, kKeyKeypad9},
    {SDL_SCANCODE_KP_PERIOD, kKeyKeypadPeriod},
    {SDL_SCANCODE_KP_DIVIDE, kKeyKeypadDivide},
    {SDL_SCANCODE_KP_MULTIPLY, kKeyKeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, kKeyKeypadMinus},
    {SDL_SCANCODE_KP_PLUS, kKeyKeypadPlus},
    {SDL_SCANCODE_KP_ENTER, kKeyKeypadEnter},
    {SDL_SCANCODE_KP_EQUALS, kKeyKeypadEquals},
};

constexpr int kFirstPrintable = 32;
constexpr int kLastLatin1 = 255;
constexpr int kFirstLatin1Letter = 160;

}  // namespace

int mapKey(SDL_Keycode key, SDL_Scancode scancode) {
    for (const KeypadKey& keypad : kKeypadKeys)
        if (keypad.scancode == scancode) return keypad.code;
    for (const KeyName& named : kNamedKeys)
        if (named.key == key) return named.code;
    // Printable keys report the character they carry, letters in lower case.
    if (key >= 'A' && key <= 'Z') return key - 'A' + kKeyA;
    // Delete (127) is left out because the named table has already matched it; 128 to 159 are
    // control codes in Latin-1 and go on to the spare codes.
    if ((key >= kFirstPrintable && key < kKeyDelete) || (key >= kFirstLatin1Letter && key <= kLastLatin1))
        return int(key);
    // The 189 spare codes keep the result within 323..511: scancode 107 gives 430, while 200 wraps
    // to 11 and gives 334. Scancodes 189 apart share a code.
    return kFirstSpareCode + int(scancode) % kSpareCodes;
}

// The keyboard layer stores the result as the pending character, which a text event in the same
// tick may replace. Return gives 13, but keypad Enter, code 271, gives 0.
int controlCharacter(int code) {
    switch (code) {
        case kKeyBackspace:
        case kKeyTab:
        case kKeyReturn:
        case kKeyEscape:
        case kKeyDelete:
            return code;
        default:
            return 0;
    }
}
