// SPDX-License-Identifier: GPL-2.0-or-later
// The F9 dialog with the datafile layer in disk mode, so that the playroutine images are
// files this test writes: a Standard run relocates a synthetic image into a SID file byte for
// byte, and faulty or missing images end with their messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "console/text_screen.h"
#include "dialog_fixture.h"
#include "packer/relocator.h"
#include "song/settings.h"
#include "support/key_script.h"
#include "support/temp_folder.h"

namespace {

// Drives the packer dialog from a key script and checks both what it showed and what it left on
// disk. Each test runs inside its own temporary folder, puts a player image there (or none),
// queues the keys and calls runDialog; only then are the screens and the folder's files compared.
// Expected files are built from the synthetic image or the cleared song's hand-made bytes, with
// be16 supplying the SID header's high-byte-first fields.
Bytes be16(int value) { return {uint8_t(value >> 8), uint8_t(value)}; }

class PackerDiskImageTest : public PackerDialogFixture {
protected:
    void SetUp() override {
        PackerDialogFixture::SetUp();
        // The old directory must be saved before the chdir, because TearDown returns to it.
        // Relative names such as player1.bin and tune.sid then resolve inside dir.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        selectorName = "tune";
    }
    void TearDown() override {
        // Members are destroyed after TearDown, so the process has left the folder by the time dir
        // goes away.
        ASSERT_EQ(chdir(previous), 0);
        PackerDialogFixture::TearDown();
    }

    // The files the dialog wrote: everything in the folder but the images.
    std::vector<std::string> written() const {
        std::vector<std::string> names;
        for (const std::string& name : dir.entries())
            if (name != "player1.bin" && name != "player2.bin") names.push_back(name);
        return names;
    }

    TempDir dir;
    char previous[4096];
};

TEST_F(PackerDiskImageTest, AStandardRunRelocatesTheImageIntoTheSidFile) {
    const SyntheticImage image = syntheticImage();
    writeImageFile(dir.path, "player1.bin", image.bytes);
    std::strcpy(song.author, "Ann");
    selectorAnswer = 1;
    // Four Returns lead to the file format menu, where Down changes the format that the last
    // Return picks.
    keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_DOWN, SDLK_RETURN});
    runDialog();
    EXPECT_TRUE(shown(1, 4, "Playroutine:     135 bytes"));

    // The areas follow the 135-byte image at $1087: wave column $108F, note column $1091,
    // songtable $1093, pattern table $109F, filter table $10AB.
    Bytes relocated = image.bytes;
    std::memcpy(&relocated[kAuthorOffset], "Ann", 3);
    // The image's author field is padded with spaces, while the header's author further down is
    // padded with zeros.
    std::memset(&relocated[kAuthorOffset + 3], ' ', kSongNameBytes - 3);
    // The two marker bytes $FF $00 turn into a whole instruction, here LDA #$04.
    relocated[image.initMarker] = 0xA9;
    relocated[image.initMarker + 1] = 0x04;
    // Each operand keeps its distance from its table: $40F8 is the instrument table - 8 + $F8, so
    // with the table at $1087 it becomes $1177. The closing $C9 $02 is marker 1 as CMP #$02.
    const Bytes operands = {0xBD, 0x87, 0x10, 0xB9, 0x77, 0x11, 0xB9, 0x8E, 0x10, 0xB9, 0x90, 0x10,
                            0xB9, 0x93, 0x10, 0xB9, 0x99, 0x10, 0xB1, 0xFC, 0xB9, 0x9F, 0x10, 0xB9,
                            0xA5, 0x10, 0xBD, 0xAD, 0x10, 0xC9, 0x02};
    std::memcpy(&relocated[image.dataOperands], operands.data(), operands.size());
    const Bytes markers = {0xA9, 0x0F, 0xA9, 0x00};
    std::memcpy(&relocated[image.lastMarkers], markers.data(), markers.size());

    Bytes name(kSongNameBytes, 0), author(kSongNameBytes, 0);
    std::memcpy(author.data(), "Ann", 3);
    // A load address of 0 means that the data itself starts with it, low byte first, hence the $00
    // $10 ahead of the image. The $50 near the end places the second chip at $D500.
    const Bytes header = Bytes{'P', 'S', 'I', 'D'} + be16(3) + be16(0x7C) + be16(0) + be16(0x1000) +
                         be16(0x1003) + be16(1) + be16(1) + be16(0) + be16(0) + name + author + name +
                         be16(0x0050) + Bytes{0, 0, 0x50, 0};
    EXPECT_EQ(readWholeFile("tune.sid"), (header + Bytes{0x00, 0x10} + relocated + clearedSongAreas(0x1087)));
    EXPECT_EQ(written(), std::vector<std::string>{"tune.sid"});
}

