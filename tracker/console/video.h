// SPDX-License-Identifier: GPL-2.0-or-later
// The window: an 8-bit palettized picture, converted through the 256-entry colour table into
// a streaming texture and presented scaled by a whole number, centred on black.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Window;

constexpr int kPictureWidth = 816;
constexpr int kPictureHeight = 448;
constexpr int kPaletteEntries = 256;
constexpr int kPaletteBytes = kPaletteEntries * 3;
constexpr int kPaletteFullBrightness = 64;

struct PaletteColour {
    uint8_t red, green, blue;   // 8-bit values handed to the window
};

struct PictureRect {
    int x, y, width, height;
};

// Opens (or, when already open, reopens) the window with a picture of width (rounded down to
// a multiple of 16) x height; windowed or desktop fullscreen after the fullscreen flag.
// 1 or 0; platformStatus -6 for a bad size, -4 without memory for the picture.
int openVideo(int width, int height, int flags);
void presentFrame();
// presentFrame in two halves, for a caller that writes the converted picture itself: the
// texture's pixels (pitchInPixels apart per row), or null when there is nothing to present;
// then showFrame puts them on screen. Every successful lockFrame is followed by showFrame.
uint32_t* lockFrame(int* pitchInPixels);
// The same for a part of the picture: the returned pointer is its top left pixel, and every
// pixel of the part must be written before showFrame (the rest of the texture is kept).
uint32_t* lockFramePart(int x, int y, int width, int height, int* pitchInPixels);
// Puts a part of the texture on screen where the window still shows the rest, else the
// whole of it.
void showFramePart(int x, int y, int width, int height);
void showFrame();
// Loads 768 bytes of 6-bit RGB from the named entry, then applyPalette(64, 0, 0, 0). 1 or 0.
int loadPalette(const char* name);
// Recomputes the colour table from the loaded palette and hands it to the window.
void applyPalette(int brightness, int redOffset, int greenOffset, int blueOffset);
// Flips the fullscreen flag and reopens the window with the parameters of the last opening.
void toggleFullscreen();
// Sets the flag back to windowed; the next openVideo applies it.
void clearFullscreenFlag();
// Destroys the window and frees the picture; the next opening is windowed.
void closeVideo();

// Where a picture of the current size lands in an output of outputWidth x outputHeight:
// the largest whole scale that fits (at least 1), centred.
PictureRect pictureRect(int outputWidth, int outputHeight);
// The first window scale: the largest whole scale at which the picture fits the area.
int initialScale(int areaWidth, int areaHeight);

// The window caption with a leading "*" while unsaved is set, without it otherwise; kept
// across reopenings.
void setUnsavedMark(bool unsaved);

// The renderer every window of the tracker draws with: SDL's software renderer unless the
// environment names another (SDL_RENDER_DRIVER); null when SDL gives none.
SDL_Renderer* createWindowRenderer(SDL_Window* window);

// Read-only views for the console and for tests.
uint8_t* videoPicture();          // width x height bytes, rows of width bytes; null if closed
int videoWidth();
int videoHeight();
int videoFullscreen();            // the fullscreen flag, 0 or 1
const uint8_t* loadedPalette();   // the 768 palette bytes as loaded, 6-bit
const PaletteColour* colourTable();
const uint32_t* pixelColours();   // the colour table as the 32-bit pixels the window gets
SDL_Window* videoWindow();       // null before the first opening
unsigned videoGeneration();      // changes with every opening and closing
uint64_t framesShown();          // frames put on screen so far
void videoOutputSize(int* width, int* height);   // the window's pixels; 0 x 0 without one
