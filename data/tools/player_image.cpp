// SPDX-License-Identifier: GPL-2.0-or-later
#include "player_image.h"

#include <algorithm>
#include <cstdio>

#include "mos6502_opcodes.h"

namespace {

// Checks an assembled playroutine image against the fixed layout before it is accepted.
// checkPlayerImage first settles the size and the two entry jumps, then walkCode steps through the
// instructions and records where each one starts and where the markers are. The later checks on
// the init routine, the markers and the handler tables rest on that record, so the walk has to
// come before them. The first failure sets the message and ends the check.
constexpr uint8_t kJmpAbsolute = 0x4C;
constexpr int kTablesEnd = 0x040;
constexpr int kBlockC = 2;
constexpr int kInstrumentField = 6;
constexpr uint8_t kInstrumentOneTimesEight = 8;

std::string hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%03X", value);
    return text;
}

bool fail(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// The operand of a three-byte instruction must name the image, a packed area or a SID.
bool operandIsKnown(uint16_t operand) {
    // Accepts $4000-$47FF, $D400-$D5FF and the image's own $1000-$1665; an operand anywhere else
    // is refused.
    const int high = operand >> 8;
    if (high >= 0x40 && high <= 0x47) return true;
    if (high == 0xD4 || high == 0xD5) return true;
    return operand >= kPlayerAssembledAt && operand < kPlayerAssembledAt + kPlayerImageBytes;
}

bool walkCode(const std::vector<uint8_t>& image, PlayerImageWalk& walk, std::string& error) {
    int offset = 0;
    for (;;) {
        // Only an exact landing on $010 skips the tables. An instruction that straddles $010
        // leaves the walk inside them, which checkPlayerImage detects afterwards.
        if (offset == kPlayerStartTableOffset) offset = kTablesEnd;
        if (offset >= kPlayerTimingOffset) break;
        const uint8_t opcode = image[offset];
        // These two opcodes stop the relocation walk, so one inside the code would leave
        // everything after it unrelocated.
        if (opcode == 0x00 || opcode == 0x01)
            return fail(error, "opcode " + hex(opcode) + " at " + hex(offset) + " ends the walk early");
        walk.instructionStarts.push_back(offset);
        // The marker takes two bytes, itself and the one after it. It must be tested before the
        // opcode lookup, because $FF is not a documented opcode and would be refused there.
        if (opcode == kPlayerMarker) {
            walk.markers.push_back(offset);
            offset += 2;
            continue;
        }
        const OpcodeInfo& info = opcodeInfo(opcode);
        if (info.operation == Operation::Undocumented)
            return fail(error, "undocumented opcode " + hex(opcode) + " at " + hex(offset));
        const int length = instructionLength(info.mode);
        if (length == 3) {
            // Operands are stored low byte first. The reads stay inside the image: an instruction
            // starting at $4FC, the last possible offset, ends at $4FE.
            const uint16_t operand = static_cast<uint16_t>(image[offset + 1] | image[offset + 2] << 8);
            if (!operandIsKnown(operand))
                return fail(error, "operand at " + hex(offset) + " names no image, data area or SID");
        }
        offset += length;
    }
    // A two- or three-byte instruction at $4FC would step past $4FD, and the relocation walk would
    // then miss the zero byte that stops it.
    if (offset != kPlayerTimingOffset)
        return fail(error, "the last instruction runs into the timing mark counter");
    if (image[kPlayerTimingOffset] != 0x00) return fail(error, "the walk does not stop at the timing mark counter");
    return true;
}

bool isInstructionStart(const PlayerImageWalk& walk, int offset) {
    // The binary search needs ascending offsets, which holds because the walk only moves forward.
    return std::binary_search(walk.instructionStarts.begin(), walk.instructionStarts.end(), offset);
}

// The page (high byte as assembled) of the single JMP whose page holds every handler of the
// table, or -1.
int tablePage(const std::vector<uint8_t>& image, const PlayerImageWalk& walk, int table) {
    for (int start : walk.instructionStarts) {
        if (image[start] != kJmpAbsolute) continue;
        const int page = image[start + 2];
        bool all = true;
        for (int i = 0; i < kPlayerTableEntries && all; ++i) {
            // The table holds only low bytes; the high byte comes from the JMP. With page $12 and
            // entry $34 the handler is at $1234, offset $234. A page below the image gives a
            // negative target, which the next line rejects.
            const int target = (page << 8 | image[table + i]) - kPlayerAssembledAt;
            all = target >= kPlayerPlayOffset && isInstructionStart(walk, target);
        }
        if (all) return page;
    }
    return -1;
}

bool jumpsTo(const std::vector<uint8_t>& image, int offset, int target) {
    // For init at offset 0 the bytes must be 4C 06 10.
    return image[offset] == kJmpAbsolute && (image[offset + 1] | image[offset + 2] << 8) == kPlayerAssembledAt + target;
}

bool checkVariables(const std::vector<uint8_t>& image, std::string& error) {
    for (int block = 0; block < kPlayerBlocks; ++block) {
        // 42 / 7 = 6 channels per block, so the loops cover all 168 bytes from $4FE to $5A5.
        for (int channel = 0; channel < kPlayerBlockBytes / kPlayerChannelStride; ++channel) {
            for (int field = 0; field < kPlayerChannelStride; ++field) {
                const int at = playerVariable(block, channel, field);
                // Field 6 of block 2 starts at 8 in every channel, for channel 0 at $558; all
                // other variables start at zero.
                const uint8_t expected =
                    block == kBlockC && field == kInstrumentField ? kInstrumentOneTimesEight : 0;
                if (image[at] != expected) return fail(error, "variable at " + hex(at) + " is not its start value");
            }
        }
    }
    return true;
}

}  // namespace

