// SPDX-License-Identifier: GPL-2.0-or-later
// Saves never destroy the previous file. Write failures are real: the process's file size
// limit (RLIMIT_FSIZE) makes the kernel refuse writes past a given size, as a full disk would,
// with SIGXFSZ ignored so the write returns EFBIG instead of ending the process.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "song/byte_stream.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song_test_support.h"

namespace {

// Limits the size of files this process may write while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool ok_ = false;
};

class AtomicSave : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        resetSongAndListeners();
    }
};

Bytes songBytesToSave() {
    ByteWriter out;
    encodeSongForSave(out);
    return out.bytes;
}

TEST_F(AtomicSave, FailedSongWriteLeavesTheOldFileByteForByte) {
    std::string path = dir.file("tune.sng");
    ASSERT_EQ(1, saveSong(path));
    const Bytes old = readWholeFile(path);

    buildRichSong();
    const size_t newSize = songBytesToSave().size();
    ASSERT_GT(newSize, old.size());
    for (size_t limit : {size_t{0}, size_t{1}, size_t{4096}, old.size(), newSize - 1}) {
        int saved;
        {
            FileSizeLimit guard(limit);
            ASSERT_TRUE(guard.ok());
            saved = saveSong(path);
        }
        EXPECT_EQ(0, saved) << "limit " << limit;
        EXPECT_EQ(old, readWholeFile(path)) << "limit " << limit;
        EXPECT_EQ(std::vector<std::string>{"tune.sng"}, dir.entries()) << "no temporary file is left behind";
    }

    // The same limit with room for the last byte lets the save through.
    const Bytes expected = songBytesToSave();
    {
        FileSizeLimit guard(newSize);
        ASSERT_TRUE(guard.ok());
        EXPECT_EQ(1, saveSong(path));
    }
    EXPECT_EQ(expected, readWholeFile(path));
    EXPECT_EQ(std::vector<std::string>{"tune.sng"}, dir.entries());
}

TEST_F(AtomicSave, FailedInstrumentWriteLeavesTheOldFile) {
    std::string path = dir.file("bass.ins");
    ASSERT_EQ(1, saveInstrument(path, 3));
    const Bytes old = readWholeFile(path);
    for (int k = 0; k < 100; ++k) song.wavetables[3].pairs[k] = {0x21, static_cast<uint8_t>(k)};
    {
        FileSizeLimit guard(old.size() + 10);
        ASSERT_TRUE(guard.ok());
        EXPECT_EQ(0, saveInstrument(path, 3));
    }
    EXPECT_EQ(old, readWholeFile(path));
    EXPECT_EQ(std::vector<std::string>{"bass.ins"}, dir.entries());
}

TEST_F(AtomicSave, FailedFirstSaveCreatesNothing) {
    std::string path = dir.file("new.sng");
    {
        FileSizeLimit guard(100);
        ASSERT_TRUE(guard.ok());
        EXPECT_EQ(0, saveSong(path));
    }
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(AtomicSave, TargetsThatCannotBeWrittenFailWithoutLeavingFiles) {
    std::filesystem::create_directory(dir.file("folder.sng"));
    writeWholeFile(dir.file("folder.sng/inside"), {1, 2, 3});
    std::string intoFolder = dir.file("folder.sng");
    EXPECT_EQ(0, saveSong(intoFolder));
    EXPECT_EQ((Bytes{1, 2, 3}), readWholeFile(dir.file("folder.sng/inside")));

    std::string missing = dir.file("no/such/folder/tune.sng");
    EXPECT_EQ(0, saveSong(missing));
    const uint8_t byte = 0;
    EXPECT_EQ(0, writeFileAtomic((dir.path + "/").c_str(), &byte, 1));
    EXPECT_EQ(0, writeFileAtomic("", &byte, 1));
    EXPECT_EQ(std::vector<std::string>{"folder.sng"}, dir.entries());
}

// What the user is told about a failed save or load comes from errno, so every failure
// leaves the reason there, also after the temporary file has been removed.
TEST_F(AtomicSave, FailuresLeaveTheReasonInErrno) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("folder.sng"));
    ASSERT_EQ(0, mkfifo(dir.file("pipe.sng").c_str(), 0600));
    fs::create_symlink("b.sng", dir.file("a.sng"));
    fs::create_symlink("a.sng", dir.file("b.sng"));
    const uint8_t data[16] = {};
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.file("folder.sng"), EISDIR},      {dir.file("no/such/tune.sng"), ENOENT},
        {"", ENOENT},                         {dir.path + "/", EISDIR},
        {dir.file("pipe.sng"), EPERM},        {dir.file("a.sng"), ELOOP},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(0, writeFileAtomic(c.path.c_str(), data, sizeof data)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path << ": " << std::strerror(errno);
    }
    {
        FileSizeLimit guard(1);
        ASSERT_TRUE(guard.ok());
        errno = 0;
        EXPECT_EQ(0, writeFileAtomic(dir.file("big.sng").c_str(), data, sizeof data));
        EXPECT_EQ(errno, EFBIG) << std::strerror(errno);
    }
    std::vector<uint8_t> bytes;
    for (const Case& c : {Case{dir.file("folder.sng"), EISDIR}, Case{dir.file("missing.sng"), ENOENT}}) {
        errno = 0;
        EXPECT_EQ(0, readFileBytes(c.path.c_str(), 100, bytes)) << c.path;
        EXPECT_EQ(errno, c.error) << c.path << ": " << std::strerror(errno);
    }
    EXPECT_EQ((std::vector<std::string>{"a.sng", "b.sng", "folder.sng", "pipe.sng"}), dir.entries());
}

