// SPDX-License-Identifier: GPL-2.0-or-later
// The one modal file dialog: loading and saving songs and instruments, and saving packed music.
#pragma once

// Edits name and filter (each at most 59 characters and the terminator) in place; 1 when a
// name was chosen, 0 when cancelled by Escape or a close request. focus: 0 the list, 1 the
// filter field, 2 the name field. Redraws the main screen before it returns.
int fileSelector(char* name, char* filter, const char* title, int focus);
