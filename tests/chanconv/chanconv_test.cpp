// SPDX-License-Identifier: GPL-2.0-or-later
// chanconv run as a real process on real files.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "song/byte_stream.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song_test_support.h"

namespace {

// The child changes into the test's folder before execv, so a relative path here would be looked
// up from that folder and not from where the test program was started.
const std::string kChanconv = std::string(TESSDUO_BINARY_DIR) + "/chanconv";
// Compared as a whole with what the tool prints, so a change to the tool's wording, spacing or
// line breaks has to be made here too.
const std::string kUsage =
    "Usage: CHANCONV <sourcesong> <dest.song> <source chn> <dest chn>\n"
    "To convert mono to stereo: source chn = 3, dest chn = 6\n"
    "To convert stereo to mono: source chn = 6, dest chn = 3 (channels 1-3 saved)\n";

// The exit code says how far a run got: -1 when the pipes could not be made, 126 when the child
// could not enter its folder, 127 when the program could not be started, 1000 plus the signal
// number when a signal ended it, and otherwise the tool's own status.
struct ToolRun {
    int exitCode = -1;
    std::string output;   // standard output
    std::string errors;   // standard error; empty when `sharedStreams` sent it to output
};

// Everything the pipe's reading end gives until every writer has closed it.
std::string readAll(int fd) {
    std::string text;
    char buffer[512];
    // The loop ends on 0, the end of the stream, and also on -1, so a read error gives the text
    // collected so far. The byte count is passed to append because read adds no terminating zero.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs chanconv with `args` in folder `cwd`; a non-zero `fileSizeLimit` caps the size of the
// files it may write. With `sharedStreams` standard error goes into the same pipe as standard
// output, as on a terminal.
ToolRun chanconv(const std::vector<std::string>& args, const std::string& cwd, rlim_t fileSizeLimit = 0,
                 bool sharedStreams = false) {
    int outFds[2], errFds[2];
    ToolRun run;
    if (pipe(outFds) != 0) return run;
    if (pipe(errFds) != 0) {
        close(outFds[0]);
        close(outFds[1]);
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFds[1], STDOUT_FILENO);
        // With shared streams both descriptors refer to the same pipe, so the parent sees the two
        // texts in the order in which they were written.
        dup2(sharedStreams ? outFds[1] : errFds[1], STDERR_FILENO);
        // Only the copies on descriptors 1 and 2 stay open, so the parent's reads end once the
        // tool has exited.
        for (int fd : {outFds[0], outFds[1], errFds[0], errFds[1]}) close(fd);
        // _exit leaves out the exit handlers and the flushing of buffered output, which the forked
        // copy of the test program would otherwise run a second time.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        if (fileSizeLimit) {
            // By default this signal kills a process that writes past its limit. Ignored, the
            // write fails with EFBIG instead and the tool can report it. An ignored signal stays
            // ignored across execv, and so does the limit set below.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // execv wants an array of non-const pointers that ends in a null pointer, with the
        // program's name first. The strings themselves stay owned by the caller's vector, which
        // outlives the call.
        std::vector<char*> argv{const_cast<char*>(kChanconv.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kChanconv.c_str(), argv.data());
        _exit(127);
    }
    // The parent has to give up its own writing ends before it reads. While it held one, the pipe
    // would still have a writer and readAll would wait for ever.
    close(outFds[1]);
    close(errFds[1]);
    // The texts are a few lines, far below a pipe's buffer, so one pipe after the other.
    run.output = readAll(outFds[0]);
    run.errors = readAll(errFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Normal statuses go up to 255, so a value above 1000 can't be mistaken for one: a run ended
    // by signal 11 gives 1011.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return run;
}

// Googletest makes a new fixture object for each test, so each one has its own TempDir. The reset
// is for the tests that also build, save or load the global song inside this process.
class Chanconv : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        resetSongAndListeners();
    }
};

// A three-channel file of two subtunes, and its six-channel form.
SongFileBuilder monoSong(int channels) {
    // The content is the same for either channel count, apart from the empty orderlists added past
    // the third channel. That makes monoSong(6).build() the exact file expected from converting
    // monoSong(3) to six channels.
    SongFileBuilder f;
    f.channels = channels;
    f.orderlists.clear();
    f.name = "mono";
    // The first index is the subtune, the second the channel. The lists differ in length and
    // content, and one is empty, so lists that were swapped or shifted would show in a byte
    // comparison.
    const Bytes lists[2][3] = {{{0, 1}, {2}, {3, 0xD1, 4}}, {{1}, {}, {5, 0xF3, 0}}};
    for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 3; ++c) f.setOrderlist(s, c, SongFileBuilder::orderlist(lists[s][c], static_cast<uint8_t>(c)));
        for (int c = 3; c < channels; ++c) f.setOrderlist(s, c, SongFileBuilder::emptyOrderlist());
    }
    // Changes outside the orderlists, so that the comparisons also notice an instrument, pattern
    // or filter table that was not carried over.
    f.instruments[2] = SongFileBuilder::clearedInstrument();
    f.instruments[2][0] = 0x5A;
    f.patterns[4] = SongFileBuilder::restPattern(12);
    f.filterTable[9] = 0x44;
    return f;
}

