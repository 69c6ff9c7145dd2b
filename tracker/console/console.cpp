// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console.h"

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
    loadPalette(kPaletteEntry);
    applyPalette(kPaletteFullBrightness, 0, 0, 0);

    textScreen.ready = 1;
    clearScreen();
    return 1;
}

void closeConsole() {
    textScreen.ready = 0;
    std::memset(textScreen.cells, 0, sizeof textScreen.cells);
}
