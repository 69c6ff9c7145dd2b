// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/song.h"

#include <cstring>

#include "song/listener_list.h"

// Holds the one global song and resets, measures and scans its tables. Clearing runs the
// registered listeners first, then rewrites the selected tables, then recounts, so the derived
// lengths match the new bytes. Those lengths are a cache: code that edits a pattern or orderlist
// has to call a recount afterwards. Static storage starts as zeros, which is not a cleared song: a
// zero note byte is C-0 and a zero orderlist byte plays pattern 0, with no end mark anywhere.
Song song;
int defaultPatternLength = kStartPatternLength;

namespace {

ListenerList<ClearListener> clearListeners;

// A nonzero control byte keeps this from being a modulation step: resonance 8, no voice routed, no
// filter mode, volume 15, cutoff kept, then stop.
constexpr FilterStep kClearedFilterStep{0x80, 0x0F, 0x00, 0x00};

// Subtune 0 gets one entry per channel, its own number: channel 2 becomes 02 FF 00. Every other
// subtune starts at the end mark, FF 00, and so has length 0.
void clearOrderlists() {
    for (int s = 0; s < kSubtunes; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            uint8_t* bytes = song.orderlists[s][c].bytes;
            std::memset(bytes, 0, kOrderlistBytes);
            int i = 0;
            if (s == 0) bytes[i++] = static_cast<uint8_t>(c);
            bytes[i++] = kOrderEndMark;
            bytes[i] = 0;   // restart at entry 0
        }
    }
}

void clearNames() {
    std::memset(song.name, 0, sizeof song.name);
    std::memset(song.author, 0, sizeof song.author);
    std::memset(song.copyright, 0, sizeof song.copyright);
}

void clearInstruments() {
    std::memset(song.instruments, 0, sizeof song.instruments);
    for (Wavetable& w : song.wavetables) clearWavetable(w);
}

}  // namespace

void addClearListener(ClearListener listener) {
    clearListeners.add(listener);
}

void removeClearListeners() {
    clearListeners.clear();
}

// Length 64 gives rests in rows 0..63 and end rows in 64..80. As the length is held to 80 at most,
// the last of the 81 rows is always an end row.
void clearPattern(Pattern& pattern, int length) {
    if (length < kMinPatternLength) length = kMinPatternLength;
    if (length > kMaxPatternLength) length = kMaxPatternLength;
    std::memset(&pattern, 0, sizeof pattern);
    for (int r = 0; r < kPatternRows; ++r)
        pattern.rows[r].note = r < length ? kNoteRest : kNoteEndRow;
}

void clearWavetable(Wavetable& wavetable) {
    std::memset(&wavetable, 0, sizeof wavetable);
    // Pair 2 ends the table after one zero pair; jump target 0 means stop. Pair 127 gets the same
    // mark, so a stop remains at the end when pair 2 is overwritten.
    wavetable.pairs[1] = {kWaveEndMark, 0};
    wavetable.pairs[kWavetablePairs - 1] = {kWaveEndMark, 0};
}

void clearFilterStep(FilterStep& step) {
    step = kClearedFilterStep;
}

void clearSong(const ClearSelection& selection) {
    clearListeners.notify(selection);

    if (selection.orderlists) clearOrderlists();
    if (selection.names) clearNames();
    if (selection.patterns)
        for (Pattern& p : song.patterns) clearPattern(p, defaultPatternLength);
    if (selection.instruments) clearInstruments();
    if (selection.filterTable)
        for (FilterStep& step : song.filterTable.steps) clearFilterStep(step);
    recountSong();
}

void clearSong(bool orderlists, bool patterns, bool instruments, bool filterTable, bool names) {
    clearSong(ClearSelection{orderlists, patterns, instruments, filterTable, names});
}

// Stops at 254 even without an end mark, which leaves bytes 254 and 255 for the mark and the
// restart position.
int countOrderlistEntries(const Orderlist& orderlist) {
    int n = 0;
    while (n < kMaxOrderlistEntries && orderlist.bytes[n] != kOrderEndMark) ++n;
    return n;
}

// Gives 81 when no row holds the end mark.
int countPatternRows(const Pattern& pattern) {
    int n = 0;
    while (n < kPatternRows && pattern.rows[n].note != kNoteEndRow) ++n;
    return n;
}

namespace {

// Relies on orderlistLength being current. Repeat and transpose bytes lie above 0xCF and are
// passed over; an empty list gives 0, the same as one that plays only pattern 0.
int highestPatternIn(const Song& s, int subtune, int channel) {
    int highest = 0;
    const Orderlist& o = s.orderlists[subtune][channel];
    for (int i = 0; i < s.orderlistLength[subtune][channel]; ++i)
        if (o.bytes[i] <= kOrderHighestPattern && o.bytes[i] > highest) highest = o.bytes[i];
    return highest;
}

}  // namespace

void recountSong() { recountSong(song); }

void recountSong(Song& target) {
    for (int p = 0; p < kPatterns; ++p) target.patternLength[p] = countPatternRows(target.patterns[p]);
    target.highestUsedPattern = 0;
    for (int s = 0; s < kSubtunes; ++s) {
        for (int c = 0; c < kChannels; ++c) {
            // Must precede highestPatternIn, which reads this length.
            target.orderlistLength[s][c] = countOrderlistEntries(target.orderlists[s][c]);
            int highest = highestPatternIn(target, s, c);
            if (highest > target.highestUsedPattern) target.highestUsedPattern = highest;
        }
    }
}

void recountCurrent(int pattern, int subtune, int channel) {
    if (pattern < 0 || pattern >= kPatterns || subtune < 0 || subtune >= kSubtunes || channel < 0 ||
        channel >= kChannels)
        return;
    song.patternLength[pattern] = countPatternRows(song.patterns[pattern]);
    song.orderlistLength[subtune][channel] = countOrderlistEntries(song.orderlists[subtune][channel]);
    // One orderlist cannot show that the maximum has dropped, since another may still play that
    // pattern; only recountSong lowers it.
    int highest = highestPatternIn(song, subtune, channel);
    if (highest > song.highestUsedPattern) song.highestUsedPattern = highest;
}

int highestUsedFilterStep() { return highestUsedFilterStep(song); }

// Rows behind a pattern's end row are ignored, but unused patterns, instruments and steps count
// too. With no reference the result is 1; a data byte of 0xFF gives 256, beyond the 64 steps of
// the table.
int highestUsedFilterStep(const Song& from) {
    int highest = 0;
    auto raise = [&highest](uint8_t v) {
        if (v > highest) highest = v;
    };
    for (const Pattern& p : from.patterns) {
        for (int r = 0; r < kPatternRows && p.rows[r].note != kNoteEndRow; ++r)
            if ((p.rows[r].info & kInfoCommandMask) == kCommandSetFilterStep) raise(p.rows[r].data);
    }
    for (const Instrument& i : from.instruments) raise(i.filterStep);
    for (const FilterStep& step : from.filterTable.steps) raise(step.next);
    return highest + 1;
}
