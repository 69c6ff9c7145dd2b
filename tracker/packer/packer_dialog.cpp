// SPDX-License-Identifier: GPL-2.0-or-later
#include "packer/packer_dialog.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/keyboard.h"
#include "console/text_screen.h"
#include "editor/file_selector.h"
#include "editor/main_screen.h"
#include "editor/modal_loop.h"
#include "packer/packed_file.h"
#include "packer/play_cost.h"
#include "packer/relocator.h"
#include "packer/sid_addresses.h"
#include "player/play_control.h"
#include "player/player_lock.h"
#include "song/settings.h"
#include "song/song_file.h"

// Leads the user through packing as a fixed chain of text menus: playroutine kind, start address,
// two SID addresses, file format and file name. Packing happens right after the kind is taken,
// because the start address check needs the total size; pointers and relocation wait until all
// addresses are known. The menus step the global settings directly, while a PackerRun carries the
// packed song and its size from step to step. Escape or a failure at any step ends the run before
// a file is written. The functions after the unnamed namespace turn the settings into the
// structures that relocation, address checks and file writing take.
PackerFileSelector packerFileSelector = fileSelector;

namespace {

constexpr int kTitleColour = 0x1F;
constexpr int kTitleWidth = 80;
constexpr int kPromptColour = 15;
constexpr int kChoiceColour = 10;
constexpr int kReportColour = 7;
constexpr int kWarningColour = 14;
constexpr int kMessageColour = 15;
constexpr int kColumn = 1;
constexpr int kMessageRow = 12;
// Rows the report leaves free: what the chosen addresses and the multiplier make of the file.
constexpr int kPlayCostRow = 14;
constexpr int kSidWarningRows[2] = {20, 23};   // under each chip's address
constexpr const char* kTitle = "Tessera PACKER/RELOCATOR";

// Start addresses stay on page boundaries and wrap within 64K.
constexpr int kPageMask = 0xFF00;
constexpr int kSidMask = 0xFFE0;
constexpr int kAddressMask = 0xFFFF;
constexpr int kMemoryEnd = 0x10000;

constexpr const char* kKindLines[kPlayroutineKinds] = {
    "Standard (author-info, timing marks, no sfx-support)                 ",
    "Gamemusic (save musicdata only, no author-info/timing marks)         ",
};

struct Format {
    const char* line;
    const char* filter;
    const char* extension;
};
// Indexed by the packFormat value, so the order must follow kFormatSid, kFormatPrg, kFormatBin.
// The lines are padded to one width because the format menu prints each over the last without
// clearing.
constexpr Format kFormats[kPackFormats] = {
    {"SID - SIDPlay music file format          ", "*.sid", ".sid"},
    {"PRG - C64 native format                  ", "*.prg", ".prg"},
    {"BIN - Raw binary format (no startaddress)", "*.bin", ".bin"},
};

struct StartCheck {
    int first, last;       // the range of memory it guards
    const char* message;
};
// Both ends of a range are inclusive. The messages are padded to one width, as they share a screen
// row that is not cleared, and their placeholder takes the start address, not the address of the
// overlap.
constexpr StartCheck kStartChecks[] = {
    {0x0100, 0x01FF, "$%04X Overlaps stack!            "},
    {0x0000, 0x00FF, "$%04X Overlaps zeropage!         "},
    {0xFFFA, 0xFFFF, "$%04X Overlaps interrupt vectors!"},
};
constexpr const char* kPastEndMessage = "$%04X Goes past end of memory!   ";
constexpr const char* kStartOkMessage = "$%04X Ok address.                ";
// Sizes the arrays that failingStartChecks fills without checking a bound, so a range added to
// kStartChecks must raise this too.
constexpr int kStartCheckCount = 4;   // the three ranges and the end of memory

// What one packing run works on.
struct PackerRun {
    std::unique_ptr<PackedSong> packed;
    // Stays 0 until packForRun has packed the song and loaded the routine; the address checks
    // depend on it.
    int total = 0;
    int chipsShown = 0;       // address warning rows drawn: one per SID menu reached
    std::string playCost;     // the play call warning, once the routine is relocated
};

void drawTitle() {
    fillCells(0, 0, kTitleColour, kTitleWidth);
    printText(0, 0, kTitleColour, kTitle);
}

void printValue(int y, int colour, const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    printText(kColumn, y, colour, text);
}

// An error ends the run after a key; nothing is written.
void showError(const char* message, bool withTitle) {
    clearScreen();
    if (withTitle) drawTitle();
    printCentred(kMessageRow, kMessageColour, message);
    flushScreen();
    waitModalKey(nullptr);
}

// One menu: its keys step a setting, Return takes it when accepts allows, Escape or a close
// request leaves.
struct StepKey {
    int code;
    int step;
};
struct Menu {
    const StepKey* keys;
    int keyCount;
    // Returns the new value already wrapped into its range, since runMenu stores it without a
    // check.
    int (*apply)(int value, int step);
    void (*draw)(const PackerRun& run, int value);
    bool (*accepts)(const PackerRun& run, int value);   // null: always
};

// Returns 1 when the value is taken and 0 when the user leaves. The value refers to the setting
// itself, so every step is stored at once: the draw functions can read it from the settings, and
// it stays changed after Escape.
int runMenu(const Menu& menu, const PackerRun& run, int32_t& value) {
    for (;;) {
        menu.draw(run, value);
        flushScreen();
        if (!waitModalKey(nullptr) || keyCode == kKeyEscape) return 0;
        // A refused Return falls through, matches no step key and only redraws the menu.
        if (keyCode == kKeyReturn && (!menu.accepts || menu.accepts(run, value))) return 1;
        for (int k = 0; k < menu.keyCount; ++k)
            if (keyCode == menu.keys[k].code) value = menu.apply(value, menu.keys[k].step);
    }
}

constexpr StepKey kChoiceKeys[] = {{kKeyUp, 1}, {kKeyRight, 1}, {kKeyDown, -1}, {kKeyLeft, -1}};
constexpr StepKey kStartKeys[] = {{kKeyUp, 0x100}, {kKeyDown, -0x100}, {kKeyRight, 0x400}, {kKeyLeft, -0x400}};
constexpr StepKey kSidKeys[] = {{kKeyUp, 0x20}, {kKeyDown, -0x20}, {kKeyRight, 0x100}, {kKeyLeft, -0x100}};

int nextKind(int value, int step) { return (value + step + kPlayroutineKinds) % kPlayroutineKinds; }
// Adding the count first keeps the remainder from going negative: from SID (0) one step back is (0
// - 1 + 3) % 3 = 2, BIN.
int nextFormat(int value, int step) { return (value + step + kPackFormats) % kPackFormats; }
// The mask wraps at both ends: $FF00 + $400 = $10300 becomes $0300, and $0000 - $100 becomes
// $FF00.
int stepPage(int value, int step) { return (value + step) & kPageMask; }
// An address off the $20 grid snaps onto it with the first step: $D410 goes up to $D420 or down to
// $D3E0.
int stepSid(int value, int step) { return (value + step) & kSidMask; }

void drawKindMenu(const PackerRun&, int kind) {
    clearScreen();
    drawTitle();
    printText(kColumn, 2, kPromptColour, "SELECT PLAYROUTINE: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    printText(kColumn, 3, kChoiceColour, kKindLines[kind]);
}

// The messages of the failing start address checks, in their order; returns how many.
int failingStartChecks(int start, int total, const char* failing[kStartCheckCount]) {
    int count = 0;
    for (const StartCheck& check : kStartChecks)
        if (start <= check.last && start + total - 1 >= check.first) failing[count++] = check.message;
    // Exactly reaching the end is allowed here: $F000 with $1000 bytes ends at $FFFF and fails
    // only the vector check. One byte more fails both, and this message, added last, is the one
    // seen.
    if (start + total > kMemoryEnd) failing[count++] = kPastEndMessage;
    return count;
}

// Each failing check prints over the one before, so the last stays visible.
void drawStartMenu(const PackerRun& run, int start) {
    printText(kColumn, 15, kPromptColour, "SELECT START ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    const char* failing[kStartCheckCount];
    const int count = failingStartChecks(start, run.total, failing);
    for (int k = 0; k < count; ++k) printValue(16, kWarningColour, failing[k], start);
    if (count == 0) printValue(16, kChoiceColour, kStartOkMessage, start);
}

// Return is accepted only when no check fails; the address can still be stepped through unusable
// values.
bool startUsable(const PackerRun& run, int start) { return !startAddressProblem(start, run.total); }

void drawWarning(int row, const std::string& text) {
    // Clearing comes first so that a shorter or empty text leaves nothing of the previous warning.
    clearCells(0, row, kScreenColumns);
    if (!text.empty()) printText(kColumn, row, kWarningColour, text.c_str());
}

// Each chip's most serious address problem under its address, as the settings stand now (the
// format menu changes what a SID file makes of them), and the play call warning.
void drawWarnings(const PackerRun& run) {
    // Judged anew on every redraw, from settings that already hold the value being stepped, so the
    // warnings follow the cursor keys.
    const std::vector<SidAddressWarning> warnings = judgeSidAddresses(sidAddressChoice(run.total));
    // Limits drawing to the chips whose menu has been reached; during the first SID menu the
    // second chip's row is left alone.
    for (int chip = 0; chip < run.chipsShown; ++chip) {
        std::string text;
        // The first entry for the chip wins, which relies on the list putting a chip's most
        // serious problem first.
        for (const SidAddressWarning& w : warnings)
            if (w.chip == chip) {
                text = w.text;
                break;
            }
        drawWarning(kSidWarningRows[chip], text);
    }
    // Empty until resolveForRun has run, so the SID menus only blank this row.
    drawWarning(kPlayCostRow, run.playCost);
}

void drawSid1Menu(const PackerRun& run, int address) {
    printText(kColumn, 18, kPromptColour, "SELECT 1ST SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    printValue(19, kChoiceColour, "$%04X", address);
    drawWarnings(run);
}

void drawSid2Menu(const PackerRun& run, int address) {
    printText(kColumn, 21, kPromptColour, "SELECT 2ND SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    printValue(22, kChoiceColour, "$%04X", address);
    drawWarnings(run);
}

void drawFormatMenu(const PackerRun& run, int format) {
    printText(kColumn, 24, kPromptColour, "SELECT FORMAT TO SAVE IN: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    printText(kColumn, 25, kChoiceColour, kFormats[format].line);
    drawWarnings(run);
}

constexpr int kStepKeys = 4;
constexpr Menu kKindMenu{kChoiceKeys, kStepKeys, nextKind, drawKindMenu, nullptr};
constexpr Menu kStartMenu{kStartKeys, kStepKeys, stepPage, drawStartMenu, startUsable};
constexpr Menu kSid1Menu{kSidKeys, kStepKeys, stepSid, drawSid1Menu, nullptr};
constexpr Menu kSid2Menu{kSidKeys, kStepKeys, stepSid, drawSid2Menu, nullptr};
constexpr Menu kFormatMenu{kChoiceKeys, kStepKeys, nextFormat, drawFormatMenu, nullptr};

void drawSizeReport(const PackedSong& p, int total) {
    const struct {
        int row;
        const char* format;
        int value;
    } lines[] = {
        {4, "Playroutine:     %d bytes", p.imageSize},
        {5, "Songtable:       %d bytes", songtableBytes(p)},
        {6, "Song-orderlists: %d bytes", p.orderlistBytes},
        {7, "Patterntable:    %d bytes", patternTableBytes(p)},
        {8, "Patterns:        %d bytes", p.patternBytes},
        {9, "Instruments:     %d bytes", p.instrumentCount * kPackedInstrumentBytes},
        {10, "Wavetables:      %d bytes", p.wavetableBytes},
        {11, "Filtertable:     %d bytes", p.filterBytes},
        {13, "Total size:      %d bytes", total},
    };
    // This is the last clearing of the screen in a successful run: the later menus draw below the
    // report, which stays visible while the addresses are chosen.
    clearScreen();
    drawTitle();
    printText(kColumn, 2, kPromptColour, "PACKING RESULTS:");
    for (const auto& line : lines) printValue(line.row, kReportColour, line.format, line.value);
}

// Packing under the player lock; the image comes from the archive after it.
int packForRun(PackerRun& run, int kind) {
    clearScreen();
    printCentred(kMessageRow, kReportColour, "Packing song...");
    flushScreen();
    run.packed = allocatePackedSong();
    // Preset for the case where the allocation fails and packSongData never gets to supply a
    // reason.
    const char* message = kOutOfMemoryMessage;
    int packed = 0;
    if (run.packed) {
        // The guard's scope ends with this block, so the lock is released before the image is
        // loaded and before showError waits for a key.
        PlayerGuard guard;
        packed = packSongData(*run.packed, &message);
    }
    // The image is loaded only after packing has succeeded, and its size is part of the total
    // computed below.
    if (!packed || !loadPlayroutineImage(kind, *run.packed, &message)) {
        showError(message, false);
        return 0;
    }
    run.total = packedTotalSize(*run.packed);
    drawSizeReport(*run.packed, run.total);
    return 1;
}

// Pointers, then the relocation walk (Standard) or the four-byte header (Gamemusic); then the
// relocated routine's play calls on the 6502.
int resolveForRun(PackerRun& run, int kind) {
    const char* message = nullptr;
    if (!resolvePackedSong(*run.packed, kind, &message)) {
        showError(message, true);
        return 0;
    }
    // Must follow the relocation, because the cost is judged on the routine with its final
    // addresses. An empty text means there is nothing to warn about.
    run.playCost = judgePlayCost(*run.packed, kind, packedPlacement(), settings.speedMultiplier, settings.ntscTiming);
    return 1;
}

// The name from the file selector, with the format's extension when it has none.
void saveForRun(const PackerRun& run) {
    const Format& format = kFormats[settings.packFormat];
    char name[kPackerNameBytes] = {};
    char filter[kPackerNameBytes] = {};
    std::snprintf(filter, sizeof filter, "%s", format.filter);
    // Leaving the selector ends the run without a file, as Escape does in the menus.
    if (!packerFileSelector(name, filter, kPackerSelectorTitle, kSelectorNameFocus)) return;
    std::string path = name;
    // The path is a string rather than the fixed buffer, so the extension has room even after a
    // name that fills it.
    completeFileName(path, format.extension);
    const PackedFileInfo info = packedFileInfo();
    // A file that cannot be written ends the dialog as a written one does; the atomic write
    // leaves no partial file and keeps any old one.
    writePackedFile(path.c_str(), *run.packed, info);
}

// Each step uses what the one before left behind, and the first that returns 0 ends the run. The
// packed song is owned by the local PackerRun, so every early return frees it.
void runSteps() {
    PackerRun run;
    if (!runMenu(kKindMenu, run, settings.playroutineKind)) return;
    // The same kind must be used to load the image and to resolve it, so it is read once, after
    // the menu has settled it.
    const int kind = settings.playroutineKind;
    if (!packForRun(run, kind)) return;
    if (!runMenu(kStartMenu, run, settings.packStartAddress)) return;
    // Raised before the menu opens, because the menu's first drawing already shows this chip's
    // warning row.
    run.chipsShown = 1;
    if (!runMenu(kSid1Menu, run, settings.sid1Address)) return;
    run.chipsShown = 2;
    if (!runMenu(kSid2Menu, run, settings.sid2Address)) return;
    // Relocation writes the start and SID addresses into the routine, so it has to wait for both
    // SID menus. The format can still change afterwards, as it affects only what precedes the
    // packed data.
    if (!resolveForRun(run, kind)) return;
    if (!runMenu(kFormatMenu, run, settings.packFormat)) return;
    saveForRun(run);
}

}  // namespace

int resolvePackedSong(PackedSong& p, int kind, const char** message) {
    return resolvePackedSong(p, kind, relocationSettings(), message);
}

// Takes everything placement-dependent from its arguments, so a caller can resolve a song for
// another address without changing the global settings.
int resolvePackedSong(PackedSong& p, int kind, const RelocationSettings& with, const char** message) {
    const uint16_t start = with.at.start;
    // Gamemusic data is laid out from 0, so its pointers count from the start of the data; an area
    // $200 bytes in is $0200 there, but $1200 for a Standard song at $1000.
    const PackedLayout layout = layoutPackedSong(p, kind == kPlayroutineGamemusic ? 0 : start);
    resolvePointers(p, layout);
    // Gamemusic ends here with its short header: there is no relocation walk that could fail, and
    // message is left untouched.
    if (kind == kPlayroutineGamemusic) {
        writeGamemusicHeader(p);
        return 1;
    }
    const RelocationTargets targets{layout, p.subtunes, p.patterns, start,
                                    with.at.sid1, with.at.sid2,
                                    with.speedMultiplier, with.hardRestartFrames,
                                    with.hardRestartAdsr, p.author};
    return relocatePlayroutine(p.image.get(), p.imageSize, kind, targets, message);
}

RelocationSettings relocationSettings() {
    return RelocationSettings{packedPlacement(), settings.speedMultiplier, settings.hardRestartFrames,
                              settings.hardRestartAdsr};
}

PackedFileInfo packedFileInfo() {
    // The cast loses nothing once boundPackerSettings has masked the start address to 16 bits.
    return PackedFileInfo{settings.packFormat, uint16_t(settings.packStartAddress),
                          settings.speedMultiplier, settings.ntscTiming, settings.sidModel,
                          settings.sid2Address};
}

SidAddressChoice sidAddressChoice(int total) {
    return SidAddressChoice{settings.playroutineKind, settings.packFormat,   settings.packStartAddress, total,
                            settings.speedMultiplier, settings.sid1Address, settings.sid2Address};
}

C64Placement packedPlacement() {
    return C64Placement{uint16_t(settings.packStartAddress), uint16_t(settings.sid1Address),
                        uint16_t(settings.sid2Address)};
}

const char* packFormatExtension(int format) {
    // An unknown format gives null rather than an index outside the table.
    return format >= 0 && format < kPackFormats ? kFormats[format].extension : nullptr;
}

// Returns null when the address is usable, otherwise the last failing check, the same one the
// start menu leaves visible. The text is a format string that still expects the start address, not
// a finished message.
const char* startAddressProblem(int start, int total) {
    const char* failing[kStartCheckCount];
    const int count = failingStartChecks(start, total, failing);
    return count ? failing[count - 1] : nullptr;
}

// Brings stored settings into range before any menu uses them: kind and format index tables, so a
// bad value falls back to Standard or PRG. The start address is cut to its page ($1234 becomes
// $1200), while the SID addresses are only cut to 16 bits and keep an odd position until they are
// stepped.
void boundPackerSettings() {
    Settings& s = settings;
    if (s.playroutineKind < 0 || s.playroutineKind >= kPlayroutineKinds) s.playroutineKind = kPlayroutineStandard;
    if (s.packFormat < 0 || s.packFormat >= kPackFormats) s.packFormat = kFormatPrg;
    s.packStartAddress &= kPageMask;
    s.sid1Address &= kAddressMask;
    s.sid2Address &= kAddressMask;
}

void runPacker() {
    // Playback stops and the settings are bounded before the first menu draws from them. The
    // editor screen is redrawn however the run ended.
    stopPlay();
    boundPackerSettings();
    runSteps();   // the packed song lives only inside
    drawFullScreen();
}