TEST_F(Chanconv, UsageForFewerThanFourArguments) {
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b"}, {"a", "b", "3"}}) {
        ToolRun r = chanconv(args, dir.path);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ(kUsage, r.output);
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(Chanconv, ChannelCountsOutsideOneToSixGetTheUsage) {
    writeWholeFile(dir.file("a.sng"), monoSong(3).build());
    // Values below, above and far beyond the range. The twenty-digit number doesn't fit in 64
    // bits, so it must not wrap round to a count that would be accepted.
    for (auto [src, dst] : std::vector<std::pair<std::string, std::string>>{
             {"0", "6"}, {"3", "7"}, {"-3", "6"}, {"3", "-1"}, {"99999999999999999999", "6"}, {"3", "0"}}) {
        ToolRun r = chanconv({"a.sng", "b.sng", src, dst}, dir.path);
        EXPECT_EQ(1, r.exitCode) << src << " " << dst;
        EXPECT_EQ(kUsage, r.output) << src << " " << dst;
    }
    EXPECT_EQ(std::vector<std::string>{"a.sng"}, dir.entries());
}

TEST_F(Chanconv, MonoToStereoAddsThreeEmptyOrderlistsPerSubtune) {
    writeWholeFile(dir.file("mono.sng"), monoSong(3).build());
    ToolRun r = chanconv({"mono.sng", "stereo.sng", "3", "6"}, dir.path);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("", r.output);
    EXPECT_EQ("", r.errors);
    EXPECT_EQ(monoSong(6).build(), readWholeFile(dir.file("stereo.sng")));
}

TEST_F(Chanconv, StereoToMonoAndBackEmptiesChannelsFourToSix) {
    clearSong(kClearAll);
    // Channel c of subtune s holds the entry c + s, 0 to 5 in the first subtune and 1 to 6 in the
    // second, so neighbouring channels and the two subtunes can be told apart.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < kChannels; ++c) setOrderlistEntries(s, c, {static_cast<uint8_t>(c + s)}, 0);
    std::string path = dir.file("stereo.sng");
    ASSERT_EQ(1, saveSong(path));
    // Loading back.sng below replaces the global song, so the state to compare with has to be kept
    // before that.
    auto original = snapshotSong();

    ASSERT_EQ(0, chanconv({"stereo.sng", "mono.sng", "6", "3"}, dir.path).exitCode);
    ASSERT_EQ(0, chanconv({"mono.sng", "back.sng", "3", "6"}, dir.path).exitCode);
    ASSERT_EQ(1, loadSong(dir.file("back.sng")));
    for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(original->orderlists[s][c].bytes[0], song.orderlists[s][c].bytes[0]);
        for (int c = 3; c < kChannels; ++c) EXPECT_EQ(0, song.orderlistLength[s][c]) << s << " " << c;
    }
    expectSameStoredSong(*original, song, 2, 6, 3);
    // The tracker keeps both subtunes, though neither has six orderlists any more.
    EXPECT_EQ(2, layoutToSave().subtunes);
}

