// SPDX-License-Identifier: GPL-2.0-or-later
// Byte helpers of the file formats. Files are read whole into memory and parsed through the
// bounds-checked ByteReader, and written into a ByteWriter before they go to disk in one piece,
// so no parse ever reads past its data and no write is half done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t position = 0;

    ByteReader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}

    size_t remaining() const { return size - position; }
    // Reads one byte; 0 at the end of the data, with `out` untouched.
    int readByte(uint8_t& out);
    // Copies up to `count` bytes into `out`; returns how many were there.
    size_t readBytes(void* out, size_t count);
    // Steps over up to `count` bytes; returns how many were there.
    size_t skip(size_t count);
};

struct ByteWriter {
    std::vector<uint8_t> bytes;

    void writeByte(uint8_t value) { bytes.push_back(value); }
    void write16(uint16_t value);   // low byte first
    void writeBytes(const void* data, size_t count);
};
