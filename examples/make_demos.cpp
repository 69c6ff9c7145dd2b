// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the demo songs of examples/ from the descriptions below: `make_demos FOLDER` saves
// night_ferry.sng and clockwork_garden.sng into FOLDER. Patterns are written as one text token
// per row, so the tunes can be read and changed here:
//   "a4" note (c, c#, d ... b and the octave 0..7), "." rest, "=" key off,
//   "~" a rest that keeps the vibrato of the held note going (command 4, kVibrato),
//   "_" a rest that goes on with the previous row's command (a slide over several rows),
//   "@N" after a note: instrument N (decimal) instead of the pattern's,
//   "!CXY" after a note or rest: command C with data XY (hex).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "song/song.h"
#include "song/song_file.h"

namespace {

constexpr uint8_t kVibrato = 0x32;   // swings every 5 frames, 2 x 16 per frame
constexpr int kBarRows = 16;

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "make_demos: %s: %s\n", what, text.c_str());
    std::exit(1);
}

uint8_t parseNote(const std::string& text, size_t& at) {
    static const char* const names = "c d ef g a b";
    const char letter = text[at];
    const char* found = std::strchr(names, letter);
    if (letter == ' ' || found == nullptr) fail("unknown row", text);
    int semitone = int(found - names);
    ++at;
    if (at < text.size() && text[at] == '#') {
        ++semitone;
        ++at;
    }
    const int octave = at < text.size() ? text[at++] - '0' : -1;
    if (octave < 0 || octave > 7) fail("bad octave", text);
    return uint8_t(octave * kNotesPerOctave + semitone);
}

// One row from its token; `instrument` is the pattern's instrument for notes without "@",
// `previous` the row before (for "_").
PatternRow parseRow(const std::string& token, int instrument, const PatternRow& previous) {
    PatternRow row{kNoteRest, 0, 0};
    size_t at = 0;
    if (token[0] == '_') {
        row.info = previous.info & kInfoCommandMask;
        row.data = previous.data;
        at = 1;
    } else if (token[0] == '.' || token[0] == '~') {
        if (token[0] == '~') row.info = 4, row.data = kVibrato;
        at = 1;
    } else if (token[0] == '=') {
        row.note = kNoteKeyOff;
        at = 1;
    } else {
        row.note = parseNote(token, at);
        row.info = uint8_t(instrument << kInfoInstrumentShift);
    }
    while (at < token.size()) {
        const char mark = token[at++];
        const size_t end = token.find_first_of("@!", at);
        const std::string value = token.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? token.size() : end;
        if (mark == '@') {
            row.info = uint8_t(std::atoi(value.c_str()) << kInfoInstrumentShift | (row.info & kInfoCommandMask));
        } else if (mark == '!') {
            const unsigned long command = std::strtoul(value.c_str(), nullptr, 16);
            row.info = uint8_t((row.info & ~kInfoCommandMask) | ((command >> 8) & kInfoCommandMask));
            row.data = uint8_t(command & 0xFF);
        }
    }
    return row;
}

// Writes pattern `number` from its tokens and returns the number, for the orderlists.
uint8_t pattern(int number, int instrument, const std::string& rows) {
    Pattern& p = song.patterns[number];
    std::istringstream in(rows);
    std::string token;
    int count = 0;
    PatternRow previous{kNoteRest, 0, 0};
    while (in >> token && count < kMaxPatternLength) {
        previous = parseRow(token, instrument, previous);
        p.rows[count++] = previous;
    }
    // Every pattern is one bar, so the six channels stay together.
    if (count != kBarRows || in >> token) fail("a pattern must have 16 rows", rows);
    p.rows[count] = PatternRow{kNoteEndRow, 0, 0};
    return uint8_t(number);
}

void orderlist(int subtune, int channel, const std::vector<uint8_t>& entries, uint8_t restart) {
    Orderlist& o = song.orderlists[subtune][channel];
    std::memset(o.bytes, 0, sizeof o.bytes);
    std::memcpy(o.bytes, entries.data(), entries.size());
    o.bytes[entries.size()] = kOrderEndMark;
    o.bytes[entries.size() + 1] = restart;
}

