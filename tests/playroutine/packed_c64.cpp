// SPDX-License-Identifier: GPL-2.0-or-later
#include "packed_c64.h"

#include <cstring>

#include "console/datafile.h"
#include "data/builtin_archive.h"
#include "packer/packed_file.h"
#include "packer/relocator.h"
#include "player/player_lock.h"
#include "song/byte_stream.h"
#include "song/settings.h"

int packForC64(std::unique_ptr<PackedSong>& packed, const C64Placement& at, std::string& error) {
    if (!openArchive(builtinArchive, builtinArchiveSize)) {
        error = "the built-in archive does not open";
        return 0;
    }
    packed = allocatePackedSong();
    const char* message = nullptr;
    int ok = 0;
    {
        PlayerGuard guard;
        ok = packSong(kPlayroutineStandard, *packed, &message);
    }
    if (!ok) {
        error = std::string("packing: ") + message;
        return 0;
    }
    const PackedLayout layout = layoutPackedSong(*packed, at.start);
    resolvePointers(*packed, layout);
    const RelocationTargets targets{layout, packed->subtunes, packed->patterns, at.start, at.sid1, at.sid2,
                                    settings.speedMultiplier, settings.hardRestartFrames,
                                    settings.hardRestartAdsr, packed->author};
    if (!relocatePlayroutine(packed->image.get(), packed->imageSize, kPlayroutineStandard, targets, &message)) {
        error = std::string("relocation: ") + message;
        return 0;
    }
    return 1;
}

int loadPackedSong(C64Machine& machine, const C64Placement& at, std::string& error) {
    std::unique_ptr<PackedSong> packed;
    if (!packForC64(packed, at, error)) return 0;
    const PackedFileInfo info{kFormatPrg, at.start, settings.speedMultiplier, settings.ntscTiming,
                              settings.sidModel, at.sid2};
    ByteWriter file;
    buildPackedFile(file, *packed, info);
    const int size = static_cast<int>(file.bytes.size()) - 2;
    const int loadAddress = file.bytes[0] | file.bytes[1] << 8;
    if (loadAddress != at.start || at.start + size > 0x10000) {
        error = "the program does not fit at its start address";
        return 0;
    }
    if (!loadProgram(machine, at, file.bytes.data() + 2, size)) {
        error = "the program does not load";
        return 0;
    }
    return 1;
}

TraceFrame chipRegisters(const C64Machine& machine) {
    TraceFrame frame;
    const uint16_t bases[kSidChipCount] = {machine.at.sid1, machine.at.sid2};
    for (int chip = 0; chip < kSidChipCount; ++chip)
        std::memcpy(frame.reg[chip], machine.memory.bytes + bases[chip], kSidRegisterCount);
    return frame;
}

std::vector<TraceFrame> recordPlayCalls(C64Machine& machine, int subtune, int calls) {
    std::vector<TraceFrame> frames;
    if (!callInit(machine, subtune)) return frames;
    for (int i = 0; i < calls; ++i) {
        if (!callPlay(machine)) break;
        frames.push_back(chipRegisters(machine));
    }
    return frames;
}
