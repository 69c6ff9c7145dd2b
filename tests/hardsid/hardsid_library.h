// SPDX-License-Identifier: GPL-2.0-or-later
// build/libhardsid.so loaded with dlopen and its six functions looked up by name, with the
// types of the driver interface.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

struct HardsidLibrary {
    void* handle = nullptr;
    void (*setDebug)(int32_t) = nullptr;
    uint8_t (*read)(uint8_t, uint8_t) = nullptr;
    void (*write)(uint8_t, uint8_t, uint8_t) = nullptr;
    void (*muteLine)(int32_t) = nullptr;
    int32_t (*count)() = nullptr;
    void (*initMapper)() = nullptr;

    template <class Function>
    void lookUp(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(handle, name));
    }

    // 1 when the library loaded and all six functions are there.
    int open(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return 0;
        lookUp(setDebug, "SetDebug");
        lookUp(read, "ReadFromHardSID");
        lookUp(write, "WriteToHardSID");
        lookUp(muteLine, "MuteHardSID_Line");
        lookUp(count, "GetHardSIDCount");
        lookUp(initMapper, "InitHardSID_Mapper");
        return setDebug && read && write && muteLine && count && initMapper;
    }
    ~HardsidLibrary() {
        if (handle) dlclose(handle);
    }
};

inline std::string hardsidLibraryPath() { return std::string(TESSDUO_BINARY_DIR) + "/libhardsid.so"; }

inline constexpr int kThreadWrites = 2000;

// Chips 0 and 1 from a thread each: write i goes to register i / 256 with value i % 256.
inline void writeFromTwoThreads(HardsidLibrary& library, int writes) {
    auto writer = [&library, writes](uint8_t chip) {
        for (int i = 0; i < writes; ++i)
            library.write(chip, static_cast<uint8_t>(i / 256), static_cast<uint8_t>(i % 256));
    };
    std::thread first(writer, 0);
    std::thread second(writer, 1);
    first.join();
    second.join();
}

// Empty when the log holds both threads' writes as whole lines, each thread's in its order.
inline std::string checkTwoThreadLog(const std::string& path, int writes) {
    std::ifstream in(path, std::ios::binary);
    int next[2] = {0, 0};
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const int chip = line.empty() ? -1 : line[0] - '0';
        if (chip != 0 && chip != 1) return "line " + std::to_string(lines) + ": " + line;
        const int i = next[chip]++;
        char expected[16];
        std::snprintf(expected, sizeof expected, "%d %02X %02X\r", chip, i / 256, i % 256);
        if (line != expected) return "line " + std::to_string(lines) + ": " + line + ", want " + expected;
    }
    if (next[0] != writes || next[1] != writes)
        return std::to_string(next[0]) + " and " + std::to_string(next[1]) + " lines";
    return "";
}
