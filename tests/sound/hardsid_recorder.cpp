// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for a HardSID card's driver library, for tests only: it exports the four
// functions the tracker binds and writes one line per call to the file named by
// HARDSID_RECORDER_FILE ("load" when it is loaded, "init", "write D R V", "read D R",
// "mute M", numbers in decimal). Built once without WriteToHardSID, for the failure path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#define RECORDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex recordMutex;

// Appended and closed call by call, so the file is complete whenever the tracker ends.
void record(const char* format, int a = 0, int b = 0, int c = 0) {
    const char* path = std::getenv("HARDSID_RECORDER_FILE");
    if (!path) return;
    std::lock_guard<std::mutex> lock(recordMutex);
    std::FILE* file = std::fopen(path, "a");
    if (!file) return;
    std::fprintf(file, format, a, b, c);
    std::fputc('\n', file);
    std::fclose(file);
}

__attribute__((constructor)) void loaded() { record("load"); }

}  // namespace

RECORDER_EXPORT void InitHardSID_Mapper() { record("init"); }

#ifndef RECORDER_WITHOUT_WRITE
RECORDER_EXPORT void WriteToHardSID(uint8_t device, uint8_t reg, uint8_t value) {
    record("write %d %d %d", device, reg, value);
}
#endif

RECORDER_EXPORT uint8_t ReadFromHardSID(uint8_t device, uint8_t reg) {
    record("read %d %d", device, reg);
    return 0;
}

RECORDER_EXPORT void MuteHardSID_Line(int32_t mute) { record("mute %d", mute); }
