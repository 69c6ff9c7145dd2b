// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/rgb_image.h"

#include <fstream>
#include <sstream>

// Parses a binary PPM into an Image whose byte count matches its dimensions, and prints colour
// channels as decimal numbers, not as characters.
std::string describe(Rgb colour) {
    std::ostringstream out;
    out << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
    return out.str();
}

int readPpm(const std::filesystem::path& path, Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image->width >> image->height >> maxValue;
    if (!in || magic != "P6" || maxValue != 255 || image->width <= 0 || image->height <= 0) return 0;
    // Exactly one whitespace byte ends the header; skipping more could swallow pixel bytes that
    // happen to look like whitespace.
    in.get();
    image->rgb.resize(static_cast<size_t>(image->width) * image->height * 3);
    in.read(reinterpret_cast<char*>(image->rgb.data()), static_cast<std::streamsize>(image->rgb.size()));
    return static_cast<size_t>(in.gcount()) == image->rgb.size() ? 1 : 0;
}
