// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/keyboard.h"

#include <cstring>

#include "console/input_hooks.h"
#include "console/key_map.h"
#include "console/scope_window.h"
#include "console/video.h"

namespace {

constexpr int kCodeMask = kKeyCodeCount - 1;
constexpr int kNoKey = -1;
constexpr int kTenthsPerSecond = 10000;
constexpr int kTenthsPerMs = 10;
constexpr uint32_t kAnyKeySleepMs = 15;
// Keys that never repeat: the lock keys and the modifiers.
constexpr int kFirstNonRepeating = 300;
constexpr int kLastNonRepeating = 314;

struct Keyboard {
    uint8_t keyPressed[kKeyCodeCount];
    uint8_t keyHeld[kKeyCodeCount];
    int scancode[kKeyCodeCount];   // of the last key-down of each code
    int pendingChar;
    int textKey;          // key a text event of this tick belongs to, or kNoKey
    int repeatKey;        // key being repeated, or kNoKey
    int repeatChar;       // the character each repeat types
    uint32_t nextRepeat;  // clock reading of the next repeat
    uint32_t lastMs;      // waitFrame's last clock reading
    int64_t remainder;    // and its remainder in tenths of a millisecond
};

Keyboard keyboard = {{}, {}, {}, 0, kNoKey, kNoKey, 0, 0, 0, 0};
void (*fetchListener)() = nullptr;

bool isShiftOrCtrl(int code) {
    return code == kKeyRightShift || code == kKeyLeftShift || code == kKeyRightCtrl || code == kKeyLeftCtrl;
}

bool repeats(int code) { return code < kFirstNonRepeating || code > kLastNonRepeating; }

// Clock readings compared across the wrap of the 32-bit millisecond counter.
bool reached(uint32_t now, uint32_t when) { return int32_t(now - when) >= 0; }

// The last character of a UTF-8 text when it is one of the first 256 code points, else 0: a
// character beyond them is not typed at all rather than cut to another one.
int lastCharacter(const char* text) {
    int character = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned lead = *p++;
        int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        unsigned value = continuation ? lead & (0x3F >> continuation) : lead;
        for (; continuation > 0 && (*p & 0xC0) == 0x80; --continuation) value = value << 6 | (*p++ & 0x3F);
        character = value <= 0xFF ? int(value) : 0;
    }
    return character;
}

void keyDown(const SDL_KeyboardEvent& key, uint32_t now) {
    // The desktop's own repeats are dropped, and so is any text they bring.
    if (key.repeat) {
        keyboard.textKey = kNoKey;
        return;
    }
    int code = mapKey(key.keysym.sym, key.keysym.scancode) & kCodeMask;
    keyboard.pendingChar = controlCharacter(code);
    keyboard.keyPressed[code] = 1;
    keyboard.keyHeld[code] = 1;
    keyboard.scancode[code] = int(key.keysym.scancode);
    keyboard.textKey = code;
    if (repeats(code)) {
        keyboard.repeatKey = code;
        keyboard.repeatChar = keyboard.pendingChar;
        keyboard.nextRepeat = now + kKeyRepeatDelayMs;
    }
    if (code == kKeyReturn && (keyboard.keyHeld[kKeyRightAlt] || keyboard.keyHeld[kKeyLeftAlt]))
        toggleFullscreen();
}

void keyUp(const SDL_KeyboardEvent& key) {
    int code = mapKey(key.keysym.sym, key.keysym.scancode) & kCodeMask;
    keyboard.keyPressed[code] = 0;
    keyboard.keyHeld[code] = 0;
    if (code == keyboard.repeatKey) keyboard.repeatKey = kNoKey;
}

void textInput(const SDL_TextInputEvent& text) {
    if (keyboard.textKey == kNoKey) return;
    int character = lastCharacter(text.text);
    keyboard.pendingChar = character;
    if (keyboard.textKey == keyboard.repeatKey) keyboard.repeatChar = character;
}

void windowEvent(const SDL_WindowEvent& window) {
    if (handleScopeWindowEvent(window)) return;
    // With a second window open SDL sends no quit when the main window is closed. A close
    // of a window already gone (the scopes, closed by a key meanwhile) ends nothing.
    if (window.event == SDL_WINDOWEVENT_CLOSE && videoWindow() && window.windowID == SDL_GetWindowID(videoWindow()))
        closeRequested = 1;
    if (window.event == SDL_WINDOWEVENT_EXPOSED || window.event == SDL_WINDOWEVENT_RESIZED ||
        window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        presentFrame();
}

// A held key types again 500 ms after it went down, then every 30 ms on that grid.
void repeatHeldKey(uint32_t now) {
    if (keyboard.repeatKey == kNoKey || !reached(now, keyboard.nextRepeat)) return;
    keyboard.keyPressed[keyboard.repeatKey] = 1;
    keyboard.pendingChar = keyboard.repeatChar;
    while (reached(now, keyboard.nextRepeat)) keyboard.nextRepeat += kKeyRepeatIntervalMs;
}

void startTick() {
    keyboard.pendingChar = 0;
    keyboard.textKey = kNoKey;
}

}  // namespace

