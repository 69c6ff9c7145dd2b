// SPDX-License-Identifier: GPL-2.0-or-later
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "song/song_argument.h"
#include "song_test_support.h"

namespace {

TEST(SongArgument, AnExistingFileIsTheSongWhateverItLooksLikeAndTheLastOneWins) {
    TempDir dir;
    const std::string a = dir.file("a.sng");   // absolute: begins with "/"
    const std::string b = dir.file("b.sng");
    writeWholeFile(a, {'T', 'S', 'S', '!'});
    writeWholeFile(b, {});
    std::filesystem::create_directory(dir.file("folder"));
    const std::string folder = dir.file("folder");
    const std::string missing = dir.file("missing.sng");
    std::filesystem::create_symlink(a, dir.file("link.sng"));
    const std::string link = dir.file("link.sng");

    struct Case {
        const char* label;
        std::vector<const char*> args;   // after the program name
        int expected;                    // index in argv, -1 for none
    } cases[] = {
        {"no arguments", {}, -1},
        {"options only", {"/S2", "-m22050", "/?"}, -1},
        {"absolute path", {a.c_str()}, 1},
        {"after options", {"/S2", a.c_str(), "-w"}, 2},
        {"last one wins", {a.c_str(), "/S2", b.c_str()}, 3},
        {"empty file counts", {b.c_str()}, 1},
        // Absolute paths that the tracker cannot load are still the song, so it says why.
        {"missing file", {missing.c_str()}, 1},
        {"folder", {folder.c_str()}, 1},
        {"link to a file", {link.c_str()}, 1},
        {"empty argument", {""}, -1},
        {"missing file after a real one", {a.c_str(), missing.c_str()}, 2},
        {"a relative name that is not there", {"/S2", "typo.sng", "-w"}, 2},
        {"a lone slash is an option", {"/", "/S2"}, -1},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tessduo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(c.expected, findSongArgument(static_cast<int>(argv.size()), argv.data())) << c.label;
    }
    EXPECT_TRUE(namesExistingFile(a.c_str()));
    EXPECT_FALSE(namesExistingFile(folder.c_str()));
    EXPECT_FALSE(namesExistingFile(nullptr));
}

// A file whose name looks like an option is the song only where it exists: in its own folder.
TEST(SongArgument, ARelativeNameIsLookedUpInTheCurrentFolder) {
    TempDir dir;
    writeWholeFile(dir.file("-dash.sng"), {});
    const char* argv[] = {"tessduo", "-dash.sng", "/S2"};
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    const int found = findSongArgument(3, argv);
    const bool exists = namesExistingFile("-dash.sng");
    std::filesystem::current_path(previous);
    EXPECT_EQ(1, found);
    EXPECT_TRUE(exists);
    EXPECT_EQ(-1, findSongArgument(3, argv)) << "elsewhere it is an option";
}

// A name that is no option is the song whether or not the file is there; one that begins with
// "/" is a song only as an absolute path or an existing file.
TEST(SongArgument, NamesThatAreNoOptionsAreSongsEvenWhenMissing) {
    TempDir dir;
    const std::string missing = dir.file("gone.sng");
    struct Case {
        const char* argument;
        bool song;
    } cases[] = {
        {"gone.sng", true},      {"folder/gone.sng", true}, {missing.c_str(), true},
        {"/S2", false},          {"-m22050", false},        {"/?", false},
        {"", false},             {"/", false},              {"-x/y.sng", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.song, namesSong(c.argument)) << c.argument;
    EXPECT_FALSE(namesSong(nullptr));
}

}  // namespace