TEST_F(AtomicSave, ReplacesTheFileInsteadOfOverwritingIt) {
    // A second name for the old file still shows the old contents after the save, so the old
    // bytes were never touched.
    std::string path = dir.file("tune.sng");
    ASSERT_EQ(1, saveSong(path));
    const Bytes old = readWholeFile(path);
    ASSERT_EQ(0, link(path.c_str(), dir.file("before.sng").c_str()));
    buildRichSong();
    ASSERT_EQ(1, saveSong(path));
    EXPECT_EQ(old, readWholeFile(dir.file("before.sng")));
    EXPECT_NE(old, readWholeFile(path));
}

TEST_F(AtomicSave, KeepsThePermissionsOfTheFileItReplaces) {
    std::string path = dir.file("tune.sng");
    ASSERT_EQ(1, saveSong(path));
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    ASSERT_EQ(1, saveSong(path));
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);

    mode_t mask = umask(022);
    std::string fresh = dir.file("fresh.sng");
    ASSERT_EQ(1, saveSong(fresh));
    umask(mask);
    ASSERT_EQ(0, stat(fresh.c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 07777);
}

TEST_F(AtomicSave, NameWithoutFolderIsSavedInTheCurrentFolder) {
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(nullptr, previous);
    ASSERT_EQ(0, chdir(dir.path.c_str()));
    std::string name = "here";
    int saved = saveSong(name);
    std::vector<std::string> entries = dir.entries();
    ASSERT_EQ(0, chdir(previous));
    std::free(previous);
    EXPECT_EQ(1, saved);
    EXPECT_EQ("here.sng", name);
    EXPECT_EQ(std::vector<std::string>{"here.sng"}, entries);
}

TEST_F(AtomicSave, ALinkKeepsPointingAtTheFileTheSaveReplaced) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("songs"));
    fs::create_directory(dir.file("work"));
    const std::string real = dir.file("songs/real.sng");
    writeWholeFile(real, {'o', 'l', 'd'});
    ASSERT_EQ(0, chmod(real.c_str(), 0640));
    // A relative link, a link to that link, an absolute link and a link to a file not there yet.
    fs::create_symlink("../songs/real.sng", dir.file("work/relative.sng"));
    fs::create_symlink("relative.sng", dir.file("work/chain.sng"));
    fs::create_symlink(real, dir.file("work/absolute.sng"));
    fs::create_symlink("../songs/new.sng", dir.file("work/dangling.sng"));
    const Bytes expected = songBytesToSave();

    for (const char* name : {"work/relative.sng", "work/chain.sng", "work/absolute.sng"}) {
        writeWholeFile(real, {'o', 'l', 'd'});
        std::string path = dir.file(name);
        ASSERT_EQ(1, saveSong(path)) << name;
        EXPECT_TRUE(fs::is_symlink(path)) << name;
        EXPECT_EQ(expected, readWholeFile(real)) << name;
        struct stat info;
        ASSERT_EQ(0, stat(real.c_str(), &info));
        EXPECT_EQ(0640u, info.st_mode & 07777) << name;
    }
    std::string dangling = dir.file("work/dangling.sng");
    ASSERT_EQ(1, saveSong(dangling));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(expected, readWholeFile(dir.file("songs/new.sng")));

    EXPECT_EQ((std::vector<std::string>{"new.sng", "real.sng"}), folderEntries(dir.file("songs")));
    EXPECT_EQ((std::vector<std::string>{"absolute.sng", "chain.sng", "dangling.sng", "relative.sng"}),
              folderEntries(dir.file("work")));
}

