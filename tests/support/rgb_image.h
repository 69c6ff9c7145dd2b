// SPDX-License-Identifier: GPL-2.0-or-later
// A picture as 8-bit RGB triples, read from the binary PPM that /usr/bin/convert writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// "r,g,b", for failure messages.
std::string describe(Rgb colour);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // width x height triples, row by row
    Rgb pixel(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// 1 when the file is a whole P6 picture with 255 as its largest value, else 0.
int readPpm(const std::filesystem::path& path, Image* image);
