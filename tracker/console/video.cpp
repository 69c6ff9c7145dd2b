// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/video.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <SDL.h>

#include "console/console.h"
#include "console/datafile.h"
#include "console/sdl_handles.h"

namespace {

// Keeps the window, its renderer and texture, a picture of one palette index per pixel, and the
// colour table that turns indexes into ARGB. openVideo must succeed before anything can be shown.
// From then on a frame is locked with lockFrame or lockFramePart, filled with 32-bit pixels, and
// handed to the matching show function, which unlocks, scales and presents it; presentFrame does
// all this from the picture. Palette changes only rewrite the colour table and reach the window
// with the next frame. All functions share the one Video object below.
constexpr int kWidthStep = 16;
constexpr int kComponentMax = 63;
constexpr uint32_t kOpaque = 0xFF000000u;

struct Video {
    WindowHandle window;
    RendererHandle renderer;
    TextureHandle texture;
    int textureWidth = 0;
    int textureHeight = 0;

    // width * height palette indexes, row by row without padding; null while width and height are
    // 0.
    std::unique_ptr<uint8_t[]> picture;
    int width = 0;
    int height = 0;

    // The last opening, for reopening on a fullscreen toggle.
    int openedWidth = kPictureWidth;
    int openedHeight = kPictureHeight;
    int openedFlags = 0;
    uint8_t fullscreen = 0;

    // Counts openings and closings: a flush must present again after either.
    unsigned generation = 0;
    // Grows only when a frame was really presented, so a caller can compare it before and after to
    // learn whether showing worked.
    uint64_t framesShown = 0;
    // The output size at the last whole presentation; a part may be presented on top of it.
    int wholeShownWidth = 0;
    int wholeShownHeight = 0;

    // Red, green and blue per entry on a 0..63 scale, as loaded. The two tables below are derived
    // from it and applyPalette never writes back to it.
    uint8_t palette[kPaletteBytes] = {};
    PaletteColour colours[kPaletteEntries] = {};
    uint32_t argb[kPaletteEntries] = {};
};

Video video;

// The caption's leading "*" for unsaved changes; it outlives the window, which a switch to
// or from fullscreen opens anew.
bool unsavedMark = false;

std::string caption() { return (unsavedMark ? "*" : "") + std::string(kWindowCaption); }

// Rounds towards minus infinity where plain division rounds towards zero: -1 / 100 gives -1 here,
// not 0. Expects a positive divisor.
long floorDivide(long value, long divisor) {
    long quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// 6-bit intensity to 8 bits: 63 -> 255, 42 -> 170, 21 -> 85.
uint8_t widenComponent(int c) { return uint8_t(c * 4 + (c & 3)); }

// Hands the colour table to the window: the ARGB values the picture is converted through.
void sendColours() {
    for (int i = 0; i < kPaletteEntries; ++i) {
        const PaletteColour& c = video.colours[i];
        // Red 170, green 85, blue 0 becomes 0xFFAA5500.
        video.argb[i] = kOpaque | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    }
}

// The largest whole scale at which width x height fits the area; at least 1.
int wholeScale(int width, int height, int areaWidth, int areaHeight) {
    // For 816 x 448 in 1920 x 1080, scale 2 needs 1632 x 896 and fits, while scale 3 needs 2448
    // columns and does not, so the result is 2. An area smaller than the picture still gives 1.
    int scale = 1;
    while (long(width) * (scale + 1) <= areaWidth && long(height) * (scale + 1) <= areaHeight) ++scale;
    return scale;
}

// Where a window of this size is centred in the area, never before its top left corner.
int centredIn(int areaStart, int areaLength, int length) {
    return areaLength > length ? areaStart + (areaLength - length) / 2 : areaStart;
}

int createWindow(int width, int height) {
    SDL_Rect usable;
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    int scale = 1;
    // Centred in the usable area rather than on the whole display, so that a window sized
    // to that area is not pushed under a panel.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = wholeScale(width, height, usable.w, usable.h);
        x = centredIn(usable.x, usable.w, width * scale);
        y = centredIn(usable.y, usable.h, height * scale);
    }
    uint32_t windowFlags = SDL_WINDOW_RESIZABLE | (video.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    video.window.reset(SDL_CreateWindow(caption().c_str(), x, y, width * scale, height * scale, windowFlags));
    if (!video.window) return 0;
    // Whole-number scaling with square, sharp pixels: no filtering between them.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    video.renderer.reset(createWindowRenderer(video.window.get()));
    if (!video.renderer) {
        video.window.reset();
        return 0;
    }
    return 1;
}

// ARGB8888, or on SDL's software renderer over an XRGB window surface the XRGB format: the
// same bytes (the alpha byte is ignored), and SDL then copies rows instead of converting
// every pixel.
uint32_t textureFormat() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(video.renderer.get(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
        SDL_GetWindowPixelFormat(video.window.get()) == SDL_PIXELFORMAT_RGB888)
        return SDL_PIXELFORMAT_RGB888;
    return SDL_PIXELFORMAT_ARGB8888;
}

// Reuses the texture while the size is unchanged, as on a fullscreen toggle. Streaming access is
// what allows lockFramePart to lock it.
int prepareTexture(int width, int height) {
    if (video.texture && video.textureWidth == width && video.textureHeight == height) return 1;
    video.texture.reset(SDL_CreateTexture(video.renderer.get(), textureFormat(), SDL_TEXTUREACCESS_STREAMING,
                                          width, height));
    if (!video.texture) return 0;
    // The picture is opaque: copied, never blended.
    SDL_SetTextureBlendMode(video.texture.get(), SDL_BLENDMODE_NONE);
    video.textureWidth = width;
    video.textureHeight = height;
    return 1;
}

}  // namespace

// SDL's software renderer unless the environment names one (SDL_RENDER_DRIVER): the text
// screen is small and changes in parts, and the software renderer copies only those into the
// window, where SDL's first choice, OpenGL, draws the whole window each time; without a GPU
// (Xvfb, many virtual machines) that is a software OpenGL and costs several times as much.
// Its surface is asked for without a texture behind it (unless the environment says
// otherwise), or SDL would put it through OpenGL after all. Where the video system has no
// surface of its own (Wayland), SDL's own choice is taken.
SDL_Renderer* createWindowRenderer(SDL_Window* window) {
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (named == nullptr || *named == '\0') {
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) != 0 || std::strcmp(info.name, "software") != 0) continue;
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
            if (SDL_Renderer* renderer = SDL_CreateRenderer(window, i, 0)) return renderer;
            break;
        }
    }
    return SDL_CreateRenderer(window, -1, 0);
}

