// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/packed_comparison.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/datafile.h"
#include "data/builtin_archive.h"
#include "packer/packed_file.h"
#include "packer/relocator.h"
#include "player/play_control.h"
#include "player/player.h"
#include "player/player_lock.h"
#include "song/byte_stream.h"
#include "song/settings.h"
#include "song/song.h"

// Checks a song packed for the C64 against the tracker by running both and comparing the SID
// registers frame by frame. packForC64 packs the song and relocates it with its play routine, and
// loadPackedProgram puts it into the machine, which has to happen before compareSubtune. That
// starts both sides, then steps them in turn, one playFrame against one play call, up to the first
// real difference. The tracker's side runs on the player's shared globals, so a comparison
// replaces whatever was playing. Packing and loading report failure as 0 with an error text, the
// comparison in its result.
int packForC64(std::unique_ptr<PackedSong>& packed, const C64Placement& at, std::string& error) {
    if (!openArchive(builtinArchive, builtinArchiveSize)) {
        error = "the built-in archive does not open";
        return 0;
    }
    packed = allocatePackedSong();
    if (!packed) {
        error = kOutOfMemoryMessage;
        return 0;
    }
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

int loadPackedProgram(C64Machine& machine, const PackedSong& packed, const C64Placement& at, std::string& error) {
    const PackedFileInfo info{kFormatPrg, at.start, settings.speedMultiplier, settings.ntscTiming,
                              settings.sidModel, at.sid2};
    ByteWriter file;
    buildPackedFile(file, packed, info);
    // The first two bytes are the load address, low byte first ($00 $10 is $1000), and do not
    // count towards the program's size.
    const int size = static_cast<int>(file.bytes.size()) - 2;
    const int loadAddress = file.bytes[0] | file.bytes[1] << 8;
    // The end is exclusive: a program at $F000 may be $1000 bytes long and fill memory to its last
    // byte.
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

int loadPackedSong(C64Machine& machine, const C64Placement& at, std::string& error) {
    std::unique_ptr<PackedSong> packed;
    return packForC64(packed, at, error) && loadPackedProgram(machine, *packed, at, error);
}

RegisterFrame chipRegisters(const C64Machine& machine) {
    RegisterFrame frame;
    const uint16_t bases[kSidChipCount] = {machine.at.sid1, machine.at.sid2};
    for (int chip = 0; chip < kSidChipCount; ++chip)
        for (int r = 0; r < kSidRegisterCount; ++r)
            frame.reg[chip][r] = machine.memory.bytes[uint16_t(bases[chip] + r)];
    return frame;
}

RegisterFrame trackerRegisters() {
    RegisterFrame frame;
    for (int chip = 0; chip < kSidChipCount; ++chip)
        std::memcpy(frame.reg[chip], sidImages[chip].reg, kSidRegisterCount);
    return frame;
}

RegisterMask everyRegisterBit() {
    RegisterMask mask;
    std::memset(mask.reg, 0xFF, sizeof mask.reg);
    return mask;
}

RegisterMask differenceMask() {
    RegisterMask mask = everyRegisterBit();
    // Only the upper four bits of pulse low count: $3A and $35 pass as equal, $3A and $45 do not.
    for (int chip = 0; chip < kSidChipCount; ++chip)
        for (int voice = 0; voice < kVoicesPerChip; ++voice) mask.reg[chip][voiceRegister(voice, kRegPulseLow)] = 0xF0;
    return mask;
}

void startTrackerAsC64(int subtune) {
    {
        PlayerGuard guard;
        // Whatever an earlier song left in the channels, register images and filter programs could
        // show up as differences, so they are cleared under the guard before the start.
        clearChannelStates();
        std::memset(sidImages, 0, sizeof sidImages);
        std::memset(filterPrograms, 0, sizeof filterPrograms);
        for (ChannelState& ch : channelStates) ch.instrument = 1;
    }
    startPlay(kRequestPlayFromStart, 0, subtune);
}

namespace {

constexpr uint8_t kBetweenSteps = 0x0F;
constexpr int kPulseWidthBits = 0xFFF;
constexpr int kPulseWidthRange = kPulseWidthBits + 1;
constexpr uint8_t kPulseHighUnused = 0xF0;
// The masked low register hides the low four bits of either width, so each width seen can be
// up to 15 off its step on either side.
constexpr int kMaskedStepSlack = 2 * 16;

bool samePulse(const RegisterFrame& a, const RegisterFrame& b, const RegisterMask& mask, int chip, int voice) {
    const int low = voiceRegister(voice, kRegPulseLow), high = voiceRegister(voice, kRegPulseHigh);
    return ((a.reg[chip][low] ^ b.reg[chip][low]) & mask.reg[chip][low]) == 0 &&
           ((a.reg[chip][high] ^ b.reg[chip][high]) & mask.reg[chip][high]) == 0;
}

// The voice's 12-bit pulse width as far as the mask lets it be compared.
int maskedWidth(const RegisterFrame& f, const RegisterMask& mask, int chip, int voice) {
    const int low = voiceRegister(voice, kRegPulseLow), high = voiceRegister(voice, kRegPulseHigh);
    return ((f.reg[chip][high] & mask.reg[chip][high]) << 8 | (f.reg[chip][low] & mask.reg[chip][low])) &
           kPulseWidthBits;
}

// a - b on the 12-bit circle, -2048..2047.
int widthDistance(int a, int b) {
    // The second remainder is there because % keeps the sign: $010 - $FF0 is -4064, which becomes
    // 32, a small step over the wrap. The other way round gives 4064, folded to -32.
    const int d = ((a - b) % kPulseWidthRange + kPulseWidthRange) % kPulseWidthRange;
    return d >= kPulseWidthRange / 2 ? d - kPulseWidthRange : d;
}

// The tracker's instrument on the voice modulates its pulse, with a speed or limits between
// steps of 16; 0 when not (no modulation runs without a speed).
int pulseBetweenSteps(int chip, int voice) {
    const int instrument = channelStates[chip * kVoicesPerChip + voice].instrument;
    if (instrument <= 0 || instrument >= kInstruments) return 0;
    const Instrument& i = song.instruments[instrument];
    if (i.pulseSpeed == 0) return 0;
    // A low bit in any of the three values is enough: a speed of $18 returns the instrument, a
    // speed of $20 with limits $00 and $F0 returns 0.
    return (i.pulseSpeed | i.pulseLimitLow | i.pulseLimitHigh) & kBetweenSteps ? instrument : 0;
}

// A voice whose pulse has drifted apart by the routine's whole steps: how far, tracker minus
// C64, in the last frame.
struct PulseDrift {
    bool on = false;
    int distance = 0;
};

// Whether the voice's pulse registers differ in this frame only as the documented steps of 16
// explain: the unused top bits of the high register agree; a drift begins only while the
// voice's instrument modulates between steps; and the two widths have moved apart by no more
// than one step of each since the last frame (one turned where the other went on), or not at
// all while no modulation runs. A width that jumps, as a wrong start does, is a real
// difference.
bool pulseStepsExplain(const RegisterFrame& tracker, const RegisterFrame& c64, const RegisterMask& mask, int chip,
                       int voice, PulseDrift& drift, int& instrument) {
    instrument = pulseBetweenSteps(chip, voice);
    const int high = voiceRegister(voice, kRegPulseHigh);
    if ((tracker.reg[chip][high] ^ c64.reg[chip][high]) & kPulseHighUnused) return false;
    // A drift already running goes on being judged after the voice has changed to an instrument on
    // whole steps, since the gap between the widths remains.
    if (!drift.on && !instrument) return false;
    const int playing = channelStates[chip * kVoicesPerChip + voice].instrument;
    // The speed is looked up separately because instrument is 0 for a modulation on whole steps,
    // which can still move a running drift.
    const int step = playing > 0 && playing < kInstruments ? song.instruments[playing].pulseSpeed : 0;
    const int distance = widthDistance(maskedWidth(tracker, mask, chip, voice), maskedWidth(c64, mask, chip, voice));
    const int moved = widthDistance(distance, drift.on ? drift.distance : 0);
    // With a speed of 24 the distance may change by 2 * 24 + 32 = 80 in a frame: from 16 to 96
    // passes, from 16 to 112 is a real difference. With speed 0 it must not change at all.
    if (std::abs(moved) > (step ? 2 * step + kMaskedStepSlack : 0)) return false;
    drift.distance = distance;
    return true;
}

// The comparison of one frame's registers; false at the first real difference. `drifts`
// follows the voices whose pulse differs by the documented steps of 16.
bool compareFrame(int f, const RegisterFrame& tracker, const RegisterFrame& c64, const ComparisonRules& rules,
                  PulseDrift drifts[kSidChipCount][kVoicesPerChip], SubtuneComparison& run) {
    for (int chip = 0; chip < kSidChipCount; ++chip) {
        for (int voice = 0; voice < kVoicesPerChip && rules.pulseStepsMayDiffer; ++voice) {
            PulseDrift& drift = drifts[chip][voice];
            int instrument = 0;
            if (samePulse(tracker, c64, rules.mask, chip, voice)) {
                drift = PulseDrift{};
            } else if (!pulseStepsExplain(tracker, c64, rules.mask, chip, voice, drift, instrument)) {
                drift.on = false;   // the register loop below reports it
            } else if (!drift.on) {
                drift.on = true;
                // Only the first drift of the run is recorded, under the high register unless that
                // one agrees: widths $830 and $840 are reported under pulse low.
                if (run.pulseSteps.frame < 0) {
                    int r = voiceRegister(voice, kRegPulseHigh);
                    if (((tracker.reg[chip][r] ^ c64.reg[chip][r]) & rules.mask.reg[chip][r]) == 0)
                        r = voiceRegister(voice, kRegPulseLow);
                    run.pulseSteps = RegisterDifference{f, chip, r, tracker.reg[chip][r], c64.reg[chip][r]};
                    run.pulseStepsInstrument = instrument;
                }
            }
        }
        for (int r = 0; r < kSidRegisterCount; ++r) {
            const uint8_t want = tracker.reg[chip][r], got = c64.reg[chip][r];
            const RegisterDifference here{f, chip, r, want, got};
            const uint8_t mask = rules.mask.reg[chip][r];
            const int voice = r / kVoiceRegisterStride;
            const int voiceReg = r % kVoiceRegisterStride;
            // The pulse registers of a drifting voice have been judged above. Registers from 21 on
            // give voice 3, so the first test also keeps the drifts index in range.
            if (voice < kVoicesPerChip && (voiceReg == kRegPulseLow || voiceReg == kRegPulseHigh) &&
                drifts[chip][voice].on)
                continue;
            // A different cutoff is forgiven per chip until both sides agree in a frame after
            // frame 0. If they differ in frames 0 and 1 and agree in frame 2, startCutoffUntil
            // becomes 2, and a difference in frame 5 ends the run.
            if (rules.startCutoffMayDiffer && r == kRegCutoff && (mask & 0xFF) && run.startCutoffUntil[chip] < 0) {
                if (f > 0 && ((want ^ got) & mask) == 0) {
                    run.startCutoffUntil[chip] = f;
                } else {
                    if (want != got && run.startCutoff.frame < 0) run.startCutoff = here;
                    continue;
                }
            }
            if ((want ^ got) & mask) {
                run.difference = here;
                return false;
            }
            // Reached only when the differing bits are all masked out: the first such case is
            // noted and the run goes on.
            if (want != got && run.unmaskedBits.frame < 0) run.unmaskedBits = here;
        }
    }
    return true;
}

// The call after the end frame turned every gate and waveform off, as the tracker has from
// the frame after.
bool stoppedAsTheTracker(const RegisterFrame& c64AfterEnd, const RegisterFrame& tracker, SubtuneComparison& run) {
    for (int chip = 0; chip < kSidChipCount; ++chip) {
        for (int voice = 0; voice < kVoicesPerChip; ++voice) {
            const int control = voiceRegister(voice, kRegControl);
            const uint8_t c64Control = c64AfterEnd.reg[chip][control];
            const uint8_t trackerControl = tracker.reg[chip][control];
            // Both control registers must be 0, so a value left on either side alone fails the
            // check.
            if (c64Control == 0 && trackerControl == 0) continue;
            char text[160];
            std::snprintf(text, sizeof text, "after the song's end in frame %d, chip %d voice %d: C64 control %d, tracker %d",
                          run.endFrame, chip, voice, c64Control, trackerControl);
            run.problem = text;
            return false;
        }
    }
    return true;
}

}  // namespace

SubtuneComparison compareSubtune(C64Machine& machine, int packedSubtune, int songSubtune, int frames,
                                 const ComparisonRules& rules) {
    SubtuneComparison run;
    startTrackerAsC64(songSubtune);
    if (!callInit(machine, packedSubtune)) {
        run.problem = "init did not return";
        return run;
    }
    RegisterFrame c64AfterEnd{};
    PulseDrift drifts[kSidChipCount][kVoicesPerChip] = {};
    for (int f = 0; f < frames; ++f) {
        {
            PlayerGuard guard;
            playFrame();
        }
        const RegisterFrame tracker = trackerRegisters();
        // Emptied before the call, so that the test after the song's end counts this call's writes
        // alone.
        machine.memory.sidWrites.clear();
        uint64_t cycles = 0;
        if (!callPlay(machine, &cycles)) {
            run.problem = "play call " + std::to_string(f) + " did not return";
            return run;
        }
        const RegisterFrame c64 = chipRegisters(machine);
        run.frames = f + 1;
        // Recorded before the comparison can return, so a differing frame is the last one in the
        // record.
        if (rules.recordFrames) {
            run.tracker.push_back(tracker);
            run.c64.push_back(c64);
        }
        // The call in endFrame + 1 may still write, as it turns the voices off; from endFrame + 2
        // on a call must write nothing and stay within kStoppedCallCycles.
        if (run.endFrame >= 0 && f > run.endFrame + 1 && (!machine.memory.sidWrites.empty() || cycles > kStoppedCallCycles)) {
            run.problem = "play call " + std::to_string(f) + " after the song's end in frame " +
                          std::to_string(run.endFrame) + " wrote " + std::to_string(machine.memory.sidWrites.size()) +
                          " registers in " + std::to_string(cycles) + " cycles";
            return run;
        }
        // With the end in frame 100, frames 0 to 100 are compared, the C64's registers of frame
        // 101 are kept, and frame 102 checks them against the tracker's. Later frames only have to
        // pass the test above.
        if (run.endFrame < 0 || f <= run.endFrame) {
            if (!compareFrame(f, tracker, c64, rules, drifts, run)) return run;
        } else if (f == run.endFrame + 1) {
            c64AfterEnd = c64;
        } else if (f == run.endFrame + 2) {
            if (!stoppedAsTheTracker(c64AfterEnd, tracker, run)) return run;
            run.stopChecked = true;
            if (rules.untilTheStop) return run;
        }
        // Looked at last, so the frame in which the tracker asks to stop is still compared like
        // those before it.
        if (run.endFrame < 0 && playerState.load() == kRequestStop) run.endFrame = f;
    }
    return run;
}

// Takes 0 to 24. Register 9 gives 9 / 7 = 1 and 9 % 7 = 2, so "$09 (voice 2 pulse low)", with
// voices counted from 1. From 21 on the second table is used, indexed from the cutoff's low
// register.
std::string sidRegisterName(int reg) {
    static const char* const voiceNames[kVoiceRegisterStride] = {
        "frequency low", "frequency high", "pulse low", "pulse high", "control", "attack/decay", "sustain/release",
    };
    static const char* const chipNames[] = {"cutoff low", "cutoff", "resonance/routing", "mode/volume"};
    char text[64];
    if (reg < kVoicesPerChip * kVoiceRegisterStride)
        std::snprintf(text, sizeof text, "$%02X (voice %d %s)", reg, reg / kVoiceRegisterStride + 1,
                      voiceNames[reg % kVoiceRegisterStride]);
    else
        std::snprintf(text, sizeof text, "$%02X (%s)", reg, chipNames[reg - kRegCutoffLow]);
    return text;
}
