// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/byte_stream.h"

#include <cstring>

int ByteReader::readByte(uint8_t& out) {
    if (position >= size) return 0;
    out = data[position++];
    return 1;
}

size_t ByteReader::readBytes(void* out, size_t count) {
    // Comparing with remaining() instead of adding `count` to `position` keeps a huge count from
    // overflowing.
    size_t n = count < remaining() ? count : remaining();
    // An empty read skips memcpy, whose pointers must be valid even for zero bytes.
    if (n) std::memcpy(out, data + position, n);
    position += n;
    return n;
}

size_t ByteReader::skip(size_t count) {
    size_t n = count < remaining() ? count : remaining();
    position += n;
    return n;
}

void ByteWriter::write16(uint16_t value) {
    // 0x1234 goes out as 0x34, then 0x12.
    writeByte(static_cast<uint8_t>(value & 0xFF));
    writeByte(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::writeBytes(const void* data, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}
