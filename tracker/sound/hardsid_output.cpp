// SPDX-License-Identifier: GPL-2.0-or-later
#include "sound/hardsid_output.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>

#include "console/keyboard.h"
#include "console/text_screen.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "sound/played_frames.h"
#include "player/sid_image.h"
#include "sound/chip_writes.h"
#include "sound/player_timing.h"

HardsidOutput hardsidOutput;

namespace {

constexpr int32_t kLineUnmuted = 0;
constexpr int32_t kLineMuted = 1;
constexpr uint32_t kMillisecondsPerSecond = 1000;

// Relative to the executable's folder, with a trailing '/': where an install puts the register
// monitor. Searched last, so that a driver on the library path is taken before it.
constexpr const char* kInstalledDriverFolder = TESSDUO_INSTALLED_DRIVER_FOLDER;

struct NoticeLine {
    int row;
    const char* text;
};

constexpr NoticeLine kNoticeLines[] = {
    {0, "hardsid.dll initialized"},
    {2, "Tessera Stereo - two SID chips, six channels, sent to HardSID devices"},
    {3, "HardSID output of the tracker, by its developers and contributors"},
    {5, "Any driver library offering the HardSID interface can stand in for the card"},
    {10, "Use /Hx and /Dy to select hardsid device IDs"},
    {20, ">>> press any key"},
};

// Held by a tick for its whole run; stopping takes it, so once the timer is stopped no tick
// is half done and none starts writing again. Each timer carries its own number, so a tick
// of a stopped timer that SDL had already begun to call stays out even after a new start.
std::mutex tickMutex;
uintptr_t runningTimer = 0;   // under tickMutex; 0 while no timer may tick
int64_t ticksPlayed = 0;      // under tickMutex
uintptr_t timersStarted = 0;  // main thread only

void showNotice() {
    for (const NoticeLine& line : kNoticeLines) printText(0, line.row, kColourWhite, line.text);
    flushScreen();
    waitAnyKey();
}

void* openDriverLibrary() {
    const std::string folder = executableFolder();
    if (!folder.empty()) {
        if (void* library = dlopen((folder + kHardsidLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL))
            return library;
    }
    // A bare name: LD_LIBRARY_PATH, the cache and the system folders, not the current folder.
    if (void* library = dlopen(kHardsidLibraryName, RTLD_NOW | RTLD_LOCAL)) return library;
    if (folder.empty()) return nullptr;
    return dlopen((folder + kInstalledDriverFolder + kHardsidLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <class Function>
Function lookUp(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// Looks up the four functions; bound once WriteToHardSID is there and the mapper is
// initialised. A driver lacking the mapper or the mute line still plays: those calls are
// left out rather than made through a null pointer.
void bindDriver(HardsidBinding& driver) {
    driver.write = lookUp<HardsidWrite>(driver.library, "WriteToHardSID");
    driver.read = lookUp<HardsidRead>(driver.library, "ReadFromHardSID");
    driver.initMapper = lookUp<HardsidInitMapper>(driver.library, "InitHardSID_Mapper");
    driver.muteLine = lookUp<HardsidMuteLine>(driver.library, "MuteHardSID_Line");
    if (!driver.write) return;
    if (driver.initMapper) driver.initMapper();
    driver.bound = true;
}

// Register by register, the first device before the second.
void clearDevices() {
    const HardsidBinding& driver = hardsidOutput.driver;
    for (int reg = 0; reg < kSidRegisterCount; ++reg) {
        driver.write(hardsidOutput.devices[0], static_cast<uint8_t>(reg), 0);
        driver.write(hardsidOutput.devices[1], static_cast<uint8_t>(reg), 0);
    }
}

void muteLine(int32_t mute) {
    if (hardsidOutput.driver.muteLine) hardsidOutput.driver.muteLine(mute);
}

void clearImagesAndDevices() {
    {
        PlayerGuard guard;
        for (SidImage& image : sidImages)
            for (uint8_t& value : image.reg) value = 0;
    }
    clearDevices();
}

void sendImages(const SidImage (&images)[kSidChipCount]) {
    const HardsidBinding& driver = hardsidOutput.driver;
    for (uint8_t reg : sidWriteOrder) {
        driver.write(hardsidOutput.devices[0], reg, images[0].reg[reg]);
        driver.write(hardsidOutput.devices[1], reg, images[1].reg[reg]);
    }
}

int startTimer() {
    const uintptr_t number = ++timersStarted;
    {
        std::lock_guard<std::mutex> lock(tickMutex);
        runningTimer = number;
    }
    hardsidOutput.timer = SDL_AddTimer(hardsidOutput.periodMs, hardsidTimerTick,
                                       reinterpret_cast<void*>(number));
    return hardsidOutput.timer != 0;
}

}  // namespace

// In unsigned arithmetic: an id of INT_MIN (from /H2147483648) must not overflow.
uint8_t hardsidDeviceNumber(int id) {
    return static_cast<uint8_t>((static_cast<uint32_t>(id) - 1u) & 0xFFu);
}

uint32_t hardsidTimerPeriodMs(int rate) {
    if (rate <= 0 || static_cast<uint32_t>(rate) >= kMillisecondsPerSecond) return 1;
    return kMillisecondsPerSecond / static_cast<uint32_t>(rate);
}

const char* executableFolder() {
    static std::string folder = [] {
        char path[PATH_MAX];
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0 || path[0] != '/') return std::string();
        std::string full(path, static_cast<size_t>(length));
        return full.substr(0, full.rfind('/') + 1);
    }();
    return folder.c_str();
}

int initHardsidOutput(int hardsidDevice1, int hardsidDevice2) {
    stopHardsidTimer();
    HardsidBinding& driver = hardsidOutput.driver;
    if (!driver.bound) {
        if (!driver.library) driver.library = openDriverLibrary();
        if (!driver.library) return 0;
        showNotice();
        bindDriver(driver);
        if (!driver.bound) return 0;
    }
    hardsidOutput.devices[0] = hardsidDeviceNumber(hardsidDevice1);
    hardsidOutput.devices[1] = hardsidDeviceNumber(hardsidDevice2);
    clearImagesAndDevices();
    muteLine(kLineUnmuted);
    hardsidOutput.periodMs = hardsidTimerPeriodMs(playerRate);
    hardsidOutput.inUse = true;
    setFramesHeardAtOnce(true);
    if (!startTimer()) {
        // Without a timer nothing plays: say so rather than leave the devices open.
        silenceHardsidDevices();
        return 0;
    }
    return 1;
}

Uint32 hardsidTimerTick(Uint32 /*interval*/, void* param) {
    std::lock_guard<std::mutex> lock(tickMutex);
    if (runningTimer == 0 || reinterpret_cast<uintptr_t>(param) != runningTimer) return 0;
    SidImage images[kSidChipCount];
    {
        PlayerGuard guard;
        const uint8_t request = playerState.load(std::memory_order_relaxed);
        playFrame();
        notePlayedFrame(request, ++ticksPlayed);
        for (int chip = 0; chip < kSidChipCount; ++chip) images[chip] = sidImages[chip];
    }
    // Outside the player lock: a driver may take its time (the monitor appends to a file).
    sendImages(images);
    return hardsidOutput.periodMs;
}

void stopHardsidTimer() {
    if (hardsidOutput.timer) SDL_RemoveTimer(hardsidOutput.timer);
    hardsidOutput.timer = 0;
    // SDL_RemoveTimer does not wait for a tick that is running already.
    std::lock_guard<std::mutex> lock(tickMutex);
    runningTimer = 0;
}

void silenceHardsidDevices() {
    if (!hardsidOutput.inUse) return;
    clearDevices();
    muteLine(kLineMuted);
    hardsidOutput.inUse = false;
}
