// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/cycles_command.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player_image.h"
#include "packer/packer_dialog.h"
#include "packer/play_cost.h"
#include "packer/song_packer.h"
#include "player/player_lock.h"
#include "shell/export_command.h"
#include "song/settings.h"
#include "song/song.h"

namespace {

constexpr int kFailure = 1;
constexpr int kLimitSeconds = 600;
constexpr int kPalFramesPerSecond = 50;
constexpr int kNtscFramesPerSecond = 60;
constexpr int kPalLines = 312;
constexpr int kNtscLines = 263;

// The routine's variables: fields of blocks A and D (playerVariable).
constexpr int kBlockA = 0;
constexpr int kBlockD = 3;
constexpr int kRunCounter = 2;       // block A: empty-row run counter, counts up to 0
constexpr int kOrderPosition = 5;    // block A: the next orderlist entry to read
constexpr int kRowPosition = 6;      // block A: byte offset of the next packed row
constexpr int kSongIndex = 1;        // block D: the channel's songtable entry, 6 x subtune + channel
constexpr int kPatternIndex = 2;     // block D: the pattern being played
constexpr uint8_t kRowPositionEnded = 0xFF;
constexpr uint8_t kEmptyRunFirst = 0xC0;


// Where a channel stood, in the song's terms: the orderlist entry that gave its pattern and
// the pattern row it fetched last; -1 before its first orderlist entry was read.
struct ChannelPlace {
    int position = -1;
    int pattern = -1;
    int row = -1;
};

struct SubtuneCycles {
    int subtune = 0;                 // the song's number
    int64_t calls = 0;
    uint64_t total = 0, worst = 0;
    int64_t worstCall = -1;
    int64_t silentCall = -1;         // the first call that wrote no SID register
    ChannelPlace places[kChannels];
};

uint8_t peek(const C64Machine& machine, int address) { return machine.memory.bytes[address & 0xFFFF]; }

// Rows before byte `offset` of the packed pattern at `address`: a byte below $60 starts a full
// row of three bytes, one below $C0 is a short row, the others up to $FE a run of empty rows.
int rowsBefore(const C64Machine& machine, int address, int offset) {
    int rows = 0;
    for (int at = 0; at < offset;) {
        const uint8_t b = peek(machine, address + at);
        if (b == kPackedPatternEnd) break;
        if (b < kPackedShortRow) {
            at += kRowBytes;
            ++rows;
        } else if (b < kEmptyRunFirst) {
            ++at;
            ++rows;
        } else {
            ++at;
            rows += 256 - b;
        }
    }
    return rows;
}

// Read from the variable blocks rather than from the tracker's player run alongside: the two
// routines may part where they are meant to differ, and this is where the C64 itself stands.
class CallWatch : public PlayCallWatch {
public:
    CallWatch(const PackedSong& packed, int start, int only)
        : layout_(layoutPackedSong(packed, uint16_t(start))), patterns_(packed.patterns),
          subtunes_(packed.subtunes), only_(only) {
        for (int k = 0; k < packed.subtunes; ++k) {
            if (only_ >= 0 && k != only_) continue;
            SubtuneCycles s;
            s.subtune = packed.subtuneNumbers[k];
            results.push_back(s);
        }
    }

    bool measures(int k) override {
        if (only_ >= 0 && k != only_) return false;
        current_ = only_ >= 0 ? 0 : k;
        return true;
    }

    void played(const C64Machine& machine, int, int call, uint64_t cycles) override {
        SubtuneCycles& s = results[size_t(current_)];
        ++s.calls;
        s.total += cycles;
        if (machine.memory.sidWrites.empty() && s.silentCall < 0) s.silentCall = call;
        if (cycles <= s.worst) return;
        s.worst = cycles;
        s.worstCall = call;
        for (int c = 0; c < kChannels; ++c) s.places[c] = placeOf(machine, c);
    }