int initialScale(int areaWidth, int areaHeight) {
    return wholeScale(kPictureWidth, kPictureHeight, areaWidth, areaHeight);
}

// Centres the picture at its largest whole scale: 816 x 448 in 1920 x 1080 gives {144, 92, 1632,
// 896}. In an output smaller than the picture, x or y turns negative and both sides are cut alike.
// Before a picture exists the default size is used.
PictureRect pictureRect(int outputWidth, int outputHeight) {
    int width = video.width > 0 ? video.width : kPictureWidth;
    int height = video.height > 0 ? video.height : kPictureHeight;
    int scale = wholeScale(width, height, outputWidth, outputHeight);
    return {(outputWidth - width * scale) / 2, (outputHeight - height * scale) / 2, width * scale,
            height * scale};
}

// Opens the window, or reopens with the one already there; a kept window changes its fullscreen
// state but is not resized here. Returns 1 on success, else 0. The picture is replaced in either
// case, so pointers from videoPicture must be fetched again afterwards.
int openVideo(int width, int height, int flags) {
    // Rounded down to a multiple of 16: 820 becomes 816, and anything below 16 becomes 0 and is
    // refused.
    width -= width % kWidthStep;
    if (width < kWidthStep || height <= 0) {
        platformStatus = kStatusBadParameters;
        return 0;
    }
    video.openedWidth = width;
    video.openedHeight = height;
    video.openedFlags = flags;
    // Counted before the steps that can fail, so even an unfinished opening makes the next flush
    // render everything.
    ++video.generation;

    if (video.window) {
        if (SDL_SetWindowFullscreen(video.window.get(), video.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
            return 0;
    } else if (!createWindow(width, height)) {
        return 0;
    }

    // No real output is 0 x 0, so the next frame is drawn whole, borders included.
    video.wholeShownWidth = video.wholeShownHeight = 0;
    // The picture is allocated anew; the next flush repaints it.
    video.picture.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]());
    if (!video.picture) {
        video.width = video.height = 0;
        platformStatus = kStatusOutOfMemory;
        return 0;
    }
    video.width = width;
    video.height = height;
    // The first entry is forced to black and the last to white until applyPalette next rewrites
    // the table; sendColours below carries them into the ARGB values.
    video.colours[0] = {0, 0, 0};
    video.colours[kPaletteEntries - 1] = {255, 255, 255};

    if (!prepareTexture(width, height)) return 0;
    sendColours();
    SDL_ShowCursor(video.fullscreen ? SDL_DISABLE : SDL_ENABLE);
    return 1;
}

