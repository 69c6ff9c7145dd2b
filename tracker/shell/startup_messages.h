// SPDX-License-Identifier: GPL-2.0-or-later
// The screens start-up can end on: the usage screen of /? and the sound failure message.
// Each is drawn into the text screen, flushed, and waits for any key.
#pragma once

#include <cstdio>

// The option lines of the usage screen from "Options:" on, as plain text lines for --help,
// with the raw dump's real file name and the /H line's closing parenthesis.
void writeUsageOptions(FILE* out);

void drawUsageScreen();
void showUsageScreen();

void drawSoundFailure();
void showSoundFailure();
