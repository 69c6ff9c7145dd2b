// SPDX-License-Identifier: GPL-2.0-or-later
#include "monitor_log.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace {

// Lives to the end of the process: writes may come from a player thread while the program
// ends.
struct LogFile {
    std::mutex mutex;
    std::string path;   // empty until a file is chosen
    bool on = false;
};

LogFile& logFile() {
    static LogFile* file = new LogFile;
    return *file;
}

}  // namespace

std::string logLine(uint8_t chip, uint8_t reg, uint8_t value) {
    char line[16];
    std::snprintf(line, sizeof line, "%X %02X %02X\r\n", chip, reg, value);
    return line;
}

int chooseLogFile(const char* path) {
    if (!path || !*path) return 0;
    LogFile& log = logFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    std::fclose(file);
    // Kept absolute: the host may change its working folder later, and the log stays put.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    log.path = error ? std::string(path) : absolute.string();
    log.on = true;
    return 1;
}

bool logFileChosen() {
    LogFile& log = logFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    return !log.path.empty();
}

bool loggingOn() {
    LogFile& log = logFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.on;
}

void setLogging(bool on) {
    LogFile& log = logFile();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.on = on && !log.path.empty();
}

void logWrite(uint8_t chip, uint8_t reg, uint8_t value) {
    LogFile& log = logFile();
    const std::string line = logLine(chip, reg, value);
    // Under the lock from open to close, so lines from two threads never mix and keep the
    // order of the calls.
    std::lock_guard<std::mutex> lock(log.mutex);
    if (!log.on) return;
    std::FILE* file = std::fopen(log.path.c_str(), "ab");
    if (!file) return;
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}