int checkPlayerImage(const std::vector<uint8_t>& image, std::string& error, PlayerImageWalk* walkOut) {
    // The size comes first because the later checks index the image without bounds tests of their
    // own.
    if (image.size() != static_cast<size_t>(kPlayerImageBytes))
        return fail(error, "the image has " + std::to_string(image.size()) + " bytes, not 1638");
    if (!jumpsTo(image, 0, kPlayerInitOffset) || !jumpsTo(image, 3, kPlayerPlayOffset))
        return fail(error, "the image must start with JMP init ($1006) and JMP play ($1040)");
    PlayerImageWalk walk;
    if (!walkCode(image, walk, error)) return 0;
    // The init routine fills $006-$00F with whole instructions: the walk steps from it onto
    // $010 and over the tables, never into them.
    const bool intoTables = std::any_of(walk.instructionStarts.begin(), walk.instructionStarts.end(),
                                        [](int at) { return at >= kPlayerStartTableOffset && at < kTablesEnd; });
    if (intoTables || !isInstructionStart(walk, kPlayerInitOffset) || !isInstructionStart(walk, kPlayerPlayOffset))
        return fail(error, "the init routine does not end at $00F");
    if (walk.markers.size() != static_cast<size_t>(kPlayerParameterMarkers))
        return fail(error, std::to_string(walk.markers.size()) + " parameter markers instead of 4");
    const int startPage = tablePage(image, walk, kPlayerStartTableOffset);
    const int effectPage = tablePage(image, walk, kPlayerEffectTableOffset);
    if (startPage < 0) return fail(error, "no JMP reaches every command start handler from one page");
    if (effectPage < 0) return fail(error, "no JMP reaches every continuous-effect handler from one page");
    // tablePage returns the first match, so one JMP could satisfy both tables; different pages
    // prove that two separate JMPs serve them.
    if (startPage == effectPage) return fail(error, "both handler tables use the same page");
    if (!checkVariables(image, error)) return 0;
    // The caller's walk is written only on success and stays untouched after a failure.
    if (walkOut) *walkOut = std::move(walk);
    return 1;
}
