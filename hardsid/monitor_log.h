// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's log file: one text line per register write, appended in call order and never
// held open between writes, so every write is on disk at once. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

// Names the environment variable that chooses a log file before the window exists.
inline constexpr const char* kLogFileVariable = "HARDSID_MONITOR_LOG";

// "chip register value" and CR LF: the chip in upper-case hex without leading zeros, the
// register and the value as two upper-case hex digits ("0 18 0F\r\n").
std::string logLine(uint8_t chip, uint8_t reg, uint8_t value);

// Remembers the file, creates it empty (an existing file is emptied) and switches logging
// on. 1, or 0 when it cannot be created: nothing changes then.
int chooseLogFile(const char* path);
// Whether a file has been chosen; logging on or off once it has. Off before any file.
bool logFileChosen();
bool loggingOn();
void setLogging(bool on);

// Appends the write's line when logging is on. A file that cannot be opened loses that one
// line; the next write tries again (a deleted file is created anew).
void logWrite(uint8_t chip, uint8_t reg, uint8_t value);