TEST_F(Chanconv, EqualCountsCopyTheFileByteForByte) {
    buildRichSong();
    std::string path = dir.file("rich.sng");
    ASSERT_EQ(1, saveSong(path));
    ASSERT_EQ(0, chanconv({"rich.sng", "copy.sng", "6", "6"}, dir.path).exitCode);
    EXPECT_EQ(readWholeFile(path), readWholeFile(dir.file("copy.sng")));

    writeWholeFile(dir.file("mono.sng"), monoSong(3).build());
    ASSERT_EQ(0, chanconv({"mono.sng", "mono2.sng", "3", "3"}, dir.path).exitCode);
    EXPECT_EQ(monoSong(3).build(), readWholeFile(dir.file("mono2.sng")));
}

TEST_F(Chanconv, KeepsTheSubtuneAndPatternCountsOfItsSource) {
    // Subtune 2 is empty and pattern 9 is stored but unused: the tool keeps both as they are.
    SongFileBuilder f = monoSong(3);
    // With the subtunes numbered from 0, this is the third one, right after the two that monoSong
    // fills.
    for (int c = 0; c < 3; ++c) f.setOrderlist(2, c, SongFileBuilder::emptyOrderlist());
    while (f.patterns.size() < 10) f.patterns.push_back(SongFileBuilder::restPattern(64));
    writeWholeFile(dir.file("in.sng"), f.build());
    ASSERT_EQ(0, chanconv({"in.sng", "out.sng", "3", "3"}, dir.path).exitCode);
    EXPECT_EQ(f.build(), readWholeFile(dir.file("out.sng")));
}

TEST_F(Chanconv, NonNumericCountsMeanThreeToSix) {
    writeWholeFile(dir.file("a.sng"), monoSong(3).build());
    // Text without leading digits is not treated as the number 0: "0" as the source count gets the
    // usage, while "x" falls back to the default.
    ToolRun r = chanconv({"a.sng", "b.sng", "x", "y"}, dir.path);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(monoSong(6).build(), readWholeFile(dir.file("b.sng")));

    // Leading digits count, further arguments are ignored.
    r = chanconv({"a.sng", "c.sng", "3ch", "6ch", "extra"}, dir.path);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(monoSong(6).build(), readWholeFile(dir.file("c.sng")));
}

TEST_F(Chanconv, OneChannelLayouts) {
    SongFileBuilder one;
    one.channels = 1;
    // With one channel there is a single orderlist per subtune, so these two belong to subtunes 0
    // and 1.
    one.orderlists = {SongFileBuilder::orderlist({0, 3}, 1), SongFileBuilder::orderlist({2}, 0)};
    writeWholeFile(dir.file("one.sng"), one.build());
    ASSERT_EQ(0, chanconv({"one.sng", "six.sng", "1", "6"}, dir.path).exitCode);
    SongFileBuilder six = one;
    six.channels = 6;
    // The copied lists are laid out for one channel per subtune, so they are dropped and set again
    // by subtune and channel.
    six.orderlists.clear();
    six.setOrderlist(0, 0, SongFileBuilder::orderlist({0, 3}, 1));
    six.setOrderlist(1, 0, SongFileBuilder::orderlist({2}, 0));
    EXPECT_EQ(six.build(), readWholeFile(dir.file("six.sng")));

    ASSERT_EQ(0, chanconv({"six.sng", "back.sng", "6", "1"}, dir.path).exitCode);
    EXPECT_EQ(one.build(), readWholeFile(dir.file("back.sng")));
}

