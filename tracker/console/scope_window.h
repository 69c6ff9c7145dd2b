// SPDX-License-Identifier: GPL-2.0-or-later
// The second window, beside the main one: an 8-bit picture of its own, converted through
// the main window's colour table and presented scaled by a whole number, centred on black,
// in a resizable window. Its keys reach the keyboard layer as the main window's do; its
// close button only closes it (see takeScopeCloseRequest).
#pragma once

#include <cstdint>

#include "console/picture.h"

union SDL_Event;
struct SDL_WindowEvent;

inline constexpr int kScopePictureWidth = 816;
inline constexpr int kScopePictureHeight = 448;
inline constexpr const char* kScopeWindowCaption = "Tessera Stereo scopes";

// 1 when the window is open (also when it already was); 0 when SDL gives no window.
int openScopeWindow();
void closeScopeWindow();
bool scopeWindowOpen();
// The picture to draw into; empty while closed.
Picture scopePicture();
// Puts the picture on screen when it changed since the last time or the window asked for
// it (shown again, resized); nothing while closed. Returns whether it presented.
bool presentScopeWindow();
// Whether the window's close button was pressed since the last call.
bool takeScopeCloseRequest();
// For the keyboard layer's event loop: true when the event belongs to the scope window
// (and was handled), false for any other window's.
bool handleScopeWindowEvent(const SDL_WindowEvent& event);
// SDL's id of the window, 0 while closed.
uint32_t scopeWindowId();
// Frames the window has put on screen since the program started.
uint64_t scopeFramesShown();
