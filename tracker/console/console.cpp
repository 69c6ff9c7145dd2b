// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "console/datafile.h"
#include "console/keyboard.h"
#include "console/text_screen.h"
#include "console/video.h"

namespace {

constexpr const char* kFontEntry = "chargen.bin";
constexpr const char* kPaletteEntry = "palette.bin";

bool shutdownRegistered = false;

// Without a display SDL falls back to a driver that shows nothing; the tracker would then wait
// for keys nobody can press. Such a driver is taken only when SDL_VIDEODRIVER asks for it.
bool invisibleVideoFallback() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return true;
    if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::strstr(asked, driver) == nullptr;
}

// Xlib's own answer to a lost display (the X server ends, the session is closed) is exit(),
// whose exit actions then call into the dead connection again: an abort, or a thread left
// spinning. With no display left there is nothing to show or ask, so the program ends at once.
void (*lostDisplayAction)() = nullptr;

int endOnLostDisplay(void*) {
    if (lostDisplayAction) lostDisplayAction();
    _exit(0);
}

// SDL turns SIGINT and SIGTERM into a close request; a hang-up (the terminal or session
// going away) is one too. A signal ignored from the start stays ignored.
void onHangup(int) { hangupSignalled.store(true); }

void handleHangup() {
    struct sigaction action {};
    action.sa_handler = onHangup;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    sigaction(SIGHUP, &action, &before);
    if (before.sa_handler == SIG_IGN) sigaction(SIGHUP, &before, nullptr);
}

void handleLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // The X library SDL has loaded; the tracker itself does not link it.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(endOnLostDisplay);
    dlclose(x11);
}

}  // namespace

int initConsole() {
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) return 0;
    if (invisibleVideoFallback()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    if (!shutdownRegistered) {
        std::atexit(SDL_Quit);
        shutdownRegistered = true;
    }

    // Repeats come from the keyboard layer's own clock; characters from text events.
    resetKeyboard();
    SDL_StartTextInput();
    // The caption comes with the window; a console opened again starts windowed.
    clearFullscreenFlag();

    int font = openEntry(kFontEntry);
    if (font < 0) return 0;
    std::memset(consoleFont, 0, sizeof consoleFont);
    readEntry(font, consoleFont, kFontBytes);
    closeEntry(font);

    if (!openVideo(kPictureWidth, kPictureHeight, 0)) return 0;
    handleLostDisplay();
    handleHangup();
    loadPalette(kPaletteEntry);
    applyPalette(kPaletteFullBrightness, 0, 0, 0);

    textScreen.ready = 1;
    clearScreen();
    return 1;
}

void setLostDisplayAction(void (*action)()) { lostDisplayAction = action; }

void closeConsole() {
    textScreen.ready = 0;
    std::memset(textScreen.cells, 0, sizeof textScreen.cells);
}
