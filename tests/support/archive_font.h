// SPDX-License-Identifier: GPL-2.0-or-later
// The font as the tracker reads it: the chargen.bin entry of the built-in archive.
#pragma once

#include <cstdint>
#include <vector>

// kFontBytes bytes, or empty when the entry is missing or short. Opens the built-in archive.
std::vector<uint8_t> archiveFont();
