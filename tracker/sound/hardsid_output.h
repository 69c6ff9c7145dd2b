// SPDX-License-Identifier: GPL-2.0-or-later
// Sound output through a HardSID driver library instead of emulated chips: the library is
// bound by name at run time, both devices are cleared and unmuted, and a periodic SDL timer
// runs the player and sends all 25 registers of both images after each frame.
//
// The tracker never links a driver: it looks for kHardsidLibraryName beside its own
// executable first, then through the normal dlopen search, last in the folder the driver is
// installed to beside the program, never in the current folder.
#pragma once

#include <SDL.h>

#include <cstdint>

inline constexpr const char* kHardsidLibraryName = "libhardsid.so";

// The driver's interface as the tracker calls it; every result is ignored.
using HardsidWrite = void (*)(uint8_t device, uint8_t reg, uint8_t value);
using HardsidRead = uint8_t (*)(uint8_t device, uint8_t reg);
using HardsidInitMapper = void (*)();
using HardsidMuteLine = void (*)(int32_t mute);

struct HardsidBinding {
    void* library = nullptr;   // stays loaded until the program ends
    HardsidWrite write = nullptr;
    HardsidRead read = nullptr;   // looked up, never called
    HardsidInitMapper initMapper = nullptr;
    HardsidMuteLine muteLine = nullptr;
    bool bound = false;
};

struct HardsidOutput {
    HardsidBinding driver;
    uint8_t devices[2] = {0, 0};   // driver device numbers: (id - 1) AND 255
    SDL_TimerID timer = 0;
    uint32_t periodMs = 0;
    bool inUse = false;            // the path started: shutdown clears and mutes the devices
};

extern HardsidOutput hardsidOutput;

// The driver's device number for a device id: id 1 is device 0, id 0 becomes 255.
uint8_t hardsidDeviceNumber(int id);

// 1000 / playerRate ms, rounded down, but at least 1: a rate above 1000 frames per second
// runs the timer as fast as it goes rather than not at all.
uint32_t hardsidTimerPeriodMs(int rate);

// The folder of the running executable with a trailing '/', or "" when it cannot be told.
// Never a relative folder, so the current folder is never searched by accident.
const char* executableFolder();

// The HardSID branch of initSound, after the player timing is set: load, notice screen and
// key, bind, clear both devices, unmute, start the timer. 1 when it runs, 0 when the library
// is missing or has no WriteToHardSID.
int initHardsidOutput(int hardsidDevice1, int hardsidDevice2);

// The timer callback (SDL's timer thread): one player frame, then the 50 register writes.
// param is the number the running timer was started with. Returns the period so the timer
// keeps running; 0 once the timer is being stopped.
Uint32 hardsidTimerTick(Uint32 interval, void* param);

// Shutdown in two halves around the common steps: the timer first, and once it is stopped
// no tick runs any more; then the cleared registers and the mute.
void stopHardsidTimer();
void silenceHardsidDevices();
