// SPDX-License-Identifier: GPL-2.0-or-later
#include "song/song_file.h"

#include <algorithm>
#include <cstring>

#include "song/file_io.h"
#include "song/listener_list.h"
#include "song/song.h"

namespace {

// Turns the song in memory into file bytes and back, and does the same for single instruments.
// Saving recounts the derived lengths, chooses a layout from them and then writes the records in a
// fixed order, which reading follows step by step. Reading changes nothing until the magic
// matches, then fills the cleared tables as far as the bytes reach and reports a shortfall
// separately from success. Loading works on the shared song, while encodeSong and its measuring
// helpers also accept another one. Listeners let outside code react to what a load changed.
ListenerList<SongLoadedListener> songLoadedListeners;
ListenerList<InstrumentFilterListener> instrumentFilterListeners;

constexpr size_t kMaxByteCount = 255;
// A record holds the pattern's rows and one end row, three bytes each, so 16 rows take 51 bytes.
constexpr int kMinPatternRecord = 3 * kMinPatternLength + 3;
constexpr int kMaxPatternRecord = 3 * kMaxPatternLength + 3;
constexpr PatternRow kClearedRow{kNoteRest, 0, 0};
// The length 1 counts the end mark alone; a record holds one byte more than its length says, here
// the 0.
constexpr uint8_t kEmptyOrderlistRecord[] = {1, kOrderEndMark, 0};

bool validInstrument(int instrument) {
    return instrument >= kFirstStoredInstrument && instrument < kInstruments;
}

// Copies up to `count` bytes into a table of `capacity` bytes and skips what does not fit.
// Returns 1 when all `count` bytes were there.
int readClipped(ByteReader& in, void* table, size_t capacity, size_t count) {
    size_t fits = std::min(count, capacity);
    if (in.readBytes(table, fits) < fits) return 0;
    // Skipping the excess puts the reader at the next record: a count of 255 for a table of 254
    // reads 254 bytes and skips one.
    return in.skip(count - fits) == count - fits;
}

void writeInstrumentRecord(ByteWriter& out, const Song& from, int instrument) {
    const Instrument& ins = from.instruments[instrument];
    int w = storedWavetableLength(from, instrument);
    // Seven fields come from memory, but the eighth is measured from the wavetable, because loads
    // and saves leave 1 in its place.
    out.writeBytes(&ins, kInstrumentFieldBytes - 1);
    out.writeByte(static_cast<uint8_t>(w));
    out.writeBytes(ins.name, kInstrumentNameBytes);
    out.writeBytes(from.wavetables[instrument].pairs, static_cast<size_t>(w));
}

// Reads fields 1..8 and the name into a record; returns the wavetable length W that field 8
// held (0 when it was not there) and leaves 1 in field 8.
int readInstrumentFields(ByteReader& in, Instrument& ins, int& complete) {
    size_t got = in.readBytes(&ins, kInstrumentFieldBytes);
    int w = got == kInstrumentFieldBytes ? ins.wavetableLength : 0;
    ins.wavetableLength = 1;
    // A short read can still return a nonzero length, so callers must look at `complete` before
    // they use it.
    complete = got == kInstrumentFieldBytes && in.readBytes(ins.name, kInstrumentNameBytes) == kInstrumentNameBytes;
    return w;
}

int readName(ByteReader& in, char* name) {
    int complete = in.readBytes(name, kSongNameBytes) == kSongNameBytes;
    name[kSongNameBytes - 1] = 0;   // names stay zero-terminated whatever the file holds
    return complete;
}

// Whether a count or length is one that these writers give; a file read with the wrong
// channel count soon holds one that is not.
bool writtenSubtuneCount(int n) { return n >= 1 && n <= kSubtunes; }
bool writtenPatternCount(int p) { return p >= 1 && p <= kPatterns; }
// Waveform tables are written in whole pairs, so 2, 4 and so on up to 254 pass, while 0, 3 and 255
// do not.
bool writtenWavetableLength(int w) { return w >= 2 && w <= kWavetableBytes && w % 2 == 0; }
bool writtenPatternLength(int l) { return l >= kMinPatternRecord && l <= kMaxPatternRecord && l % 3 == 0; }

// One orderlist record: L, then L + 1 bytes; null `orderlist` skips a subtune beyond the table.
int readOrderlistRecord(ByteReader& in, Orderlist* orderlist, bool& withinRanges) {
    uint8_t length;
    if (!in.readByte(length)) return 0;
    // The writers count the end mark, so their length is at least 1. A zero only clears the flag;
    // its single byte is still read to stay aligned.
    if (length == 0) withinRanges = false;
    size_t count = size_t{length} + 1;
    if (!orderlist) return in.skip(count) == count;
    if (in.readBytes(orderlist->bytes, count) < count) return 0;
    // Index `length` is the byte behind the end mark: two entries give length 3, with the mark at
    // index 2 and this byte at index 3.
    if (orderlist->bytes[length] == kOrderRestartTypo) orderlist->bytes[length] = kOrderEndMark;
    return 1;
}

// One pattern record: L, then L bytes; null `pattern` skips a pattern beyond the table. Row 80
// stays an end row, so a pattern never runs past its table.
int readPatternRecord(ByteReader& in, Pattern* pattern, bool& withinRanges) {
    uint8_t length;
    if (!in.readByte(length)) return 0;
    if (!writtenPatternLength(length)) withinRanges = false;
    if (!pattern) return in.skip(length) == length;
    int complete = readClipped(in, pattern, sizeof(Pattern), length);
    pattern->rows[kPatternRows - 1].note = kNoteEndRow;
    return complete;
}

// Returns 0 at the first shortfall and leaves everything read so far in the song. The sections
// carry no marks of their own, so each count and length must be consumed exactly for the next
// section to be found.
int readSongBody(ByteReader& in, int channels, SongLayout& counts, bool& withinRanges) {
    if (!readName(in, song.name) || !readName(in, song.author) || !readName(in, song.copyright)) return 0;

    uint8_t n;
    if (!in.readByte(n)) return 0;
    // This sets the flag for the first time; the later checks can only clear it.
    withinRanges = writtenSubtuneCount(n);
    counts.subtunes = std::min<int>(n, kSubtunes);
    // Runs to the count in the file, not the clipped one, so that records of surplus subtunes are
    // consumed too.
    for (int s = 0; s < n; ++s)
        for (int c = 0; c < channels; ++c)
            if (!readOrderlistRecord(in, s < kSubtunes ? &song.orderlists[s][c] : nullptr, withinRanges)) return 0;

    for (int i = kFirstStoredInstrument; i < kInstruments; ++i) {
        int complete;
        int w = readInstrumentFields(in, song.instruments[i], complete);
        if (complete && !writtenWavetableLength(w)) withinRanges = false;
        if (!complete || !readClipped(in, song.wavetables[i].pairs, kWavetableBytes, static_cast<size_t>(w))) return 0;
    }

    uint8_t p;
    if (!in.readByte(p)) return 0;
    if (!writtenPatternCount(p)) withinRanges = false;
    // Taken from the count byte before any pattern is read, so a file that ends inside its
    // patterns still reports the number it declared, clipped to the table.
    counts.patterns = std::min<int>(p, kPatterns);
    for (int i = 0; i < p; ++i)
        if (!readPatternRecord(in, i < kPatterns ? &song.patterns[i] : nullptr, withinRanges)) return 0;

    return in.readBytes(&song.filterTable, sizeof(FilterTable)) == sizeof(FilterTable);
}

// Points instrument `instrument` at a step equal to `step`, appending it after the highest step
// in use when there is none; drops it when the table is full.
void placeFilterStep(int instrument, const FilterStep& step) {
    Instrument& ins = song.instruments[instrument];
    // The search begins at 1 because a filterStep of 0 means that the instrument names no step.
    // Sharing an equal step keeps repeated loads of one instrument from using up the table.
    for (int j = 1; j < kFilterSteps; ++j) {
        if (std::memcmp(&song.filterTable.steps[j], &step, sizeof step) == 0) {
            ins.filterStep = static_cast<uint8_t>(j);
            instrumentFilterListeners.notify(j);
            return;
        }
    }
    int d = highestUsedFilterStep();
    // The instrument then keeps the 0 that decodeInstrument gave it, and no listener runs.
    if (d >= kFilterSteps) return;
    song.filterTable.steps[d] = step;
    ins.filterStep = static_cast<uint8_t>(d);
    instrumentFilterListeners.notify(d);
}

}  // namespace