    std::vector<SubtuneCycles> results;

private:
    ChannelPlace placeOf(const C64Machine& machine, int channel) const {
        const auto variable = [&](int block, int field) {
            return peek(machine, machine.at.start + playerVariable(block, channel, field));
        };
        ChannelPlace place;
        const int nextEntry = variable(kBlockA, kOrderPosition);
        if (nextEntry == 0) return place;
        place.pattern = variable(kBlockD, kPatternIndex);
        // The routine stops reading right after the pattern entry it takes, so normally the
        // entry before the next one gave the pattern. Anything else there (a transpose or a
        // repeat, after which it always reads on, or another pattern, where a jump back was the
        // last read) means the call's reads ran out: the channel stands at the entry it reads
        // next and plays its pattern again meanwhile.
        const int song = variable(kBlockD, kSongIndex);
        const int orderlist = peek(machine, layout_.songtable + song) |
                              peek(machine, layout_.songtable + kChannels * subtunes_ + song) << 8;
        const uint8_t before = peek(machine, orderlist + nextEntry - 1);
        const bool gavePattern = before < kOrderRepeatFirst && before == place.pattern;
        place.position = gavePattern ? nextEntry - 1 : nextEntry;
        if (place.pattern >= patterns_) return place;
        const int address = peek(machine, layout_.patternTable + place.pattern) |
                            peek(machine, layout_.patternTable + patterns_ + place.pattern) << 8;
        const uint8_t offset = variable(kBlockA, kRowPosition);
        const int total = rowsBefore(machine, address, 0x10000);
        const int next = offset == kRowPositionEnded
                             ? total
                             : rowsBefore(machine, address, offset) + int8_t(variable(kBlockA, kRunCounter));
        place.row = next > 0 ? next - 1 : 0;
        return place;
    }