struct InstrumentSpec {
    const char* name;
    uint8_t attackDecay, sustainRelease, pulse, pulseSpeed, pulseLow, pulseHigh, filterStep;
    std::vector<WavePair> wave;   // the end mark included
};

void instrument(int number, const InstrumentSpec& spec) {
    Instrument& i = song.instruments[number];
    i = Instrument{spec.attackDecay, spec.sustainRelease, spec.pulse, spec.pulseSpeed,
                   spec.pulseLow, spec.pulseHigh, spec.filterStep, 0, {}};
    std::strncpy(i.name, spec.name, kInstrumentNameBytes);
    clearWavetable(song.wavetables[number]);
    for (size_t k = 0; k < spec.wave.size(); ++k) song.wavetables[number].pairs[k] = spec.wave[k];
}

void filterStep(int number, FilterStep step) { song.filterTable.steps[number] = step; }

void names(const char* name, const char* author, const char* copyright) {
    std::strncpy(song.name, name, kSongNameBytes - 1);
    std::strncpy(song.author, author, kSongNameBytes - 1);
    std::strncpy(song.copyright, copyright, kSongNameBytes - 1);
}

// Transpose entry for -16..+14 semitones; a repeat entry for 1..16 plays.
uint8_t T(int semitones) { return uint8_t(kOrderTransposeZero + semitones); }
uint8_t R(int plays) { return uint8_t(kOrderRepeatFirst + plays - 1); }

constexpr uint8_t kAbs = kWaveNoteAbsolute;
constexpr uint8_t kEnd = kWaveEndMark;

// Drums shared by both songs: the waveform starts with noise, the pitch is absolute.
const InstrumentSpec kKick{"Kick", 0x08, 0x00, 0x00, 0, 0, 0, 0,
    {{0x81, kAbs + 58}, {0x11, kAbs + 34}, {0x11, kAbs + 28}, {0x11, kAbs + 22}, {0x11, kAbs + 17}, {0x10, kAbs + 12}, {kEnd, 0}}};
const InstrumentSpec kSnare{"Snare", 0x09, 0x00, 0x80, 0, 0, 0, 0,
    {{0x81, kAbs + 72}, {0x41, kAbs + 44}, {0x41, kAbs + 40}, {0x81, kAbs + 68}, {0x81, kAbs + 64}, {kEnd, 0}}};
const InstrumentSpec kHat{"Hihat", 0x03, 0x00, 0x01, 0, 0, 0, 0, {{0x81, kAbs + 92}, {kEnd, 0}}};
const InstrumentSpec kOpenHat{"Open hat", 0x07, 0x00, 0x01, 0, 0, 0, 0, {{0x81, kAbs + 90}, {0x81, kAbs + 93}, {kEnd, 0}}};