TEST_F(Chanconv, SameNameIsRefusedButAnotherSpellingConvertsInPlace) {
    const Bytes mono = monoSong(3).build();
    writeWholeFile(dir.file("a.sng"), mono);
    ToolRun r = chanconv({"a.sng", "a.sng", "3", "6"}, dir.path);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("ERROR: Source and destination are not allowed to be the same.", r.output);
    EXPECT_EQ(mono, readWholeFile(dir.file("a.sng")));

    // The same-name check comes before the counts are looked at.
    r = chanconv({"a.sng", "a.sng", "9", "9"}, dir.path);
    EXPECT_EQ("ERROR: Source and destination are not allowed to be the same.", r.output);

    // The names are compared as text, so this spelling of the same file gets through. Converting
    // in place then depends on the source having been read in full before the destination is
    // replaced.
    r = chanconv({"a.sng", "./a.sng", "3", "6"}, dir.path);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(monoSong(6).build(), readWholeFile(dir.file("a.sng")));
    EXPECT_EQ(std::vector<std::string>{"a.sng"}, dir.entries());
}

TEST_F(Chanconv, UnreadableSourceWritesNothing) {
    Bytes wrong = monoSong(3).build();
    wrong[0] = 'X';
    writeWholeFile(dir.file("wrong.sng"), wrong);
    writeWholeFile(dir.file("short.sng"), {'T', 'S'});
    // Four ways to fail: no such file, a wrong first byte, a file of only two bytes, and a folder
    // in place of a file.
    for (const char* source : {"missing.sng", "wrong.sng", "short.sng", "."}) {
        ToolRun r = chanconv({source, "out.sng", "3", "6"}, dir.path);
        EXPECT_EQ(1, r.exitCode) << source;
        EXPECT_EQ("ERROR: Couldn't load source song.", r.output) << source;
    }
    EXPECT_EQ((std::vector<std::string>{"short.sng", "wrong.sng"}), dir.entries());
}

TEST_F(Chanconv, DestinationThatCannotBeWrittenKeepsItsOldContents) {
    writeWholeFile(dir.file("a.sng"), monoSong(3).build());
    ToolRun r = chanconv({"a.sng", "no/such/dir.sng", "3", "6"}, dir.path);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("ERROR: Couldn't save destination song.", r.output);

    const Bytes old{'o', 'l', 'd'};
    writeWholeFile(dir.file("b.sng"), old);
    r = chanconv({"a.sng", "b.sng", "3", "6"}, dir.path, 1000);   // the disk "fills" at 1000 bytes
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("ERROR: Couldn't save destination song.", r.output);
    // The old contents survive a write that fails part of the way, so the tool can't write
    // straight over the destination. The listing below also shows that no partial file stays
    // behind.
    EXPECT_EQ(old, readWholeFile(dir.file("b.sng")));
    EXPECT_EQ((std::vector<std::string>{"a.sng", "b.sng"}), dir.entries());
}

TEST_F(Chanconv, TruncatedSourceConvertsWhatWasRead) {
    Bytes mono = monoSong(3).build();
    // Both layouts end with the same table, so the last 100 bytes of the six-channel file are the
    // ones missing here: 25 steps of 4 bytes.
    mono.resize(mono.size() - 100);   // inside the filter table
    writeWholeFile(dir.file("cut.sng"), mono);
    ToolRun r = chanconv({"cut.sng", "out.sng", "3", "6"}, dir.path);
    EXPECT_EQ(0, r.exitCode);
    Bytes out = readWholeFile(dir.file("out.sng"));
    Bytes expected = monoSong(6).build();
    // An assertion, because the comparisons below index and iterate on the strength of equal
    // sizes.
    ASSERT_EQ(expected.size(), out.size());
    // Everything before the cut is the file's; the unread steps are cleared ones.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 100, out.begin()));
    for (size_t i = out.size() - 100; i < out.size(); i += 4) EXPECT_EQ(0x80, out[i]) << i;
}