void pollEvents() {
    const InputHooks& hooks = inputHooks();
    hooks.pumpEvents();
    uint32_t now = hooks.milliseconds();
    SDL_Event event;
    while (hooks.nextEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN: keyDown(event.key, now); break;
            case SDL_KEYUP: keyUp(event.key); break;
            case SDL_TEXTINPUT: textInput(event.text); break;
            case SDL_QUIT: closeRequested = 1; break;
            case SDL_WINDOWEVENT: windowEvent(event.window); break;
            default: break;
        }
    }
    repeatHeldKey(now);
    if (hangupSignalled.load()) closeRequested = 1;
}

void setFetchListener(void (*listener)()) { fetchListener = listener; }

int waitFrame(int rate) {
    if (rate < 1) rate = 1;
    if (rate > kTenthsPerSecond) rate = kTenthsPerSecond;
    const int64_t period = kTenthsPerSecond / rate;
    const InputHooks& hooks = inputHooks();
    for (;;) {
        pollEvents();
        if (!midiNotesWanted) discardPlayedNotes();
        uint32_t now = hooks.milliseconds();
        keyboard.remainder += int64_t(uint32_t(now - keyboard.lastMs)) * kTenthsPerMs;
        keyboard.lastMs = now;
        int64_t ticks = keyboard.remainder / period;
        keyboard.remainder %= period;
        if (ticks > 0) return ticks > INT32_MAX ? INT32_MAX : int(ticks);
        if (midiNotesWanted && playedNoteWaiting()) return 0;
        // Rounded up: a sleep of 0 would spin through the last fraction of a millisecond.
        hooks.sleepMilliseconds(uint32_t((period - keyboard.remainder + kTenthsPerMs - 1) / kTenthsPerMs));
    }
}

int fetchKey() {
    startTick();
    waitFrame(kFrameRate);
    keyCode = 0;
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (!keyboard.keyPressed[code] || isShiftOrCtrl(code)) continue;
        keyboard.keyPressed[code] = 0;
        keyCode = code;
        break;
    }
    keyScancode = keyCode ? keyboard.scancode[keyCode] : 0;
    modifierHeld = (keyboard.keyHeld[kKeyRightShift] || keyboard.keyHeld[kKeyLeftShift] ||
                    keyboard.keyHeld[kKeyRightCtrl] || keyboard.keyHeld[kKeyLeftCtrl])
                       ? 1
                       : 0;
    ctrlHeld = (keyboard.keyHeld[kKeyRightCtrl] || keyboard.keyHeld[kKeyLeftCtrl]) ? 1 : 0;
    keyChar = (keyCode >= kKeyKeypad0 && keyCode <= kKeyKeypad9) ? '0' + (keyCode - kKeyKeypad0)
                                                                 : keyboard.pendingChar;
    // A key goes first; the note stays queued for the next fetch, which then does not wait.
    playedNoteTaken = keyCode == 0 && keyChar == 0 && midiNotesWanted && takePlayedNote(playedNote) ? 1 : 0;
    ++frameCounter;
    if (fetchListener) fetchListener();
    return keyCode;
}

// Ends early with 0 once the window has been asked to close, so a message waiting for a key
// does not keep a closed window open.
int waitAnyKey() {
    startTick();
    for (;;) {
        pollEvents();
        for (int code = 0; code < kKeyCodeCount; ++code) {
            if (!keyboard.keyPressed[code]) continue;
            keyboard.keyPressed[code] = 0;
            return code;
        }
        if (closeRequested) return 0;
        discardPlayedNotes();
        inputHooks().sleepMilliseconds(kAnyKeySleepMs);
    }
}

void resetKeyboard() {
    std::memset(keyboard.keyPressed, 0, sizeof keyboard.keyPressed);
    std::memset(keyboard.keyHeld, 0, sizeof keyboard.keyHeld);
    std::memset(keyboard.scancode, 0, sizeof keyboard.scancode);
    keyboard.pendingChar = 0;
    keyboard.textKey = kNoKey;
    keyboard.repeatKey = kNoKey;
    keyboard.repeatChar = 0;
    keyboard.nextRepeat = 0;
    keyboard.lastMs = 0;
    keyboard.remainder = 0;
    keyCode = keyScancode = keyChar = modifierHeld = ctrlHeld = closeRequested = frameCounter = 0;
    midiNotesWanted = playedNoteTaken = 0;
    playedNote = {};
    discardPlayedNotes();
    hangupSignalled.store(false);
}
