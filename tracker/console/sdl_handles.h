// SPDX-License-Identifier: GPL-2.0-or-later
// Owning handles for the SDL objects a window is drawn with.
#pragma once

#include <SDL.h>

#include <memory>

struct WindowDestroyer {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDestroyer {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDestroyer {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

using WindowHandle = std::unique_ptr<SDL_Window, WindowDestroyer>;
using RendererHandle = std::unique_ptr<SDL_Renderer, RendererDestroyer>;
using TextureHandle = std::unique_ptr<SDL_Texture, TextureDestroyer>;
