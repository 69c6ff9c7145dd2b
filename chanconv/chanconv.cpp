// SPDX-License-Identifier: GPL-2.0-or-later
// chanconv: converts a song file between three orderlists per subtune (one chip) and six (two
// chips). Everything but the orderlist records is copied as it is.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kDefaultSourceChannels = 3;
constexpr int kDefaultDestinationChannels = 6;
// Patterns a file does not hold are never written back; 80 rows is the tool's own clear.
constexpr int kToolPatternLength = 80;

constexpr const char* kUsage =
    "Usage: CHANCONV <sourcesong> <dest.song> <source chn> <dest chn>\n"
    "To convert mono to stereo: source chn = 3, dest chn = 6\n"
    "To convert stereo to mono: source chn = 6, dest chn = 3 (channels 1-3 saved)";

// An unsigned decimal number at the start of `text`, or `fallback` when it does not start with
// one. A minus sign gives -1, which no channel count accepts.
long parseChannelCount(const char* text, int fallback) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return fallback;
    errno = 0;
    unsigned long value = std::strtoul(p, nullptr, 10);
    if (negative) return value == 0 ? 0 : -1;
    if (errno == ERANGE || value > static_cast<unsigned long>(kChannels)) return kChannels + 1;
    return static_cast<long>(value);
}

bool validChannelCount(long count) {
    return count >= 1 && count <= kChannels;
}

int usage() {
    std::printf("%s\n", kUsage);
    return kExitError;
}

int fail(const char* message) {
    std::fputs(message, stdout);
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const char* source = argv[1];
    const char* destination = argv[2];
    if (std::strcmp(source, destination) == 0)
        return fail("ERROR: Source and destination are not allowed to be the same.");

    long sourceChannels = parseChannelCount(argv[3], kDefaultSourceChannels);
    long destinationChannels = parseChannelCount(argv[4], kDefaultDestinationChannels);
    if (!validChannelCount(sourceChannels) || !validChannelCount(destinationChannels)) return usage();

    std::vector<uint8_t> bytes;
    defaultPatternLength = kToolPatternLength;
    SongLayout layout{};
    ByteReader in(bytes.data(), 0);
    if (!readFileBytes(source, maxSongFileBytes(static_cast<int>(sourceChannels)), bytes))
        return fail("ERROR: Couldn't load source song.");
    in = ByteReader(bytes.data(), bytes.size());
    if (!decodeSong(in, static_cast<int>(sourceChannels), &layout)) return fail("ERROR: Couldn't load source song.");

    layout.channels = static_cast<int>(destinationChannels);
    layout.copiedChannels = static_cast<int>(sourceChannels < destinationChannels ? sourceChannels : destinationChannels);
    ByteWriter out;
    encodeSong(out, layout);
    if (!writeFileAtomic(destination, out.bytes.data(), out.bytes.size()))
        return fail("ERROR: Couldn't save destination song.");
    return kExitOk;
}
