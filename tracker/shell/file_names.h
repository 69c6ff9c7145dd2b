// SPDX-License-Identifier: GPL-2.0-or-later
// The names and filters that loading and saving start from. The file selector edits them in
// place, so each kind keeps the last name and filter used.
#pragma once

constexpr int kFileNameBytes = 60;   // at most 59 characters and the terminator

inline char songFileName[kFileNameBytes];
inline char instrumentFileName[kFileNameBytes];
inline char songFileFilter[kFileNameBytes];
inline char instrumentFileFilter[kFileNameBytes];

// Both names empty, the filters "*.sng" and "*.ins".
void setFileDefaults();
