// SPDX-License-Identifier: GPL-2.0-or-later
// Key codes as the editors compare them. Letters report their lower-case code ('a'..'z'),
// digits '0'..'9', Space 32; other printable keys their ASCII value.
#pragma once

// Small integers for keys, produced by mapKey and used by the keyboard layer as indexes into its
// per-key arrays. The count must stay a power of two, because keyboard.cpp masks codes with count
// - 1.
constexpr int kKeyCodeCount = 512;   // every code lies in 0..511

constexpr int kKeyNone = 0;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyPause = 19;            // opens and closes the scope window
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKey0 = 48;            // digits 48..57
constexpr int kKeyA = 97;            // letters 97..122
constexpr int kKeyDelete = 127;
// The ten digits must stay consecutive: fetchKey turns code 258 into '0' + (258 - 256) = '2'.
constexpr int kKeyKeypad0 = 256;     // keypad digits 256..265
constexpr int kKeyKeypad9 = 265;
constexpr int kKeyKeypadPeriod = 266;
constexpr int kKeyKeypadDivide = 267;
constexpr int kKeyKeypadMultiply = 268;
constexpr int kKeyKeypadMinus = 269;
constexpr int kKeyKeypadPlus = 270;
constexpr int kKeyKeypadEnter = 271;
constexpr int kKeyKeypadEquals = 272;
constexpr int kKeyUp = 273;
constexpr int kKeyDown = 274;
constexpr int kKeyRight = 275;
constexpr int kKeyLeft = 276;
constexpr int kKeyInsert = 277;
constexpr int kKeyHome = 278;
constexpr int kKeyEnd = 279;
constexpr int kKeyPageUp = 280;
constexpr int kKeyPageDown = 281;
constexpr int kKeyF1 = 282;
constexpr int kKeyF2 = 283;
constexpr int kKeyF3 = 284;
constexpr int kKeyF4 = 285;
constexpr int kKeyF5 = 286;
constexpr int kKeyF6 = 287;
constexpr int kKeyF7 = 288;
constexpr int kKeyF8 = 289;
constexpr int kKeyF9 = 290;
constexpr int kKeyF10 = 291;
constexpr int kKeyF11 = 292;
constexpr int kKeyF12 = 293;
constexpr int kKeyCapsLock = 301;
// Shift, Ctrl and Alt must stay within 300..314, the range that keyboard.cpp excludes from key
// repeat.
constexpr int kKeyRightShift = 303;
constexpr int kKeyLeftShift = 304;
constexpr int kKeyRightCtrl = 305;
constexpr int kKeyLeftCtrl = 306;
constexpr int kKeyRightAlt = 307;
constexpr int kKeyLeftAlt = 308;