// Night Ferry, A minor, six frames a row. Subtune 0: the tune, looping after its intro;
// subtune 1: a short ending that stops.
void nightFerry() {
    clearSong(kClearAll);
    names("Night Ferry", "tessduo examples", "2026 GPL-2.0-or-later");
    instrument(1, {"Bass", 0x09, 0xA8, 0x40, 0x30, 0x28, 0x90, 1, {{0x41, 0x0C}, {0x41, 0x00}, {kEnd, 0}}});
    instrument(2, {"Lead", 0x1A, 0xB9, 0x60, 0x18, 0x40, 0xB0, 0, {{0x21, 0x0C}, {0x41, 0x00}, {kEnd, 0}}});
    instrument(3, {"Minor chord", 0x0A, 0x88, 0x50, 0x40, 0x30, 0xA0, 4,
                   {{0x41, 0x00}, {0x41, 0x03}, {0x41, 0x07}, {kEnd, 1}}});
    instrument(4, {"Major chord", 0x0A, 0x88, 0x50, 0x40, 0x30, 0xA0, 4,
                   {{0x41, 0x00}, {0x41, 0x04}, {0x41, 0x07}, {kEnd, 1}}});
    instrument(5, kKick);
    instrument(6, kSnare);
    instrument(7, kHat);
    instrument(8, {"Echo", 0x4A, 0x68, 0x81, 0x10, 0x50, 0xA0, 0, {{0x41, 0x00}, {kEnd, 0}}});
    instrument(9, kOpenHat);

    // Chip 1: the bass through a low-pass that opens and closes at each note.
    filterStep(1, {0xE1, 0x1F, 0x14, 2});
    filterStep(2, {0x00, 0x0C, 0x06, 3});
    filterStep(3, {0x00, 0x30, 0xFF, 0});
    // Chip 2: the chords through a slowly sweeping band-pass.
    filterStep(4, {0x81, 0x2F, 0x50, 5});
    filterStep(5, {0x00, 0x40, 0x01, 6});
    filterStep(6, {0x00, 0x40, 0xFF, 5});

    // Each pattern is one bar on A; the orderlists transpose it to F, C and G.
    const uint8_t bass = pattern(0x00, 1, "a1 . a2 . a1 a1 . a2 . a1 . a2 a1 . g2 a2");
    const uint8_t bassDrop = pattern(0x01, 1, "a1 . a2 . a1 a1 . a2 . a1 . a2!208 _ _ _ .");
    const uint8_t rest = pattern(0x02, 0, ". . . . . . . . . . . . . . . .");
    const uint8_t beat = pattern(0x03, 5, "c4 . . . c4@6 . . c4 . . c4 . c4@6 . . .");
    const uint8_t fill = pattern(0x04, 5, "c4 . . . c4@6 . . c4 . . c4@6 . c4@6 . c4@6 c4@6");
    const uint8_t minor = pattern(0x05, 3, "a3 . . = . . a3 . . = a3 . = . a3 =");
    const uint8_t major = pattern(0x06, 4, "a3 . . = . . a3 . . = a3 . = . a3 =");
    const uint8_t hats = pattern(0x07, 7, "c4 . c4 c4 c4@9 . c4 . c4 . c4 c4 c4@9 . c4 c4");
    const uint8_t leadA[4] = {
        pattern(0x08, 2, "a4 . c5 . e5 . ~ ~ d5 . c5 . b4 . c5 ."),
        pattern(0x09, 2, "a4 ~ ~ ~ ~ ~ ~ . f4 . g4 . a4 . c5 ."),
        pattern(0x0A, 2, "e5 ~ ~ ~ d5 . c5 . g5!330 _ _ ~ e5 . . ."),
        pattern(0x0B, 2, "d5 ~ ~ ~ ~ . b4 . g4 . a4 . b4 . d5 ."),
    };
    const uint8_t leadB[2] = {
        pattern(0x0C, 2, "c5 . d5 . e5 . g5 . a5!320 _ _ ~ g5 . e5 ."),
        pattern(0x0D, 2, "d5 ~ ~ ~ b4 . d5 . e5!318 _ _ _ ~ ~ = ."),
    };

    const std::vector<uint8_t> chords = {T(0), minor, T(-4), major, T(3), major, T(-2), major};
    std::vector<uint8_t> bassList;
    for (int pass = 0; pass < 3; ++pass)
        bassList.insert(bassList.end(), {T(0), bass, T(-4), bass, T(3), bass, T(-2), pass == 2 ? bassDrop : bass});
    std::vector<uint8_t> chordList;
    for (int pass = 0; pass < 3; ++pass) chordList.insert(chordList.end(), chords.begin(), chords.end());
    const std::vector<uint8_t> tune = {leadA[0], leadA[1], leadA[2], leadA[3], leadA[0], leadA[1], leadB[0], leadB[1]};
    std::vector<uint8_t> leadList = {R(4), rest};
    leadList.insert(leadList.end(), tune.begin(), tune.end());
    // The echo plays the tune an octave lower on the other chip.
    std::vector<uint8_t> echoList = {R(4), rest, T(-12)};
    echoList.insert(echoList.end(), tune.begin(), tune.end());

    orderlist(0, 0, bassList, 8);
    orderlist(0, 1, {R(4), rest, R(7), beat, fill}, 2);
    orderlist(0, 2, leadList, 2);
    orderlist(0, 3, chordList, 8);
    orderlist(0, 4, {R(4), hats, R(8), hats}, 2);
    orderlist(0, 5, echoList, 2);

    // Ending: one bar of A minor with a last phrase, then the player stops.
    const uint8_t endBass = pattern(0x0E, 1, "a1 . . . . . . . . . . . . . . =");
    const uint8_t endLead = pattern(0x0F, 2, "e5 . d5 . c5 . b4 . a4 ~ ~ ~ ~ ~ ~ =");
    const uint8_t endChord = pattern(0x10, 3, "a3 . . . . . . . . . . . . . . =");
    orderlist(1, 0, {endBass}, 1);
    orderlist(1, 1, {rest}, 1);
    orderlist(1, 2, {endLead}, 1);
    orderlist(1, 3, {endChord}, 1);
    orderlist(1, 4, {rest}, 1);
    orderlist(1, 5, {T(-12), endLead}, 2);
}