int completeFileName(std::string& name, const char* extension) {
    // The dot is looked for in the whole path, so "songs.old/tune" gets no extension although its
    // last part has none.
    if (name.size() > kCompletableNameLength || name.find('.') != std::string::npos) return 0;
    name += extension;
    return 1;
}

int storedWavetableLength(int instrument) { return storedWavetableLength(song, instrument); }

int storedWavetableLength(const Song& from, int instrument) {
    const Wavetable& w = from.wavetables[instrument];
    // An end mark in the third pair (k = 2) gives 2 + 2 * 2 = 6 bytes, the mark's own pair
    // included.
    for (int k = 0; k < kWavetablePairs; ++k)
        if (w.pairs[k].waveform == kWaveEndMark) return 2 + 2 * k;
    return kWavetableBytes;
}

bool patternHoldsAnything(int pattern) { return patternHoldsAnything(song, pattern); }

bool patternHoldsAnything(const Song& from, int pattern) {
    int length = from.patternLength[pattern];
    // An unusual length counts as content by itself, so a pattern with only cleared rows is still
    // saved when its length was changed.
    if (length != defaultPatternLength) return true;
    const Pattern& p = from.patterns[pattern];
    for (int r = 0; r < length && r < kPatternRows; ++r) {
        const PatternRow& row = p.rows[r];
        if (row.note != kClearedRow.note || row.info != kClearedRow.info || row.data != kClearedRow.data) return true;
    }
    return false;
}

