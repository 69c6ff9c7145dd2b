// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/scope_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "console/sdl_handles.h"
#include "console/video.h"

namespace {

// The state behind every function here; a null window means closed. The picture holds palette
// entries, and presentDue forces a presentation even when they have not changed. The handles are
// declared so that destruction, which runs backwards, releases the texture before its renderer and
// the renderer before its window.
struct ScopeWindow {
    WindowHandle window;
    RendererHandle renderer;
    TextureHandle texture;
    std::vector<uint8_t> picture;
    std::vector<uint8_t> shown;   // the picture last presented
    bool presentDue = true;
    bool closeRequested = false;
    uint64_t framesShown = 0;
};

ScopeWindow scope;

// Right of the main window when the desktop has room there, else left of it; without room
// on either side in the desktop's bottom right corner, so that it covers as little of the
// main window (which starts centred) as it can.
void besideMainWindow(int width, int height, int* x, int* y) {
    *x = *y = SDL_WINDOWPOS_UNDEFINED;
    SDL_Window* main = videoWindow();
    SDL_Rect usable;
    // With no main window or no usable bounds, the position stays undefined and SDL picks one.
    if (!main || SDL_GetDisplayUsableBounds(0, &usable) != 0) return;
    int mainX = 0, mainY = 0, mainWidth = 0, mainHeight = 0;
    SDL_GetWindowPosition(main, &mainX, &mainY);
    SDL_GetWindowSize(main, &mainWidth, &mainHeight);
    // The inner max keeps clamp's upper bound from falling below the lower one when the window is
    // taller than the desktop. On a desktop 1080 high starting at 0, a main window at y = 700
    // gives top = 1080 - 448 = 632.
    const int top = std::clamp(mainY, usable.y, std::max(usable.y, usable.y + usable.h - height));
    // On a desktop 1920 wide, a main window at x = 200 and 1000 wide leaves no room on the right
    // (1200 + 816 = 2016) or on the left (200 - 816 < 0), so the corner case gives x = 1920 - 816
    // = 1104.
    if (mainX + mainWidth + width <= usable.x + usable.w) {
        *x = mainX + mainWidth;
        *y = top;
    } else if (mainX - width >= usable.x) {
        *x = mainX - width;
        *y = top;
    } else {
        *x = std::max(usable.x, usable.x + usable.w - width);
        *y = std::max(usable.y, usable.y + usable.h - height);
    }
}

}  // namespace

int openScopeWindow() {
    if (scope.window) return 1;
    int x = 0, y = 0;
    besideMainWindow(kScopePictureWidth, kScopePictureHeight, &x, &y);
    scope.window.reset(SDL_CreateWindow(kScopeWindowCaption, x, y, kScopePictureWidth, kScopePictureHeight,
                                        SDL_WINDOW_RESIZABLE));
    if (!scope.window) return 0;
    scope.renderer.reset(createWindowRenderer(scope.window.get()));
    if (scope.renderer)
        scope.texture.reset(SDL_CreateTexture(scope.renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, kScopePictureWidth,
                                              kScopePictureHeight));
    // One test covers both failures, since without a renderer the texture was never made.
    // closeScopeWindow then releases whatever was created, so the next call starts afresh.
    if (!scope.texture) {
        closeScopeWindow();
        return 0;
    }
    // Without blending, the colour table's alpha bits have no effect on the copy.
    SDL_SetTextureBlendMode(scope.texture.get(), SDL_BLENDMODE_NONE);
    scope.picture.assign(size_t(kScopePictureWidth) * kScopePictureHeight, 0);
    scope.shown.clear();
    scope.presentDue = true;
    scope.closeRequested = false;
    return 1;
}

// Releases in order of dependence: texture, renderer, window. framesShown is kept, as it counts
// across openings.
void closeScopeWindow() {
    scope.texture.reset();
    scope.renderer.reset();
    scope.window.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not do. Pointers
    // obtained from scopePicture are invalid from here on.
    std::vector<uint8_t>().swap(scope.picture);
    std::vector<uint8_t>().swap(scope.shown);
    scope.closeRequested = false;
}

bool scopeWindowOpen() { return scope.window != nullptr; }

Picture scopePicture() {
    if (!scope.window) return {};
    return {scope.picture.data(), kScopePictureWidth, kScopePictureHeight};
}

bool presentScopeWindow() {
    if (!scope.texture) return false;
    // After an opening, shown is empty and presentDue is set, so the first call gets past this
    // test even with a blank picture.
    if (!scope.presentDue && scope.shown == scope.picture) return false;
    void* pixels = nullptr;
    int pitch = 0;
    // A failure here or below returns with shown and presentDue untouched, so the next call tries
    // again.
    if (SDL_LockTexture(scope.texture.get(), nullptr, &pixels, &pitch) != 0) return false;
    const uint32_t* colours = pixelColours();
    for (int row = 0; row < kScopePictureHeight; ++row) {
        // pitch is in bytes and may exceed the width times four, so each row's address is worked
        // out in bytes before the cast.
        uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + size_t(row) * pitch);
        const uint8_t* in = &scope.picture[size_t(row) * kScopePictureWidth];
        for (int x = 0; x < kScopePictureWidth; ++x) out[x] = colours[in[x]];
    }
    SDL_UnlockTexture(scope.texture.get());
    SDL_Renderer* renderer = scope.renderer.get();
    int outputWidth = 0, outputHeight = 0;
    if (SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight) != 0) return false;
    // The largest whole scale that fits both ways: an output of 1700 x 900 gives min(2, 2) = 2, so
    // 1632 x 896 pixels at (34, 2). An output smaller than the picture would give 0, so it is
    // raised to 1; the offsets can then be negative and the picture is cropped evenly around its
    // centre.
    const int scale = std::max(1, std::min(outputWidth / kScopePictureWidth, outputHeight / kScopePictureHeight));
    const SDL_Rect target = {(outputWidth - kScopePictureWidth * scale) / 2,
                             (outputHeight - kScopePictureHeight * scale) / 2, kScopePictureWidth * scale,
                             kScopePictureHeight * scale};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Clearing first paints the margins the scaled picture does not cover.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, scope.texture.get(), nullptr, &target);
    SDL_RenderPresent(renderer);
    scope.shown = scope.picture;
    scope.presentDue = false;
    ++scope.framesShown;
    return true;
}

// Reading the request also clears it, so one click is reported once.
bool takeScopeCloseRequest() {
    const bool requested = scope.closeRequested;
    scope.closeRequested = false;
    return requested;
}

// Any event of this window returns true, including kinds that need no action. A close click only
// sets a flag here; the window stays open until closeScopeWindow is called.
bool handleScopeWindowEvent(const SDL_WindowEvent& event) {
    if (!scope.window || event.windowID != SDL_GetWindowID(scope.window.get())) return false;
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: scope.closeRequested = true; break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: scope.presentDue = true; break;
        default: break;
    }
    return true;
}

uint32_t scopeWindowId() { return scope.window ? SDL_GetWindowID(scope.window.get()) : 0; }

uint64_t scopeFramesShown() { return scope.framesShown; }
