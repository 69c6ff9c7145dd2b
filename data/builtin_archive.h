// SPDX-License-Identifier: GPL-2.0-or-later
// The "DAT!" resource archive packed from data/ at build time and compiled into the program.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t builtinArchive[];
extern const size_t builtinArchiveSize;
