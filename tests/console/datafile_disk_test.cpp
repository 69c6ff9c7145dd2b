// SPDX-License-Identifier: GPL-2.0-or-later
// The datafile layer before any archive is open: the same calls serve plain files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/datafile.h"
#include "console/text_screen.h"
#include "console/video.h"

namespace {

// Runs the entry calls against real files in a temporary folder that SetUp makes and TearDown
// removes. A test names a file by its full path, or makes the folder current and uses the bare
// name, as the console start does. The tests count on no archive having been opened in the same
// program, because names would then be looked up there; the only openArchive call here is one that
// must fail. Handles are shared by the whole layer, so TearDown frees them all for the next test.
class DiskMode : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessduo-disk-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable array, and
        // folder can only be set afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        for (int i = 0; i < 1638; ++i) content.push_back(uint8_t(i * 13 + 5));
        write("PLAYER1.BIN", content);
    }
    void TearDown() override {
        // Tests may leave files open. Closing a handle that is not open just returns -1, so the
        // whole range can be gone through.
        for (int handle = 0; handle < kDatafileHandles; ++handle) closeEntry(handle);
        for (const std::string& name : written) std::remove(path(name).c_str());
        // rmdir removes only an empty folder, so the files written have to go first.
        rmdir(folder.c_str());
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The name is kept so that TearDown can delete the file. The stream closes on return, so
        // the bytes are in the file before a test opens it.
        written.push_back(name);
    }
    std::string folder;
    std::vector<uint8_t> content;
    std::vector<std::string> written;
};

TEST_F(DiskMode, OpensReadsAndSeeksAFile) {
    int handle = openEntry(path("PLAYER1.BIN").c_str());
    ASSERT_EQ(handle, 0);
    EXPECT_EQ(seekEntry(handle, 0, kSeekFromEnd), 1638);
    EXPECT_EQ(seekEntry(handle, 0, kSeekFromStart), 0);
    std::vector<uint8_t> buffer(5000);
    EXPECT_EQ(readEntry(handle, buffer.data(), 5000), 1638);
    buffer.resize(1638);
    EXPECT_EQ(buffer, content);
    EXPECT_EQ(readEntry(handle, buffer.data(), 10), 0);
    EXPECT_EQ(closeEntry(handle), 1);
}

TEST_F(DiskMode, SeeksClampLikeArchiveEntries) {
    struct Case {
        int offset, origin, expected;
    };
    // The last case uses an unknown origin at position 1598: the result of 9 shows that it counts
    // from the start and not from the current position.
    const Case cases[] = {
        {0, kSeekFromEnd, 1638}, {-10, kSeekFromStart, 0}, {5000, kSeekFromStart, 1638},
        {100, kSeekFromStart, 100}, {-30, kSeekFromCurrent, 70}, {-40, kSeekFromEnd, 1598},
        {9, 5, 9},
    };
    int handle = openEntry(path("PLAYER1.BIN").c_str());
    ASSERT_GE(handle, 0);
    for (const Case& c : cases)
        EXPECT_EQ(seekEntry(handle, c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
    uint8_t byte = 0;
    ASSERT_EQ(seekEntry(handle, 700, kSeekFromStart), 700);
    EXPECT_EQ(readEntry(handle, &byte, 1), 1);
    // The seek must move the place the next read uses, not just return a number: byte 700 is 700 *
    // 13 + 5 = 9105, stored as 145.
    EXPECT_EQ(byte, content[700]);
}

TEST_F(DiskMode, SixteenFilesAtMost) {
    for (int i = 0; i < kDatafileHandles; ++i) ASSERT_EQ(openEntry(path("PLAYER1.BIN").c_str()), i);
    EXPECT_EQ(openEntry(path("PLAYER1.BIN").c_str()), -1);
    EXPECT_EQ(closeEntry(9), 1);
    EXPECT_EQ(openEntry(path("PLAYER1.BIN").c_str()), 9);
}

TEST_F(DiskMode, MissingFilesAndBadHandles) {
    EXPECT_EQ(openEntry(path("NOTHERE.BIN").c_str()), -1);
    EXPECT_EQ(openEntry(nullptr), -1);
    uint8_t byte;
    // 0 and 15 are the ends of the valid range. They are refused because nothing is open, which
    // also shows that the two failed opens above used up no handle.
    for (int handle : {-1, 0, 15, 16}) {
        EXPECT_EQ(seekEntry(handle, 0, kSeekFromStart), -1) << handle;
        EXPECT_EQ(readEntry(handle, &byte, 1), -1) << handle;
        EXPECT_EQ(closeEntry(handle), -1) << handle;
    }
}

// A bad archive header keeps the layer on the disk: the same names then come from files in
// the current folder.
TEST_F(DiskMode, BadArchiveHeaderKeepsDiskMode) {
    write("PALETTE.BIN", std::vector<uint8_t>(768, 21));
    // The count of 0 would make a valid empty archive, so the fourth character is the only thing
    // wrong.
    const uint8_t notAnArchive[] = {'D', 'A', 'T', '?', 0, 0, 0, 0};
    EXPECT_EQ(openArchive(notAnArchive, sizeof notAnArchive), 0);
    EXPECT_EQ(platformStatus, kStatusBadHeader);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    int handle = openEntry("PALETTE.BIN");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(seekEntry(handle, 0, kSeekFromEnd), 768);
}

// Without an archive the console takes its font and palette from files of those names in the
// current folder. The font is needed; without a palette file the colours are computed from a
// palette never loaded, all black.
TEST_F(DiskMode, TheConsoleStartsFromResourceFilesInTheCurrentFolder) {
    std::vector<uint8_t> font(kFontBytes);
    for (size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> palette(kPaletteBytes, 0);
    palette[1 * 3] = 63;   // entry 1 red
    // Entries are three bytes, red, green, blue, so this is the blue of entry 2. Values up to 63
    // are scaled to 255: 21 * 255 / 63 = 85.
    palette[2 * 3 + 2] = 21;
    struct Case {
        bool fontFile, paletteFile;
        int result;
        PaletteColour entry1, entry2;
    };
    const Case cases[] = {
        {false, true, 0, {}, {}},
        {true, false, 1, {0, 0, 0}, {0, 0, 0}},
        {true, true, 1, {255, 0, 0}, {0, 0, 85}},
    };
    ASSERT_EQ(chdir(folder.c_str()), 0);
    // The last argument of 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    for (const Case& c : cases) {
        // Clears what the case before wrote, so each start sees only its own files.
        std::remove(path("chargen.bin").c_str());
        std::remove(path("palette.bin").c_str());
        if (c.fontFile) write("chargen.bin", font);
        if (c.paletteFile) write("palette.bin", palette);
        closeConsole();
        closeVideo();
        EXPECT_EQ(initConsole(), c.result) << c.fontFile << c.paletteFile;
        EXPECT_EQ(textScreen.ready, c.result) << c.fontFile << c.paletteFile;
        if (!c.result) continue;
        EXPECT_EQ(std::vector<uint8_t>(consoleFont, consoleFont + kFontBytes), font);
        const PaletteColour* colours = colourTable();
        EXPECT_EQ(colours[1].red, c.entry1.red);
        EXPECT_EQ(colours[1].green, c.entry1.green);
        EXPECT_EQ(colours[2].blue, c.entry2.blue);
        // The console start must close the files it opened; a handle still open would return 1
        // here.
        for (int handle = 0; handle < kDatafileHandles; ++handle)
            EXPECT_EQ(closeEntry(handle), -1) << "handle " << handle << " left open";
    }
    closeConsole();
    closeVideo();
}

}  // namespace