uint32_t* lockFrame(int* pitchInPixels) { return lockFramePart(0, 0, video.width, video.height, pitchInPixels); }

// Returns the part's top left pixel, or null when nothing is open or SDL refuses the lock; then
// the show function must not be called. Locked memory is for writing only and need not hold the
// former pixels, so the caller has to fill the whole part.
uint32_t* lockFramePart(int x, int y, int width, int height, int* pitchInPixels) {
    if (!video.texture || !video.picture) return nullptr;
    void* pixels = nullptr;
    int pitch = 0;
    const SDL_Rect part = {x, y, width, height};
    if (SDL_LockTexture(video.texture.get(), &part, &pixels, &pitch) != 0) return nullptr;
    *pitchInPixels = pitch / int(sizeof(uint32_t));
    return static_cast<uint32_t*>(pixels);
}

void showFrame() { showFramePart(0, 0, video.width, video.height); }

// Takes the same rectangle that was locked, in picture pixels. The texture is unlocked first,
// since the copy below needs the new pixels in it.
void showFramePart(int x, int y, int width, int height) {
    SDL_UnlockTexture(video.texture.get());
    SDL_Renderer* renderer = video.renderer.get();
    int outputWidth = 0;
    int outputHeight = 0;
    // Returns without counting a frame, which tells flushScreen not to record its cells as shown.
    if (SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight) != 0) return;
    PictureRect place = pictureRect(outputWidth, outputHeight);
    const int scale = video.width > 0 ? place.width / video.width : 1;
    // SDL's software renderer draws straight into the window's surface, which keeps what it
    // showed; other renderers' back buffers are undefined after a present.
    SDL_RendererInfo info;
    const bool keepsFrame = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    const bool whole = x == 0 && y == 0 && width == video.width && height == video.height;
    // A part alone is enough only if the window still holds the last whole frame at this output
    // size. Otherwise the whole texture is copied, which still has the earlier parts.
    if (whole || !keepsFrame || video.wholeShownWidth != outputWidth || video.wholeShownHeight != outputHeight) {
        // Black only around the picture: clearing what the picture covers anyway costs a
        // frame's worth of writes.
        const SDL_Rect borders[4] = {
            {0, 0, outputWidth, place.y},
            {0, place.y + place.height, outputWidth, outputHeight - place.y - place.height},
            {0, place.y, place.x, place.height},
            {place.x + place.width, place.y, outputWidth - place.x - place.width, place.height},
        };
        // With the picture at {144, 92, 1632, 896} in 1920 x 1080, the bars are 92 high above and
        // below and 144 wide at the sides. Bars of no or negative size are skipped.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        for (const SDL_Rect& border : borders)
            if (border.w > 0 && border.h > 0) SDL_RenderFillRect(renderer, &border);
        SDL_Rect target = {place.x, place.y, place.width, place.height};
        SDL_RenderCopy(renderer, video.texture.get(), nullptr, &target);
        video.wholeShownWidth = outputWidth;
        video.wholeShownHeight = outputHeight;
    } else {
        // At scale 2 and place (144, 92), a part at (80, 32) of 8 x 16 lands at (304, 156) as 16 x
        // 32.
        SDL_Rect source = {x, y, width, height};
        SDL_Rect target = {place.x + x * scale, place.y + y * scale, width * scale, height * scale};
        SDL_RenderCopy(renderer, video.texture.get(), &source, &target);
    }
    SDL_RenderPresent(renderer);
    ++video.framesShown;
}

