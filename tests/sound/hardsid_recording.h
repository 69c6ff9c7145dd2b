// SPDX-License-Identifier: GPL-2.0-or-later
// Reading what the recording stand-in driver (hardsid_recorder.cpp) saw, and checking it
// against the session the tracker's HardSID path must make: load, mapper, both devices
// cleared register by register, unmute, whole ticks of 50 writes in the write order
// alternating the devices, then at shutdown the clear again and the mute.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "player/sid_image.h"
#include "sound/chip_writes.h"

namespace hardsid_recording {

inline constexpr const char* kFileVariable = "HARDSID_RECORDER_FILE";
inline constexpr int kWritesPerTick = 2 * kSidRegisterCount;

struct Call {
    std::string kind;   // load, init, write, read, mute
    int a = 0, b = 0, c = 0;
};

inline std::vector<Call> readCalls(const std::string& path) {
    std::vector<Call> calls;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Call call;
        fields >> call.kind >> call.a >> call.b >> call.c;
        calls.push_back(call);
    }
    return calls;
}

inline std::string describe(const Call& call) {
    return call.kind + " " + std::to_string(call.a) + " " + std::to_string(call.b) + " " +
           std::to_string(call.c);
}

// The writes of one tick: position by position the first device, then the second.
struct Tick {
    uint8_t values[kSidChipCount][kSidRegisterCount];
};

struct Session {
    std::string error;   // empty when the calls form a whole session
    std::vector<Tick> ticks;
    bool shutDown = false;   // the closing clear and mute were there
};

// Checks calls[at..] is the clear of both devices: register r of the first device, then of
// the second, with 0, for r = 0..24.
inline std::string checkClear(const std::vector<Call>& calls, size_t at, int first, int second) {
    if (calls.size() < at + kWritesPerTick) return "the clear is cut short";
    for (int reg = 0; reg < kSidRegisterCount; ++reg) {
        for (int device = 0; device < kSidChipCount; ++device) {
            const Call& call = calls[at + reg * 2 + device];
            const int expected = device == 0 ? first : second;
            if (call.kind != "write" || call.a != expected || call.b != reg || call.c != 0)
                return "clear call " + std::to_string(reg * 2 + device) + ": " + describe(call);
        }
    }
    return "";
}

inline std::string checkTick(const std::vector<Call>& calls, size_t at, int first, int second,
                             Tick* tick) {
    for (int position = 0; position < kSidRegisterCount; ++position) {
        for (int device = 0; device < kSidChipCount; ++device) {
            const Call& call = calls[at + position * 2 + device];
            const int expected = device == 0 ? first : second;
            if (call.kind != "write" || call.a != expected || call.b != sidWriteOrder[position])
                return "tick write " + std::to_string(position * 2 + device) + ": " + describe(call);
            tick->values[device][call.b] = static_cast<uint8_t>(call.c);
        }
    }
    return "";
}

// The ticks in calls[at..end): whole ticks only.
inline std::string readTicks(const std::vector<Call>& calls, size_t at, size_t end, int first,
                             int second, std::vector<Tick>* ticks) {
    for (; at + kWritesPerTick <= end; at += kWritesPerTick) {
        Tick tick{};
        if (std::string e = checkTick(calls, at, first, second, &tick); !e.empty())
            return "tick " + std::to_string(ticks->size()) + " " + e;
        ticks->push_back(tick);
    }
    if (at != end) return std::to_string(end - at) + " writes of a cut tick";
    return "";
}

// With `ended`, the session must end with the shutdown's clear and mute.
inline Session readSession(const std::vector<Call>& calls, int first, int second, bool ended) {
    Session session;
    auto fail = [&](const std::string& what) {
        session.error = what;
        return session;
    };
    if (calls.size() < 3 || calls[0].kind != "load" || calls[1].kind != "init")
        return fail("no load and mapper initialisation first");
    if (std::string e = checkClear(calls, 2, first, second); !e.empty()) return fail("start-up " + e);
    size_t at = 2 + kWritesPerTick;
    if (at >= calls.size() || calls[at].kind != "mute" || calls[at].a != 0)
        return fail("no unmute after the clear");
    ++at;
    if (ended && (calls.size() < at + kWritesPerTick + 1 || calls.back().kind != "mute" ||
                  calls.back().a != 1))
        return fail("no mute at the end");
    const size_t end = ended ? calls.size() - kWritesPerTick - 1 : calls.size();
    if (ended) {
        if (std::string e = checkClear(calls, end, first, second); !e.empty()) return fail("shutdown " + e);
        session.shutDown = true;
    }
    session.error = readTicks(calls, at, end, first, second, &session.ticks);
    return session;
}

}  // namespace hardsid_recording