SongLayout layoutToSave() { return layoutToSave(song); }

SongLayout layoutToSave(const Song& from) {
    int subtunes = 1;
    // The last hit decides: with orderlists in subtunes 0 and 4 the count is 5, and the empty
    // subtunes between them are stored as well.
    for (int s = 0; s < kSubtunes; ++s)
        for (int c = 0; c < kChannels; ++c)
            if (from.orderlistLength[s][c] > 0) subtunes = s + 1;
    int highest = from.highestUsedPattern;
    // Patterns up to `highest` are stored anyway, so only those above it need a look. With 3 as
    // the highest used pattern and notes in pattern 9, ten patterns are saved.
    for (int p = highest + 1; p < kPatterns; ++p)
        if (patternHoldsAnything(from, p)) highest = p;
    return SongLayout{subtunes, highest + 1, kChannels, kChannels};
}

void encodeSong(ByteWriter& out, const SongLayout& layout) { encodeSong(out, song, layout); }

void encodeSong(ByteWriter& out, const Song& from, const SongLayout& layout) {
    // The clamps keep the loops below inside the tables and the counts in step with the records
    // that follow them.
    int subtunes = std::clamp(layout.subtunes, 0, kSubtunes);
    int patterns = std::clamp(layout.patterns, 0, kPatterns);
    int channels = std::clamp(layout.channels, 1, kChannels);
    int copied = std::clamp(layout.copiedChannels, 0, channels);

    out.writeBytes(kSongMagic, sizeof kSongMagic);
    out.writeBytes(from.name, kSongNameBytes);
    out.writeBytes(from.author, kSongNameBytes);
    out.writeBytes(from.copyright, kSongNameBytes);

    out.writeByte(static_cast<uint8_t>(subtunes));
    for (int s = 0; s < subtunes; ++s) {
        for (int c = 0; c < channels; ++c) {
            // The reader expects a record for each channel of each subtune, so a channel that is
            // not copied still needs one.
            if (c >= copied) {
                out.writeBytes(kEmptyOrderlistRecord, sizeof kEmptyOrderlistRecord);
                continue;
            }
            // Two entries give length 3, which counts the end mark; the write then takes four
            // bytes, the last being the one behind the mark.
            int length = std::min(from.orderlistLength[s][c], kMaxOrderlistEntries) + 1;
            out.writeByte(static_cast<uint8_t>(length));
            out.writeBytes(from.orderlists[s][c].bytes, static_cast<size_t>(length) + 1);
        }
    }

    for (int i = kFirstStoredInstrument; i < kInstruments; ++i) writeInstrumentRecord(out, from, i);

    out.writeByte(static_cast<uint8_t>(patterns));
    for (int p = 0; p < patterns; ++p) {
        // A pattern without an end row is written whole; its row 80 is the end row on reading.
        int rows = std::min(from.patternLength[p], kMaxPatternLength);
        // The extra three bytes are the end row: 64 rows make 3 * 64 + 3 = 195 bytes.
        int length = 3 * rows + 3;
        out.writeByte(static_cast<uint8_t>(length));
        out.writeBytes(from.patterns[p].rows, static_cast<size_t>(length));
    }

    out.writeBytes(&from.filterTable, sizeof(FilterTable));
}