TEST_F(Chanconv, HelpPrintsTheUsageAndSucceeds) {
    for (const char* option : {"--help", "-h"}) {
        ToolRun r = chanconv({option}, dir.path);
        // The same text as for too few arguments, but with status 0: a lone "a" gives 1.
        EXPECT_EQ(0, r.exitCode) << option;
        EXPECT_EQ(kUsage, r.output) << option;
        EXPECT_EQ("", r.errors) << option;
    }
    EXPECT_TRUE(dir.entries().empty());
}

struct FailureCase {
    std::vector<std::string> args;
    rlim_t fileSizeLimit;
    std::string output;   // standard output, as it always was
    std::string errors;   // the reason on standard error
};

// Each failure keeps its message and status and says why on standard error, one line.
TEST_F(Chanconv, EachFailureSaysWhyOnStandardError) {
    writeWholeFile(dir.file("a.sng"), monoSong(3).build());
    writeWholeFile(dir.file("b.sng"), {'o', 'l', 'd'});
    writeWholeFile(dir.file("notes.txt"), {'h', 'e', 'l', 'l', 'o'});
    writeWholeFile(dir.file("short.sng"), {'T', 'S'});
    const std::string load = "ERROR: Couldn't load source song.", save = "ERROR: Couldn't save destination song.";
    // The system's own wording is used, so the expected text follows the platform on which the
    // test runs.
    auto reason = [](const std::string& name, int error) {
        return "chanconv: " + name + ": " + std::strerror(error) + "\n";
    };
    const FailureCase cases[] = {
        {{"a.sng", "a.sng", "3", "6"}, 0, "ERROR: Source and destination are not allowed to be the same.",
         "chanconv: a.sng is both the source and the destination\n"},
        {{"missing.sng", "out.sng", "3", "6"}, 0, load, reason("missing.sng", ENOENT)},
        {{".", "out.sng", "3", "6"}, 0, load, reason(".", EISDIR)},
        {{"notes.txt", "out.sng", "3", "6"}, 0, load, "chanconv: notes.txt: not a song file\n"},
        {{"short.sng", "out.sng", "3", "6"}, 0, load, "chanconv: short.sng: not a song file\n"},
        {{"a.sng", "no/such/dir.sng", "3", "6"}, 0, save, reason("no/such/dir.sng", ENOENT)},
        {{"a.sng", "b.sng", "3", "6"}, 1000, save, reason("b.sng", EFBIG)},
        {{"a.sng", "out.sng", "7", "6"}, 0, kUsage, "chanconv: channel count 7 is not 1 to 6\n"},
        {{"a.sng", "out.sng", "3", "-1"}, 0, kUsage, "chanconv: channel count -1 is not 1 to 6\n"},
    };
    for (const FailureCase& c : cases) {
        // Names the failing row in the messages. It reads four arguments, so each row has to
        // supply that many.
        const std::string what = c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args[3];
        ToolRun r = chanconv(c.args, dir.path, c.fileSizeLimit);
        EXPECT_EQ(1, r.exitCode) << what;
        EXPECT_EQ(c.output, r.output) << what;
        EXPECT_EQ(c.errors, r.errors) << what;
    }
    // The rows share one folder and most of them reuse a.sng, so a failure that removed a file or
    // left one behind, such as out.sng, would show here.
    EXPECT_EQ((std::vector<std::string>{"a.sng", "b.sng", "notes.txt", "short.sng"}), dir.entries());
}

// Where both streams go to one place, the reason starts on a line of its own.
TEST_F(Chanconv, OnOneStreamTheReasonStartsOnItsOwnLine) {
    ToolRun r = chanconv({"missing.sng", "out.sng", "3", "6"}, dir.path, 0, true);
    EXPECT_EQ(1, r.exitCode);
    // On separate pipes the message on standard output has no line break at its end. Here one
    // stands between the two texts, so the tool has to add it when both streams share a
    // destination, and the message has to be flushed before the reason is written.
    EXPECT_EQ("ERROR: Couldn't load source song.\nchanconv: missing.sng: " + std::string(std::strerror(ENOENT)) + "\n",
              r.output);
}

}  // namespace