TEST_F(AtomicSave, ALoopOfLinksFailsAndCreatesNothing) {
    namespace fs = std::filesystem;
    fs::create_symlink("b.sng", dir.file("a.sng"));
    fs::create_symlink("a.sng", dir.file("b.sng"));
    std::string path = dir.file("a.sng");
    EXPECT_EQ(0, saveSong(path));
    EXPECT_EQ((std::vector<std::string>{"a.sng", "b.sng"}), dir.entries());
}

TEST_F(AtomicSave, APipeOfThatNameIsNotReplaced) {
    std::string path = dir.file("pipe.sng");
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    EXPECT_EQ(0, saveSong(path));
    struct stat info;
    ASSERT_EQ(0, lstat(path.c_str(), &info));
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(std::vector<std::string>{"pipe.sng"}, dir.entries());
}

// Loading a named pipe nobody writes to fails at once instead of freezing the tracker until a
// writer comes; a pipe being written, as a shell's process substitution gives, is read to its
// end. The alarm ends the test process should a read wait after all.
TEST_F(AtomicSave, APipeIsReadWithoutWaitingForAWriter) {
    std::string path = dir.file("pipe.sng");
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    alarm(20);
    EXPECT_EQ(0, loadSong(path));
    std::vector<uint8_t> bytes{1};
    EXPECT_EQ(1, readFileBytes(path.c_str(), 100, bytes));
    EXPECT_TRUE(bytes.empty());

    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    ASSERT_EQ(4, write(ends[1], "writ", 4));
    // The rest comes later, so the read has to wait for it rather than stop at what is there.
    std::thread writer([&] {
        usleep(100000);
        const bool ok = write(ends[1], "ten", 3) == 3;
        close(ends[1]);
        EXPECT_TRUE(ok);
    });
    EXPECT_EQ(1, readFileBytes(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), 100, bytes));
    writer.join();
    close(ends[0]);
    alarm(0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "written");
}

TEST_F(AtomicSave, AWriteProtectedFileIsNotReplaced) {
    // Opening a write-protected file for writing fails, so the save must fail too, though the
    // folder would let a new file be renamed over it. Root may write anything, so as root the
    // save runs in a child process as an ordinary user.
    std::string path = dir.file("kept.sng");
    const Bytes old{'o', 'l', 'd'};
    writeWholeFile(path, old);
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    ASSERT_EQ(0, chmod(dir.path.c_str(), 0777));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        std::string name = path;
        _exit(saveSong(name) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "1: the save went through, 2: could not drop root";
    EXPECT_EQ(old, readWholeFile(path));
    EXPECT_EQ(std::vector<std::string>{"kept.sng"}, dir.entries());
}

}  // namespace