int decodeSong(ByteReader& in, int channels, SongLayout* counts, bool* complete) {
    SongReading reading;
    const int decoded = decodeSong(in, channels, counts, &reading);
    // When the magic does not match, the caller's value stays as it was.
    if (decoded && complete) *complete = reading.complete;
    return decoded;
}

int decodeSong(ByteReader& in, int channels, SongLayout* counts, SongReading* reading) {
    channels = std::clamp(channels, 1, kChannels);
    char magic[sizeof kSongMagic];
    if (in.readBytes(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kSongMagic, sizeof magic) != 0)
        return 0;
    clearSong(kClearAll);
    SongLayout read{0, 0, channels, channels};
    bool withinRanges = false;
    const int whole = readSongBody(in, channels, read, withinRanges);
    // A read that stopped early may leave the range flag set, since the records it never reached
    // were not checked. Both results therefore depend on `whole`.
    if (reading) *reading = SongReading{whole != 0, whole != 0 && withinRanges};
    // Every stored instrument counts as loaded, also those a short file did not reach.
    for (int i = kFirstStoredInstrument; i < kInstruments; ++i) song.instruments[i].wavetableLength = 1;
    // The lengths kept beside the tables still belong to the cleared song here. layoutToSave,
    // encodeSong and loadedChannelPattern read them, so they must be brought up to date before
    // anyone uses the song.
    recountSong();
    if (counts) *counts = read;
    return 1;
}

void encodeInstrument(ByteWriter& out, int instrument) {
    if (!validInstrument(instrument)) return;
    out.writeBytes(kInstrumentMagic, sizeof kInstrumentMagic);
    writeInstrumentRecord(out, song, instrument);
    // A step number means something only within its own song, so the step's bytes travel with the
    // instrument. An instrument with step 0 gets no such bytes.
    uint8_t step = song.instruments[instrument].filterStep;
    if (step) out.writeBytes(&song.filterTable.steps[step & kFilterStepMask], sizeof(FilterStep));
}

int decodeInstrument(ByteReader& in, int instrument, bool* complete) {
    if (!validInstrument(instrument)) return 0;
    char magic[sizeof kInstrumentMagic];
    if (in.readBytes(magic, sizeof magic) != sizeof magic ||
        std::memcmp(magic, kInstrumentMagic, sizeof magic) != 0)
        return 0;

    Instrument& ins = song.instruments[instrument];
    Wavetable& wave = song.wavetables[instrument];
    // What a short file does not reach stays zero, as in a cleared instrument.
    std::memset(&ins, 0, sizeof ins);
    std::memset(&wave, 0, sizeof wave);
    // Set before the first read so that the early return below reports a short file without
    // further work.
    if (complete) *complete = false;
    int fields;
    int w = readInstrumentFields(in, ins, fields);
    // Field 7 named a step of the song the file came from; it is set again below only when
    // that step's bytes are in the file.
    bool hasStep = ins.filterStep != 0;
    ins.filterStep = 0;
    // Returns 1 even for a short file, because the old instrument is already gone by now. The
    // filter step stays 0 in that case.
    if (!fields || !readClipped(in, wave.pairs, kWavetableBytes, static_cast<size_t>(w))) return 1;

    FilterStep step;
    const bool stepThere = hasStep && in.readBytes(&step, sizeof step) == sizeof step;
    if (stepThere) placeFilterStep(instrument, step);
    // This speaks of the file alone: it is true even when the filter table had no room for the
    // step.
    if (complete) *complete = !hasStep || stepThere;
    return 1;
}