void presentFrame() {
    int pitch = 0;
    uint32_t* pixels = lockFrame(&pitch);
    if (!pixels) return;
    const uint8_t* source = video.picture.get();
    const uint32_t* argb = video.argb;
    for (int y = 0; y < video.height; ++y) {
        // Rows of the texture are pitch pixels apart, which may exceed the width, while picture
        // rows follow each other directly.
        uint32_t* target = pixels + size_t(y) * pitch;
        const uint8_t* row = source + size_t(y) * video.width;
        for (int x = 0; x < video.width; ++x) target[x] = argb[row[x]];
    }
    showFrame();
}

int loadPalette(const char* name) {
    int handle = openEntry(name);
    if (handle < 0) {
        platformStatus = kStatusCannotOpen;
        return 0;
    }
    // Read into a local buffer, so a short entry leaves the current palette and colours as they
    // were.
    uint8_t bytes[kPaletteBytes];
    int got = readEntry(handle, bytes, kPaletteBytes);
    closeEntry(handle);
    if (got != kPaletteBytes) {
        platformStatus = kStatusShortRead;
        return 0;
    }
    std::memcpy(video.palette, bytes, kPaletteBytes);
    applyPalette(kPaletteFullBrightness, 0, 0, 0);
    platformStatus = kStatusOk;
    return 1;
}

// Computes each colour from the loaded palette, not from the present colours, so the steps of a
// fade don't add up rounding errors. At half brightness 42 becomes 21; an offset of 10 makes it
// 31, widened to 127. Negative offsets count as 0.
void applyPalette(int brightness, int redOffset, int greenOffset, int blueOffset) {
    const int offsets[3] = {redOffset > 0 ? redOffset : 0, greenOffset > 0 ? greenOffset : 0,
                            blueOffset > 0 ? blueOffset : 0};
    for (int i = 0; i < kPaletteEntries; ++i) {
        uint8_t widened[3];
        for (int k = 0; k < 3; ++k) {
            long c = offsets[k] + floorDivide(long(brightness) * video.palette[i * 3 + k], kPaletteFullBrightness);
            // Limited to 63 before widening, as a larger value would overflow the byte: 70 * 4 is
            // already 280.
            if (c > kComponentMax) c = kComponentMax;
            if (c < 0) c = 0;
            widened[k] = widenComponent(int(c));
        }
        video.colours[i] = {widened[0], widened[1], widened[2]};
    }
    sendColours();
}

// Changes only the flag; the window follows at the next openVideo.
void clearFullscreenFlag() { video.fullscreen = 0; }

void toggleFullscreen() {
    video.fullscreen = video.fullscreen ? 0 : 1;
    // Reopening clears the picture, so its contents have to be drawn again after a toggle.
    openVideo(video.openedWidth, video.openedHeight, video.openedFlags);
}

// Releases in the order texture, renderer, window, as each depends on the next. The palette and
// colour tables survive, and so does the last opened size.
void closeVideo() {
    video.texture.reset();
    video.renderer.reset();
    video.window.reset();
    video.textureWidth = video.textureHeight = 0;
    video.picture.reset();
    video.width = video.height = 0;
    video.fullscreen = 0;
    ++video.generation;
}

unsigned videoGeneration() { return video.generation; }
void videoOutputSize(int* width, int* height) {
    *width = *height = 0;
    if (video.renderer && SDL_GetRendererOutputSize(video.renderer.get(), width, height) != 0) *width = *height = 0;
}
uint64_t framesShown() { return video.framesShown; }
uint8_t* videoPicture() { return video.picture.get(); }
int videoWidth() { return video.width; }
int videoHeight() { return video.height; }
int videoFullscreen() { return video.fullscreen; }

void setUnsavedMark(bool unsaved) {
    if (unsaved == unsavedMark) return;
    unsavedMark = unsaved;
    if (video.window) SDL_SetWindowTitle(video.window.get(), caption().c_str());
}
const uint8_t* loadedPalette() { return video.palette; }
const PaletteColour* colourTable() { return video.colours; }
const uint32_t* pixelColours() { return video.argb; }
SDL_Window* videoWindow() { return video.window.get(); }