    PackedLayout layout_;
    int patterns_;
    int subtunes_;
    int only_;
    int current_ = 0;
};

struct Machine {
    const char* name;
    int lineCycles, lines, frameCycles;
};
constexpr Machine kPal{"PAL", kPalLineCycles, kPalLines, kPalFrameCycles};
constexpr Machine kNtsc{"NTSC", kNtscLineCycles, kNtscLines, kNtscFrameCycles};

double lines(double cycles, const Machine& m) { return cycles / m.lineCycles; }

// One decimal, the same text in both outputs.
std::string decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

struct Report {
    std::string song;
    int multiplier, ntsc;
    bool toSongEnd;
    std::vector<SubtuneCycles> subtunes;
};

double average(const SubtuneCycles& s) { return s.calls ? double(s.total) / double(s.calls) : 0; }
uint64_t needed(const SubtuneCycles& s, int multiplier) { return s.worst * uint64_t(multiplier); }
int share(const SubtuneCycles& s, const Report& r, const Machine& m) {
    return int((needed(s, r.multiplier) * 100 + uint64_t(m.frameCycles) - 1) / uint64_t(m.frameCycles));
}
// What ended the measurement.
const char* endOf(const SubtuneCycles& s, const Report& r) {
    if (r.toSongEnd) return s.silentCall >= 0 ? "song end" : "limit";
    return "frames";
}

// As the editors show them: positions and patterns in hex, rows in decimal.
void printChannelRow(const char* label, const SubtuneCycles& s, int ChannelPlace::*field, const char* format) {
    std::printf("  %-9s", label);
    for (const ChannelPlace& p : s.places) {
        char value[16] = "--";
        if (p.*field >= 0) std::snprintf(value, sizeof value, format, p.*field);
        std::printf("  %4s", value);
    }
    std::printf("\n");
}

void printText(const Report& r) {
    const Machine& configured = r.ntsc ? kNtsc : kPal;
    std::printf("%s: x%d, %s\n", r.song.c_str(), r.multiplier, configured.name);
    for (const SubtuneCycles& s : r.subtunes) {
        const double avg = average(s);
        std::printf("Subtune %d: %lld calls (%s)\n", s.subtune, static_cast<long long>(s.calls), endOf(s, r));
        std::printf("  worst    %llu cycles, %s PAL lines, %s NTSC lines, call %lld, frame %lld\n",
                    static_cast<unsigned long long>(s.worst), decimal(lines(double(s.worst), kPal)).c_str(),
                    decimal(lines(double(s.worst), kNtsc)).c_str(), static_cast<long long>(s.worstCall),
                    static_cast<long long>(s.worstCall / r.multiplier));
        std::printf("  average  %s cycles, %s PAL lines, %s NTSC lines, %llu cycles in all\n", decimal(avg).c_str(),
                    decimal(lines(avg, kPal)).c_str(), decimal(lines(avg, kNtsc)).c_str(),
                    static_cast<unsigned long long>(s.total));
        for (const Machine* m : {&kPal, &kNtsc})
            std::printf("  x%d %-4s  %llu of %d cycles (%d%%), %s\n", r.multiplier, m->name,
                        static_cast<unsigned long long>(needed(s, r.multiplier)), m->frameCycles, share(s, r, *m),
                        needed(s, r.multiplier) <= uint64_t(m->frameCycles) ? "fits" : "does not fit");
        std::printf("  %-9s", "channel");
        for (int c = 1; c <= kChannels; ++c) std::printf("  %4d", c);
        std::printf("\n");
        printChannelRow("position", s, &ChannelPlace::position, "%02X");
        printChannelRow("pattern", s, &ChannelPlace::pattern, "%02X");
        printChannelRow("row", s, &ChannelPlace::row, "%02d");
    }
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void printJson(const Report& r) {
    std::printf("{\"song\":%s,\"multiplier\":%d,\"machine\":\"%s\",\"subtunes\":[", jsonString(r.song).c_str(),
                r.multiplier, r.ntsc ? "NTSC" : "PAL");
    for (size_t k = 0; k < r.subtunes.size(); ++k) {
        const SubtuneCycles& s = r.subtunes[k];
        const double avg = average(s);
        std::printf("%s{\"subtune\":%d,\"calls\":%lld,\"end\":\"%s\",\"worst_cycles\":%llu,\"worst_call\":%lld,"
                    "\"worst_frame\":%lld,\"total_cycles\":%llu,\"average_cycles\":%s,",
                    k ? "," : "", s.subtune, static_cast<long long>(s.calls), endOf(s, r),
                    static_cast<unsigned long long>(s.worst), static_cast<long long>(s.worstCall),
                    static_cast<long long>(s.worstCall / r.multiplier), static_cast<unsigned long long>(s.total),
                    decimal(avg).c_str());
        for (const Machine* m : {&kPal, &kNtsc}) {
            const char* name = m == &kPal ? "pal" : "ntsc";
            std::printf("\"%s\":{\"worst_lines\":%s,\"average_lines\":%s,\"frame_lines\":%d,\"frame_cycles\":%d,"
                        "\"needed_cycles\":%llu,\"share_percent\":%d,\"fits\":%s},",
                        name, decimal(lines(double(s.worst), *m)).c_str(), decimal(lines(avg, *m)).c_str(), m->lines,
                        m->frameCycles, static_cast<unsigned long long>(needed(s, r.multiplier)), share(s, r, *m),
                        needed(s, r.multiplier) <= uint64_t(m->frameCycles) ? "true" : "false");
        }
        std::printf("\"channels\":[");
        for (int c = 0; c < kChannels; ++c) {
            const ChannelPlace& p = s.places[c];
            std::printf("%s{\"position\":%d,\"pattern\":%d,\"row\":%d}", c ? "," : "", p.position, p.pattern, p.row);
        }
        std::printf("]}");
    }
    std::printf("]}\n");
}

}  // namespace

int reportPlayCycles(const CyclesRequest& request) {
    Settings& s = settings;
    boundPackerSettings();
    s.playroutineKind = kPlayroutineStandard;   // Gamemusic has no play routine to run
    std::unique_ptr<PackedSong> packed = packSongForExport(kPlayroutineStandard);
    if (!packed) return kFailure;
    int only = -1;
    if (request.subtune >= 0) {
        for (int k = 0; k < packed->subtunes; ++k)
            if (packed->subtuneNumbers[k] == request.subtune) only = k;
        if (only < 0) {
            exportFailure("%s has no packed subtune %d (an empty orderlist is not packed)", request.songPath.c_str(),
                 request.subtune);
            return kFailure;
        }
    }
    if (const char* problem = startAddressProblem(s.packStartAddress, packedTotalSize(*packed))) {
        failWithDialogMessage(problem, s.packStartAddress);
        return kFailure;
    }
    const char* message = nullptr;
    if (!resolvePackedSong(*packed, kPlayroutineStandard, &message)) {
        exportFailure("%s", message);
        return kFailure;
    }
    const int multiplier = s.speedMultiplier > 1 ? s.speedMultiplier : 1;
    const int framesPerSecond = s.ntscTiming ? kNtscFramesPerSecond : kPalFramesPerSecond;
    const int64_t frames = request.frames > 0 ? request.frames : int64_t(kLimitSeconds) * framesPerSecond;
    const int64_t calls = frames * multiplier;
    CallWatch watch(*packed, s.packStartAddress, only);
    const PlayCost cost =
        measurePlayCost(*packed, packedPlacement(), int(calls), &watch, request.frames > 0);
    if (cost.stuckSubtune >= 0) {
        exportFailure("subtune %d: %s does not return, the file would hang the C64", cost.stuckSubtune,
             cost.stuckInInit ? "init" : "a play call");
        return kFailure;
    }
    Report report{request.songPath, multiplier, s.ntscTiming ? 1 : 0, request.frames <= 0,
                  std::move(watch.results)};
    if (request.json) printJson(report);
    else printText(report);
    return 0;
}