// Clockwork Garden, D dorian, swung by funktempo (rows of 7 and 5 frames). Subtune 0: the
// tune; subtune 1: the same tune a tone higher.
void clockworkGarden() {
    clearSong(kClearAll);
    names("Clockwork Garden", "tessduo examples", "2026 GPL-2.0-or-later");
    instrument(1, {"Lead", 0x28, 0xA9, 0x80, 0x20, 0x30, 0xC0, 0, {{0x41, 0x00}, {kEnd, 0}}});
    instrument(2, {"Minor 7 chord", 0x0A, 0x78, 0x40, 0x50, 0x20, 0xB0, 1,
                   {{0x21, 0x00}, {0x21, 0x03}, {0x21, 0x07}, {0x21, 0x0A}, {kEnd, 1}}});
    instrument(3, {"Major chord", 0x0A, 0x78, 0x40, 0x50, 0x20, 0xB0, 1,
                   {{0x21, 0x00}, {0x21, 0x04}, {0x21, 0x07}, {kEnd, 1}}});
    instrument(4, {"Hihat", 0x03, 0x00, 0x01, 0, 0, 0, 0, {{0x81, kAbs + 92}, {kEnd, 0}}});
    instrument(5, {"Synth bass", 0x0B, 0x99, 0x30, 0x40, 0x20, 0x80, 4, {{0x41, 0x00}, {0x21, 0x00}, {0x41, 0x00}, {kEnd, 0}}});
    instrument(6, kKick);
    instrument(7, kSnare);
    instrument(8, {"Blip", 0x05, 0x00, 0x20, 0x00, 0x00, 0x00, 0, {{0x11, 0x00}, {0x11, 0x0C}, {kEnd, 0}}});

    // Step 0: the two funktempo row lengths, 7 and 5 frames.
    filterStep(0, {0x80, 0x0F, 7, 5});
    // Chip 1: the chords through a low-pass that rises and falls.
    filterStep(1, {0xA2, 0x1F, 0x30, 2});
    filterStep(2, {0x00, 0x30, 0x02, 3});
    filterStep(3, {0x00, 0x30, 0xFE, 2});
    // Chip 2: the bass through a resonant low-pass with a quick closing sweep.
    filterStep(4, {0xC1, 0x1F, 0x60, 5});
    filterStep(5, {0x00, 0x14, 0xFD, 0});

    const uint8_t beat = pattern(0x00, 6, "c4!700 . c4@4 . c4@7 . c4@4 c4 c4 . c4@4 . c4@7 . c4@4 c4@4");
    const uint8_t beatFill = pattern(0x01, 6, "c4 . c4@4 . c4@7 . c4@4 c4 c4 . c4@7 . c4@7 c4@7 c4@7 c4@7");
    const uint8_t minor7 = pattern(0x02, 2, "d3 . . . = . d3 . . . d3 . = . d3 .");
    const uint8_t major = pattern(0x03, 3, "d3 . . . = . d3 . . . d3 . = . d3 .");
    const uint8_t hats = pattern(0x04, 4, "c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4 c4");
    const uint8_t bass = pattern(0x05, 5, "d2 . d3 d2 . d2 c3 . d2 . d3 . d2 c3 a2 c3");
    const uint8_t bassSlide = pattern(0x06, 5, "d2 . d3 d2 . d2 c3 . d2 . d3!110 _ _ _ d2!208 _");
    const uint8_t lead[4] = {
        pattern(0x07, 1, "d5 . f5 . a5 . g5 . f5 . e5 . d5 ~ ~ ~"),
        pattern(0x08, 1, "c5 . d5 . e5 . g5!320 _ _ ~ f5 . e5 . c5 ."),
        pattern(0x09, 1, "d5 . a5!340 _ ~ ~ c6 . a5 . g5 . f5 . e5 ."),
        pattern(0x0A, 1, "e5 ~ ~ ~ g5!320 _ _ ~ e5 . c5 . d5 ~ ~ ~"),
    };
    const uint8_t blips = pattern(0x0B, 8, ". . a5 . . . . . . . d6!120 . . . . .");
    const uint8_t blipsDown = pattern(0x0C, 8, ". . a5 . . . . . . . g5!230 . . . . .");

    // The second half, over F | C | G | Am7, climbs higher and leads back to D.
    const uint8_t leadB[4] = {
        pattern(0x0D, 1, "c6 . a5 . f5 . a5 . c6 . d6 . c6 ~ a5 ."),
        pattern(0x0E, 1, "g5 ~ ~ ~ e5 . g5 . c6!330 _ _ ~ g5 . e5 ."),
        pattern(0x0F, 1, "d5 . g5 . b5 . d6 . b5 . g5 . d5 ~ ~ ~"),
        pattern(0x10, 1, "e5 . g5 . a5 ~ ~ ~ c6 . b5 . a5 . g5 ."),
    };

    // Dm7 | G | Dm7 | C, then F | C | G | Am7: the chord and bass patterns are on D and
    // transposed.
    const std::vector<uint8_t> chordList = {T(0), minor7, T(5), major, T(0), minor7, T(-2), major,
                                            T(3), major,  T(-2), major, T(5), major, T(7), minor7};
    const std::vector<uint8_t> bassList = {T(0), bass, T(5), bass, T(0), bass, T(-2), bassSlide,
                                           T(3), bass, T(-2), bass, T(5), bass, T(7), bassSlide};
    for (int subtune = 0; subtune < 2; ++subtune) {
        const int up = subtune * 2;
        std::vector<uint8_t> chords, basses;
        for (size_t k = 0; k < chordList.size(); ++k) {
            const bool transpose = k % 2 == 0;
            chords.push_back(transpose ? uint8_t(chordList[k] + up) : chordList[k]);
            basses.push_back(transpose ? uint8_t(bassList[k] + up) : bassList[k]);
        }
        orderlist(subtune, 0, {T(up), lead[0], lead[1], lead[2], lead[3], leadB[0], leadB[1], leadB[2], leadB[3]}, 0);
        orderlist(subtune, 1, chords, 0);
        orderlist(subtune, 2, {R(8), hats}, 0);
        orderlist(subtune, 3, basses, 0);
        orderlist(subtune, 4, {R(3), beat, beatFill, R(3), beat, beatFill}, 0);
        orderlist(subtune, 5, {T(up), R(2), blips, R(2), blipsDown, R(2), blips, R(2), blipsDown}, 0);
    }
}

int save(const std::string& folder, const char* file) {
    std::string path = folder + "/" + file;
    if (saveSong(path) == 1) return 1;
    std::fprintf(stderr, "make_demos: cannot write %s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demos FOLDER\n");
        return 2;
    }
    nightFerry();
    if (!save(argv[1], "night_ferry.sng")) return 1;
    clockworkGarden();
    if (!save(argv[1], "clockwork_garden.sng")) return 1;
    return 0;
}