namespace {

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

TEST_F(AtomicSave, AFileWrittenInPiecesAppearsOnlyWhenCommitted) {
    const std::string path = dir.file("long.wav");
    writeWholeFile(path, text("old"));

    AtomicFile file;
    ASSERT_EQ(beginAtomicFile(file, path.c_str()), 1);
    const Bytes first = text("abcd"), second = text("efgh"), header = text("XY");
    EXPECT_EQ(appendAtomicFile(file, first.data(), first.size()), 1);
    EXPECT_EQ(appendAtomicFile(file, second.data(), second.size()), 1);
    EXPECT_EQ(writeAtomicFileAt(file, 0, header.data(), header.size()), 1);
    EXPECT_EQ(appendAtomicFile(file, header.data(), 1), 1) << "appending goes on at the end";
    EXPECT_EQ(readWholeFile(path), text("old")) << "nothing replaced before the commit";
    EXPECT_EQ(commitAtomicFile(file), 1);
    EXPECT_EQ(readWholeFile(path), text("XYcdefghX"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"long.wav"});

    // Given up half way: the old file stays and the temporary file goes.
    ASSERT_EQ(beginAtomicFile(file, path.c_str()), 1);
    EXPECT_EQ(appendAtomicFile(file, first.data(), first.size()), 1);
    abortAtomicFile(file);
    EXPECT_EQ(readWholeFile(path), text("XYcdefghX"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"long.wav"});
    EXPECT_EQ(appendAtomicFile(file, first.data(), first.size()), 0) << "nothing to append to";
    EXPECT_EQ(commitAtomicFile(file), 0);
}

TEST_F(AtomicSave, AFailedPieceFailsTheWholeFile) {
    const std::string path = dir.file("long.wav");
    writeWholeFile(path, text("old"));
    const Bytes big(5000, 0x55), header = text("XY");
    AtomicFile file;
    ASSERT_EQ(beginAtomicFile(file, path.c_str()), 1);
    {
        FileSizeLimit guard(4096);
        ASSERT_TRUE(guard.ok());
        errno = 0;
        EXPECT_EQ(appendAtomicFile(file, big.data(), big.size()), 0);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(appendAtomicFile(file, header.data(), header.size()), 0) << "no piece after a failed one";
    EXPECT_EQ(writeAtomicFileAt(file, 0, header.data(), header.size()), 0);
    EXPECT_EQ(commitAtomicFile(file), 0);
    EXPECT_EQ(readWholeFile(path), text("old"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"long.wav"});
}

}  // namespace

namespace {

// A process that has ended and been reaped: its id names no process any more.
pid_t goneProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid ? pid : -1;
}

// A temporary file left by a process killed while it wrote goes with the next write into its
// folder; one of a process still running stays, and so does every other name, kind of file
// and folder.
TEST_F(AtomicSave, ANewWriteRemovesTheLeftoversOfGoneProcessesOnly) {
    namespace fs = std::filesystem;
    // Our own temporary name, as a write still in progress shows it.
    AtomicFile writing;
    ASSERT_EQ(beginAtomicFile(writing, dir.file("open.sng").c_str()), 1);
    const std::string mine = fs::path(writing.temporary).filename().string();
    const std::string ownId = "-" + std::to_string(getpid()) + "-";
    const size_t at = mine.rfind(ownId);
    ASSERT_NE(at, std::string::npos) << mine << " does not carry the process id";
    EXPECT_EQ(mine.rfind(".tessduo-", 0), 0u) << mine;
    EXPECT_EQ(mine.substr(mine.size() - 4), ".tmp") << mine;
    const std::string start = mine.substr(0, at);   // ".tessduo-HOST"
    auto nameFor = [&](pid_t pid, int count) {
        return start + "-" + std::to_string(pid) + "-" + std::to_string(count) + ".tmp";
    };

    const pid_t gone = goneProcess();
    ASSERT_GT(gone, 0);
    const pid_t live = fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        pause();
        _exit(0);
    }
    const Bytes bytes{1, 2, 3};
    const std::string leftover = nameFor(gone, 0), second = nameFor(gone, 12);
    writeWholeFile(dir.file(leftover), bytes);
    writeWholeFile(dir.file(second), bytes);
    const std::vector<std::string> kept = {
        nameFor(live, 3),                                        // a write still running
        nameFor(gone, 4) + ".bak",                               // other names
        "x" + nameFor(gone, 5),
        ".tessduo-" + std::to_string(gone) + "-6.tmp",           // no machine
        ".tessduo-elsewhere-" + std::to_string(gone) + "-7.tmp",   // another machine
        start + "-0" + std::to_string(gone) + "-8.tmp",          // not a process id as we write it
        start + "-" + std::to_string(gone) + "-x.tmp",
        start + "-" + std::to_string(gone) + "-9-9.tmp",
        "notes.txt",
    };
    for (const std::string& name : kept) writeWholeFile(dir.file(name), bytes);
    // Not regular files: a folder, and a link whose file must not go either.
    fs::create_directory(dir.file(nameFor(gone, 10)));
    writeWholeFile(dir.file(nameFor(gone, 10) + "/inside"), bytes);
    fs::create_symlink("notes.txt", dir.file(nameFor(gone, 11)));
    // A leftover in another folder stays until a write goes there.
    fs::create_directory(dir.file("other"));
    writeWholeFile(dir.file("other/" + leftover), bytes);
    // Another user's file, even of a gone process.
    const std::string foreign = nameFor(gone, 13);
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        writeWholeFile(dir.file(foreign), bytes);
        EXPECT_EQ(chown(dir.file(foreign).c_str(), 65534, 65534), 0);
    }

    std::string path = dir.file("tune.sng");
    EXPECT_EQ(saveSong(path), 1);

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {mine, nameFor(gone, 10), nameFor(gone, 11), "other", "tune.sng"});
    if (asRoot) expected.push_back(foreign);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(readWholeFile(dir.file(nameFor(gone, 10) + "/inside")), bytes);
    EXPECT_EQ(folderEntries(dir.file("other")), std::vector<std::string>{leftover});
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);

    // With the writer gone, its file goes with the next write, a write in pieces too.
    AtomicFile next;
    ASSERT_EQ(beginAtomicFile(next, dir.file("other/next.wav").c_str()), 1);
    EXPECT_EQ(folderEntries(dir.file("other")), std::vector<std::string>{fs::path(next.temporary).filename().string()});
    abortAtomicFile(next);
    abortAtomicFile(writing);
    EXPECT_TRUE(folderEntries(dir.file("other")).empty());
}

}  // namespace
