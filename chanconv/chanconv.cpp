// SPDX-License-Identifier: GPL-2.0-or-later
// chanconv: converts a song file between three orderlists per subtune (one chip) and six (two
// chips). Everything but the orderlist records is copied as it is. Its errors keep their
// texts on standard output; the reason follows on standard error.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "song/channel_conversion.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kDefaultSourceChannels = 3;
constexpr int kDefaultDestinationChannels = 6;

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

void printUsage() { std::printf("%s\n", kUsage); }

int usage() {
    printUsage();
    return kExitError;
}

// Standard output and standard error are one file, pipe or terminal.
bool streamsShared() {
    struct stat out {}, err {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
           out.st_ino == err.st_ino;
}

// The reason on standard error, one line. The messages on standard output have no line end,
// so where both streams meet the reason starts a line of its own.
void explain(const std::string& reason, bool afterMessage) {
    std::fflush(stdout);
    if (afterMessage && streamsShared()) std::fputc('\n', stderr);
    std::fprintf(stderr, "chanconv: %s\n", reason.c_str());
}

int fail(const char* message, const std::string& reason) {
    std::fputs(message, stdout);
    explain(reason, true);
    return kExitError;
}

std::string systemReason(const char* path, int error) { return std::string(path) + ": " + std::strerror(error); }

// A count outside 1..6 gets the usage text; this says which argument it was.
bool checkChannelCount(long count, const char* argument) {
    if (validChannelCount(count)) return true;
    explain(std::string("channel count ") + argument + " is not 1 to " + std::to_string(kChannels), false);
    return false;
}

bool asksForHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && asksForHelp(argv[1])) {
        printUsage();
        return kExitOk;
    }
    if (argc < 5) return usage();
    const char* source = argv[1];
    const char* destination = argv[2];
    if (std::strcmp(source, destination) == 0)
        return fail("ERROR: Source and destination are not allowed to be the same.",
                    std::string(source) + " is both the source and the destination");

    long sourceChannels = parseChannelCount(argv[3], kDefaultSourceChannels);
    long destinationChannels = parseChannelCount(argv[4], kDefaultDestinationChannels);
    if (!checkChannelCount(sourceChannels, argv[3]) || !checkChannelCount(destinationChannels, argv[4]))
        return usage();

    std::vector<uint8_t> bytes;
    if (!readFileBytes(source, maxSongFileBytes(static_cast<int>(sourceChannels)), bytes))
        return fail("ERROR: Couldn't load source song.", systemReason(source, errno));
    ByteWriter out;
    if (!convertSongChannels(bytes.data(), bytes.size(), static_cast<int>(sourceChannels),
                             static_cast<int>(destinationChannels), out))
        return fail("ERROR: Couldn't load source song.", std::string(source) + ": not a song file");
    if (!writeFileAtomic(destination, out.bytes.data(), out.bytes.size()))
        return fail("ERROR: Couldn't save destination song.", systemReason(destination, errno));
    return kExitOk;
}
