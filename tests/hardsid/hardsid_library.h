// SPDX-License-Identifier: GPL-2.0-or-later
// build/libhardsid.so loaded with dlopen and its six functions looked up by name, with the
// types of the driver interface.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <string>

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
