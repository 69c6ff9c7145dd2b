// SPDX-License-Identifier: GPL-2.0-or-later
// The last result code of the archive, video and sound device layers. Each layer writes it
// when an operation of its own succeeds or fails; callers read it after a failure.
#pragma once

constexpr int kStatusOk = 1;
constexpr int kStatusCannotOpen = -1;
constexpr int kStatusShortRead = -2;
constexpr int kStatusBadHeader = -3;
constexpr int kStatusOutOfMemory = -4;
constexpr int kStatusBadParameters = -6;

inline int platformStatus = kStatusOk;