TEST_F(PackerDiskImageTest, FaultyImagesEndTheRunWithTheirMessagesAndTheTitle) {
    const SyntheticImage image = syntheticImage();
    Bytes fifthMarker = image.bytes, illegal = image.bytes;
    // Offset 11 is the opcode of LDA #$12, past JSR, two JMPs and BNE (3 + 3 + 3 + 2 bytes). The
    // image already holds four markers, so this one is the fifth.
    fifthMarker[image.codeOperands + 11] = kParameterMarker;
    // Replaces the JSR opcode in walked code; the same $02 in the jump tables does no harm.
    illegal[image.codeOperands] = 0x02;
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {{fifthMarker, "TOO MANY PARAMETERS IN PLAYROUTINE!"},
                 {illegal, "ILLEGAL OPCODE FOUND IN PLAYROUTINE!"}};
    selectorAnswer = 1;
    for (const auto& c : cases) {
        freshScript();
        writeImageFile(dir.path, "player1.bin", c.bytes);
        keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_SPACE});
        runDialog();
        const ScreenRows* error = screenWithCentred(12, c.message);
        ASSERT_NE(error, nullptr) << c.message;
        EXPECT_EQ((*error)[0].compare(0, 24, "Tessera PACKER/RELOCATOR"), 0);
        EXPECT_EQ((*error)[2], std::string(kScreenColumns, ' '));
    }
    // Both runs stop before the selector is called, so no output file appears.
    EXPECT_TRUE(selectorCalls.empty());
    EXPECT_TRUE(written().empty());
}

TEST_F(PackerDiskImageTest, AMissingImageEndsTheRunWithItsMessage) {
    for (int kind = 0; kind < kPlayroutineKinds; ++kind) {
        freshScript();
        settings.playroutineKind = kind;
        keys({SDLK_RETURN, SDLK_SPACE});
        runDialog();
        const ScreenRows* error = screenWithCentred(12, "CANNOT READ PLAYER.BIN FROM DATAFILE");
        ASSERT_NE(error, nullptr) << kind;
        // Here the title row is blank, unlike after a relocation error.
        EXPECT_EQ((*error)[0], std::string(kScreenColumns, ' '));
    }
    EXPECT_TRUE(written().empty());
}

TEST_F(PackerDiskImageTest, TheGamemusicHeaderReplacesWhateverTheImageHolds) {
    // Four bytes, exactly the header's length; the expected data starts with $08 $02 $06 $06
    // instead of them.
    writeImageFile(dir.path, "player2.bin", {0x02, 0xFF, 0xFF, 0xFF});
    settings.playroutineKind = 1;
    settings.packFormat = 2;
    selectorAnswer = 1;
    keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
    runDialog();
    EXPECT_EQ(readWholeFile("tune.bin"), clearedGamemusicData());
}

TEST_F(PackerDiskImageTest, AGamemusicImageTooShortForTheHeaderCannotBeRead) {
    // Two bytes cannot hold the four-byte header, and the run ends with the same message as for a
    // missing file.
    writeImageFile(dir.path, "player2.bin", {0x00, 0x00});
    settings.playroutineKind = 1;
    keys({SDLK_RETURN, SDLK_SPACE});
    runDialog();
    EXPECT_TRUE(shownCentred(12, "CANNOT READ PLAYER.BIN FROM DATAFILE"));
    EXPECT_TRUE(written().empty());
}

}  // namespace