size_t maxSongFileBytes(int channels) {
    channels = std::clamp(channels, 1, kChannels);
    size_t names = 3 * kSongNameBytes;
    // The reader consumes surplus records as well, so the bound follows from what a count byte can
    // hold, not from the table sizes. Each orderlist takes up to 1 + 255 + 1 = 257 bytes, which
    // makes 255 * 6 * 257 = 393210 for six channels.
    size_t orderlists = kMaxByteCount * static_cast<size_t>(channels) * (1 + kMaxByteCount + 1);
    size_t instruments = (kInstruments - 1) * (sizeof(Instrument) + kMaxByteCount);
    size_t patterns = kMaxByteCount * (1 + kMaxByteCount);
    return sizeof kSongMagic + names + 1 + orderlists + instruments + 1 + patterns + sizeof(FilterTable);
}

void encodeSongForSave(ByteWriter& out) {
    // Must come first: both the layout and the record lengths are taken from the recounted values.
    recountSong();
    encodeSong(out, layoutToSave());
    for (int i = kFirstStoredInstrument; i < kInstruments; ++i) song.instruments[i].wavetableLength = 1;
}

void encodeSongCopy(ByteWriter& out, Song& copy) {
    // Recounting writes to the copy, which is why it is not const.
    recountSong(copy);
    encodeSong(out, copy, layoutToSave(copy));
}

void encodeInstrumentForSave(ByteWriter& out, int instrument) {
    if (!validInstrument(instrument)) return;
    encodeInstrument(out, instrument);
    song.instruments[instrument].wavetableLength = 1;
}

int saveSong(std::string& path) {
    // Completed before the write, so the caller's path has its extension even when the write
    // fails.
    completeFileName(path, kSongExtension);
    ByteWriter out;
    encodeSongForSave(out);
    return writeFileAtomic(path.c_str(), out.bytes.data(), out.bytes.size());
}

int loadSongFromBytes(const uint8_t* data, size_t size, bool* complete) {
    ByteReader in(data, size);
    if (!decodeSong(in, kChannels, nullptr, complete)) return 0;
    // Runs after decodeSong has recounted, so a listener can call loadedChannelPattern. It also
    // runs for a truncated song, since that has replaced the old one.
    songLoadedListeners.notify();
    return 1;
}

int loadSong(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), maxSongFileBytes(kChannels), bytes)) return 0;
    return loadSongFromBytes(bytes.data(), bytes.size());
}

int saveInstrument(std::string& path, int instrument) {
    // Checked before the path is touched, so a bad number leaves the name without an extension.
    if (!validInstrument(instrument)) return 0;
    completeFileName(path, kInstrumentExtension);
    ByteWriter out;
    encodeInstrumentForSave(out, instrument);
    return writeFileAtomic(path.c_str(), out.bytes.data(), out.bytes.size());
}

int loadInstrumentFromBytes(const uint8_t* data, size_t size, int instrument, bool* complete) {
    ByteReader in(data, size);
    // Song-loaded listeners do not run here; decodeInstrument itself notifies the filter listeners
    // when it places a step.
    return decodeInstrument(in, instrument, complete);
}

int loadInstrument(const std::string& path, int instrument) {
    if (!validInstrument(instrument)) return 0;
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), kMaxInstrumentFileBytes, bytes)) return 0;
    return loadInstrumentFromBytes(bytes.data(), bytes.size(), instrument);
}

void addSongLoadedListener(SongLoadedListener listener) {
    songLoadedListeners.add(listener);
}

void addInstrumentFilterListener(InstrumentFilterListener listener) {
    instrumentFilterListeners.add(listener);
}

void removeFileListeners() {
    songLoadedListeners.clear();
    instrumentFilterListeners.clear();
}

int loadedChannelPattern(int subtune, int channel) {
    // Numbers outside the tables give the same -1 as an empty orderlist.
    if (subtune < 0 || subtune >= kSubtunes || channel < 0 || channel >= kChannels) return -1;
    if (song.orderlistLength[subtune][channel] == 0) return -1;
    const uint8_t* entries = song.orderlists[subtune][channel].bytes;
    if (entries[0] <= kOrderHighestPattern) return entries[0];
    // Index 1 is filled even in a list of one entry, where it holds the end mark.
    if (entries[1] <= kOrderHighestPattern) return entries[1];
    return channel;
}
