// SPDX-License-Identifier: GPL-2.0-or-later
// The F9 dialog with the built-in resource archive, driven by keys: a full Gamemusic run
// writes the chosen file, Escape or a close request in any menu writes nothing, the start
// address checks block Return, the menus step and wrap their settings, the extension rule,
// and the packing errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "console/datafile.h"
#include "console/text_screen.h"
#include "data/builtin_archive.h"
#include "dialog_fixture.h"
#include "editor/modal_loop.h"
#include "packer/packer_dialog.h"
#include "player/player.h"
#include "song/settings.h"
#include "support/key_script.h"
#include "support/temp_folder.h"

namespace {

// Runs the whole packer dialog from a key script queued beforehand and checks the outcome
// afterwards: the recorded screens, the calls of the file selector, the settings and the files in
// a temporary folder. The scripts follow the order of the menus, which is playroutine, start
// address, first SID, second SID and format, so five Returns lead to the file selector. A key too
// many or too few puts the rest of a script out of step. The settings and the selector's answer
// are shared state, so tests that run the dialog in a loop set them again on each turn.
const std::string kReportRows[] = {
    " Playroutine:     4 bytes", " Songtable:       12 bytes", " Song-orderlists: 18 bytes",
    " Patterntable:    12 bytes", " Patterns:        36 bytes", " Instruments:     8 bytes",
    " Wavetables:      4 bytes", " Filtertable:     4 bytes",
};

// A row shorter than the text does not match, and cells behind the text are not looked at. As a
// named function it works with EXPECT_PRED2, which prints both strings when they differ.
bool startsWith(const std::string& row, const std::string& text) { return row.compare(0, text.size(), text) == 0; }

class PackerDialogTest : public PackerDialogFixture {
protected:
    // Opened once for the suite, before its first test, since the Standard kind reads its
    // playroutine from the archive.
    static void SetUpTestSuite() { openArchive(builtinArchive, builtinArchiveSize); }

    void SetUp() override {
        PackerDialogFixture::SetUp();
        ASSERT_FALSE(dir.path.empty());
        // Set after the base class's SetUp, so this name has the last word. Tests that look for
        // tune.prg or tune.bin need a full path without a dot and of at most 55 characters,
        // because the extension rule looks at the whole name, folders included.
        selectorName = dir.file("tune");
    }

    TempDir dir;
};

TEST_F(PackerDialogTest, AFullGamemusicRunWritesTheChosenFile) {
    selectorAnswer = 1;
    // Up changes the kind from Standard to Gamemusic; the five Returns then accept the kind, the
    // start address, both SID addresses and the format.
    keys({SDLK_UP, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
    runDialog();
    // The load address $1000, low byte first, then the music data.
    EXPECT_EQ(readWholeFile(dir.file("tune.prg")), (Bytes{0x00, 0x10} + clearedGamemusicData()));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"tune.prg"});
    EXPECT_EQ(settings.playroutineKind, 1);
    EXPECT_EQ(quitRequested, 0);

    EXPECT_TRUE(shown(0, 0, "Tessera PACKER/RELOCATOR"));
    EXPECT_TRUE(shown(1, 2, "SELECT PLAYROUTINE: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)"));
    // Both texts stood on row 3, one after the other. shown() searches the recorded screens, so it
    // finds them after the dialog has drawn over them.
    EXPECT_TRUE(shown(1, 3, "Standard (author-info, timing marks, no sfx-support)                 "));
    EXPECT_TRUE(shown(1, 3, "Gamemusic (save musicdata only, no author-info/timing marks)         "));

    ASSERT_EQ(selectorCalls.size(), 1u);
    const SelectorCall& call = selectorCalls[0];
    EXPECT_EQ(call.name, "");
    EXPECT_EQ(call.filter, "*.prg");
    EXPECT_EQ(call.title, "Save Music+Playroutine");
    EXPECT_EQ(call.focus, 2);
    // This copy was taken as the selector opened, when the report and the four choices were
    // complete. Rows begin at column 0, hence the leading space in texts that the menus draw at
    // column 1.
    const ScreenRows& s = call.screen;
    EXPECT_PRED2(startsWith, s[0], "Tessera PACKER/RELOCATOR");
    EXPECT_PRED2(startsWith, s[2], " PACKING RESULTS:");
    for (int k = 0; k < 8; ++k) EXPECT_PRED2(startsWith, s[4 + k], kReportRows[k]);
    EXPECT_EQ(s[12].substr(0, 30), std::string(30, ' '));
    // The sum of the eight rows above: 4 + 12 + 18 + 12 + 36 + 8 + 4 + 4 = 98.
    EXPECT_PRED2(startsWith, s[13], " Total size:      98 bytes");
    EXPECT_PRED2(startsWith, s[15], " SELECT START ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[16], " $1000 Ok address.                ");
    EXPECT_PRED2(startsWith, s[18], " SELECT 1ST SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[19], " $D400");
    EXPECT_PRED2(startsWith, s[21], " SELECT 2ND SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[22], " $D500");
    EXPECT_PRED2(startsWith, s[24], " SELECT FORMAT TO SAVE IN: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[25], " PRG - C64 native format                  ");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(call.valueColour[k], 10) << k;

    // The way out redraws the main screen.
    EXPECT_NE(cellText(0, 2, 17), " PACKING RESULTS:");
}

// Keys up to each menu of a Gamemusic run, then Escape.
TEST_F(PackerDialogTest, EscapeInAnyMenuWritesNothing) {
    const std::vector<std::vector<SDL_Keycode>> prefixes = {
        {},
        {SDLK_UP, SDLK_RETURN},
        {SDLK_UP, SDLK_RETURN, SDLK_RETURN},
        {SDLK_UP, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN},
        {SDLK_UP, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN},
    };
    selectorAnswer = 1;
    for (const auto& prefix : prefixes) {
        // Stepping changes the setting at once and Escape does not take it back. Without this
        // reset the next Up would wrap from Gamemusic to Standard.
        settings.playroutineKind = 0;
        selectorCalls.clear();
        keys(prefix);
        keys({SDLK_ESCAPE});
        runDialog();
        EXPECT_TRUE(selectorCalls.empty()) << prefix.size() << " keys";
        // The folder is shared by the five runs, so a file left by an earlier one would show up
        // here as well.
        EXPECT_TRUE(dir.entries().empty()) << prefix.size() << " keys";
        EXPECT_NE(cellText(0, 0, 24), "Tessera PACKER/RELOCATOR");
    }
    // Escape leaves the packer but not the program, unlike a close request.
    EXPECT_EQ(quitRequested, 0);
}

TEST_F(PackerDialogTest, OpeningThePackerAsksThePlayerToStop) {
    playerState = kPlayerPlaying;
    keys({SDLK_ESCAPE});
    runDialog();
    // The dialog posts the request and does not set a stopped state itself; carrying it out is
    // left to the player.
    EXPECT_EQ(playerState, kRequestStop);
}

TEST_F(PackerDialogTest, ACancelledFileSelectorWritesNothing) {
    selectorAnswer = 0;
    keys({SDLK_UP, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
    runDialog();
    // The selector was reached, so it was its answer of 0 that kept the file from being written.
    EXPECT_EQ(selectorCalls.size(), 1u);
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(PackerDialogTest, ACloseRequestEndsThePackerAndTheProgram) {
    for (int menu = 0; menu < 5; ++menu) {
        // The Returns behind the close request are left unread, and without a fresh script they
        // would drive the next turn.
        freshScript();
        settings.playroutineKind = 1;
        quitRequested = 0;
        for (int k = 0; k < menu; ++k) keys({SDLK_RETURN});
        // Queued between the keys, so the request arrives while the menu with this number is
        // waiting. Menu 0 is the playroutine and menu 4 the format.
        key_script::close();
        keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});   // never read
        selectorAnswer = 1;
        runPacker();
        EXPECT_EQ(quitRequested, 1) << "menu " << menu;
        EXPECT_TRUE(dir.entries().empty()) << "menu " << menu;
    }
    // Checked after the loop, so it covers the five menus together.
    EXPECT_TRUE(selectorCalls.empty());
}

// While the address has a problem, Return leaves the menu where it is, and Up adds $100. If a
// blocked Return went through, the next Up would step a SID address instead, and the start address
// would not end at $0200.
TEST_F(PackerDialogTest, AnUnusableStartAddressBlocksReturn) {
    settings.playroutineKind = 1;
    settings.packStartAddress = 0x0000;
    settings.packFormat = 2;
    selectorAnswer = 1;
    keys({SDLK_RETURN,                 // pack
          SDLK_RETURN, SDLK_UP,        // $0000: zero page, blocked
          SDLK_RETURN, SDLK_UP,        // $0100: stack, blocked
          SDLK_RETURN,                 // $0200
          SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
    runDialog();
    EXPECT_TRUE(shown(1, 16, "$0000 Overlaps zeropage!         "));
    EXPECT_TRUE(shown(1, 16, "$0100 Overlaps stack!            "));
    EXPECT_EQ(settings.packStartAddress, 0x0200);
    ASSERT_EQ(selectorCalls.size(), 1u);
    EXPECT_EQ(selectorCalls[0].filter, "*.bin");
    // BIN has no load address, so the file is the bare data.
    EXPECT_EQ(readWholeFile(dir.file("tune.bin")), clearedGamemusicData());
}

// Every line of the menus and the report in its colour: title bar white on blue over 80
// cells, prompts white, choices and the usable address light green, report grey, failed
// address checks yellow.
TEST_F(PackerDialogTest, EachLineInItsColour) {
    settings.playroutineKind = 1;
    settings.packStartAddress = 0x0000;
    // Two Ups take the start from $0000 to $0200. Escape comes in the format menu, when the
    // complete report has been on screen, and nothing is saved.
    keys({SDLK_RETURN, SDLK_UP, SDLK_UP, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_ESCAPE});
    runDialog();
    const std::string title = "Tessera PACKER/RELOCATOR";
    // The padding is part of the check: the cells behind the title must have the bar's colour too.
    EXPECT_TRUE(shown(0, 0, title + std::string(80 - title.size(), ' '), 0x1F));
    EXPECT_TRUE(shown(1, 2, "SELECT PLAYROUTINE: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", 15));
    EXPECT_TRUE(shown(1, 3, "Gamemusic (save musicdata only, no author-info/timing marks)         ", 10));
    EXPECT_TRUE(shown(1, 2, "PACKING RESULTS:", 15));
    // The row number comes from the position of line in the array, which works because the loop
    // variable is a reference; with a copy the subtraction would be meaningless.
    for (const std::string& line : kReportRows) EXPECT_TRUE(shown(0, int(&line - kReportRows) + 4, line, 7)) << line;
    EXPECT_TRUE(shown(1, 13, "Total size:      98 bytes", 7));
    EXPECT_TRUE(shown(1, 15, "SELECT START ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", 15));
    EXPECT_TRUE(shown(1, 16, "$0000 Overlaps zeropage!         ", 14));
    EXPECT_TRUE(shown(1, 16, "$0100 Overlaps stack!            ", 14));
    EXPECT_TRUE(shown(1, 16, "$0200 Ok address.                ", 10));
    EXPECT_TRUE(shown(1, 18, "SELECT 1ST SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", 15));
    EXPECT_TRUE(shown(1, 19, "$D400", 10));
    EXPECT_TRUE(shown(1, 21, "SELECT 2ND SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", 15));
    EXPECT_TRUE(shown(1, 22, "$D500", 10));
    EXPECT_TRUE(shown(1, 24, "SELECT FORMAT TO SAVE IN: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)", 15));
    EXPECT_TRUE(shown(1, 25, "PRG - C64 native format                  ", 10));
}

// As wide as the whole screen, so a comparison with it fails on any leftover character in the row.
const std::string kBlankRow(kScreenColumns, ' ');

// What the two addresses make of the file is said on the free row under each address, in the
// warning colour, as the menus step and as the format changes it; what the report drew before
// stays where it was.
TEST_F(PackerDialogTest, TheReportSaysWhatTheAddressesMakeOfTheFile) {
    settings.packFormat = kFormatSid;
    settings.sid1Address = 0xDE00;
    settings.sid2Address = 0xDE00;
    selectorAnswer = 0;
    // Both warnings appear first and then go away: moving the second SID to $DE20 ends the clash
    // of the two chips, and changing SID to PRG ends the complaint about the first one.
    keys({SDLK_RETURN, SDLK_RETURN,   // Standard, start $1000
          SDLK_RETURN,                // first SID at $DE00
          SDLK_UP, SDLK_RETURN,       // second SID from $DE00 to $DE20
          SDLK_UP, SDLK_RETURN});     // SID to PRG
    runDialog();
    const std::string notHeard =
        "1st SID at $DE00: SID players have the 1st chip at $D400-$D7FF, channels 1-3 are not heard";
    const std::string oneChip = "Both SIDs at $DE00: channels 4-6 overwrite channels 1-3 on one chip";
    // Early texts are looked up in the recorded screens, while the final state is read from the
    // copy made when the selector opened. Both are needed to see a warning come and go.
    EXPECT_TRUE(shown(1, 20, notHeard, 14));
    EXPECT_TRUE(shown(1, 23, oneChip, 14));
    EXPECT_TRUE(shown(1, 25, "SID - SIDPlay music file format          "));

    ASSERT_EQ(selectorCalls.size(), 1u);
    const ScreenRows& s = selectorCalls[0].screen;
    EXPECT_EQ(s[20], kBlankRow) << "a PRG file has the first chip where the C64 has it";
    EXPECT_EQ(s[23], kBlankRow) << "two chips apart";
    EXPECT_EQ(s[14], kBlankRow) << "x1 fits into a frame";
    EXPECT_PRED2(startsWith, s[13], " Total size:      ");
    EXPECT_PRED2(startsWith, s[15], " SELECT START ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[16], " $1000 Ok address.                ");
    EXPECT_PRED2(startsWith, s[18], " SELECT 1ST SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[19], " $DE00");
    EXPECT_PRED2(startsWith, s[21], " SELECT 2ND SID ADDRESS: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[22], " $DE20");
    EXPECT_PRED2(startsWith, s[24], " SELECT FORMAT TO SAVE IN: (CURSORS=MOVE, ENTER=SELECT, ESC=CANCEL)");
    EXPECT_PRED2(startsWith, s[25], " PRG - C64 native format                  ");
    for (int k = 0; k < 4; ++k) EXPECT_EQ(selectorCalls[0].valueColour[k], 10) << k;
}

// Each chip's most serious problem is the one on its row, and the menus keep the choice.
TEST_F(PackerDialogTest, AChipInsideTheMusicIsSaidFirst) {
    // $1000 is also no address where a C64 has a SID, but row 20 has room for one message, and
    // lying inside the music comes first.
    settings.packFormat = kFormatPrg;
    settings.sid1Address = 0x1000;
    settings.sid2Address = 0x0000;
    selectorAnswer = 1;
    keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
    runDialog();
    ASSERT_EQ(selectorCalls.size(), 1u);
    const ScreenRows& s = selectorCalls[0].screen;
    // The comparison stops before the end address, which depends on the size of the playroutine.
    EXPECT_PRED2(startsWith, s[20], " 1st SID at $1000 lies inside the music ($1000-$");
    EXPECT_PRED2(startsWith, s[23],
                 " 2nd SID at $0000: no C64 has a SID there ($D400-$D7FF, $DE00-$DFFF), channels 4-6 are lost");
    EXPECT_TRUE(shown(1, 20, "1st SID at $1000 lies inside the music", 14));
    EXPECT_EQ(settings.sid1Address, 0x1000);
    EXPECT_EQ(settings.sid2Address, 0x0000);
    // The warnings do not stop the save, unlike a bad start address, which holds the user in its
    // menu.
    EXPECT_TRUE(fileExists(dir.file("tune.prg")));
}

// The relocated routine's costliest call times the multiplier against a frame, on the free row
// under the total, from the format menu on.
TEST_F(PackerDialogTest, TheReportWarnsOfAMultiplierTheRoutineCannotKeep) {
    for (const int multiplier : {1, 32}) {
        SCOPED_TRACE("x" + std::to_string(multiplier));
        freshScript();
        // Standard, because the warning is about the play call of the relocated routine, and a
        // Gamemusic file carries no routine.
        settings.playroutineKind = 0;
        settings.speedMultiplier = multiplier;
        selectorAnswer = 0;
        // Without this the second turn would count two calls and look at the row of the first.
        selectorCalls.clear();
        keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
        runDialog();
        ASSERT_EQ(selectorCalls.size(), 1u);
        const std::string& row = selectorCalls[0].screen[14];
        if (multiplier == 1) {
            EXPECT_EQ(row, kBlankRow);
            continue;
        }
        // Checked in pieces, since the cycle count and the percentage between them change with the
        // playroutine.
        EXPECT_PRED2(startsWith, row, " A play call takes up to ");
        EXPECT_NE(row.find("): x32 needs "), std::string::npos) << row;
        EXPECT_NE(row.find("% of a PAL frame and plays slower"), std::string::npos) << row;
        EXPECT_TRUE(shown(1, 14, "A play call takes up to ", 14));
        EXPECT_PRED2(startsWith, selectorCalls[0].screen[13], " Total size:      ");
        EXPECT_PRED2(startsWith, selectorCalls[0].screen[15], " SELECT START ADDRESS:");
    }
}

TEST(StartAddressTest, ChecksInTheirOrderTheLastFailingOneStays) {
    const struct {
        int start, total;
        // A format string for the address, or null when the address can be used. The texts are
        // padded to one length, so a short message covers a longer one drawn before it.
        const char* problem;
    } cases[] = {
        {0x1000, 4000, nullptr},
        {0x0000, 4000, "$%04X Overlaps zeropage!         "},
        {0x0000, 200, "$%04X Overlaps zeropage!         "},
        {0x0100, 4000, "$%04X Overlaps stack!            "},
        {0x0200, 4000, nullptr},
        {0xF000, 4000, nullptr},
        {0xF000, 4200, "$%04X Goes past end of memory!   "},
        {0xFF00, 0xFA, nullptr},
        {0xFF00, 0xFB, "$%04X Overlaps interrupt vectors!"},
        {0xFF00, 0x100, "$%04X Overlaps interrupt vectors!"},
        {0xFF00, 0x101, "$%04X Goes past end of memory!   "},
    };
    for (const auto& c : cases) {
        const char* problem = startAddressProblem(c.start, c.total);
        if (!c.problem) EXPECT_EQ(problem, nullptr) << std::hex << c.start << " " << std::dec << c.total;
        else EXPECT_STREQ(problem, c.problem) << std::hex << c.start << " " << std::dec << c.total;
    }
}

TEST_F(PackerDialogTest, MenusStepAndWrapTheirSettings) {
    // The kind goes 1, 0, 1. In the start menu Left takes off $400 and Down $100; in the SID menus
    // Up and Down step by $20, Left and Right by $100.
    keys({SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT,                      // kind: wraps to Gamemusic and back
          SDLK_RETURN,
          SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_LEFT,  // $1000 - 5 x $400 wraps to $FC00
          SDLK_DOWN, SDLK_RETURN,                                // $FB00
          SDLK_UP, SDLK_RIGHT, SDLK_LEFT, SDLK_LEFT, SDLK_RETURN, // $D420, $D520, $D320
          SDLK_DOWN, SDLK_ESCAPE});                              // $D4E0
    runDialog();
    EXPECT_EQ(settings.playroutineKind, 1);
    EXPECT_EQ(settings.packStartAddress, 0xFB00);
    EXPECT_EQ(settings.sid1Address, 0xD320);
    // This menu was left with Escape, but the step from $D500 is kept, because the settings change
    // with the key and not with Return.
    EXPECT_EQ(settings.sid2Address, 0xD4E0);
    EXPECT_TRUE(shown(1, 16, "$FC00 Ok address.                "));
    EXPECT_TRUE(shown(1, 19, "$D520"));
    EXPECT_TRUE(shown(1, 22, "$D4E0"));
}

TEST_F(PackerDialogTest, FormatMenuWrapsAndOtherKeysDoNothing) {
    settings.playroutineKind = 1;
    // The letter and F1 neither step nor end the menu. Right steps forward like Up, so the five
    // steps that count end at BIN.
    keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN,
          SDLK_a, SDLK_F1, SDLK_UP, SDLK_UP, SDLK_RIGHT, SDLK_DOWN, SDLK_DOWN, SDLK_ESCAPE});
    runDialog();
    EXPECT_TRUE(shown(1, 25, "BIN - Raw binary format (no startaddress)"));
    EXPECT_TRUE(shown(1, 25, "SID - SIDPlay music file format          "));
    EXPECT_EQ(settings.packFormat, 2);   // PRG, then BIN, SID, PRG, SID, BIN
}

// Escape is the first key, so the values must have been corrected on opening. Kind and format are
// not wrapped but replaced: 7 becomes 0 and -3 becomes 1. The addresses are masked instead: $1234
// loses its low byte, and $1D400 is cut to 16 bits.
TEST_F(PackerDialogTest, StoredValuesOutsideTheMenusAreBroughtIntoRange) {
    settings.playroutineKind = 7;
    settings.packFormat = -3;
    settings.packStartAddress = 0x1234;
    settings.sid1Address = 0x1D400;
    keys({SDLK_ESCAPE});
    runDialog();
    EXPECT_TRUE(shown(1, 3, "Standard (author-info"));
    EXPECT_EQ(settings.playroutineKind, 0);
    EXPECT_EQ(settings.packFormat, 1);
    EXPECT_EQ(settings.packStartAddress, 0x1200);
    EXPECT_EQ(settings.sid1Address, 0xD400);
}

TEST_F(PackerDialogTest, NamesWithoutADotGetTheFormatsExtension) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // Inside the folder the typed names can stay relative, so the temporary path adds nothing to
    // their length. The working folder belongs to the whole process, so the old one is kept and
    // restored at the end.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    mkdir("sub.d", 0700);
    const struct {
        std::string typed, written;
    } cases[] = {
        {"tune", "tune.sid"},
        {"my.tune", "my.tune"},
        {"sub.d/tune", "sub.d/tune"},
        {std::string(55, 'a'), std::string(55, 'a') + ".sid"},
        {std::string(56, 'b'), std::string(56, 'b')},
    };
    for (const auto& c : cases) {
        freshScript();
        settings.playroutineKind = 1;
        settings.packFormat = 0;
        selectorAnswer = 1;
        selectorName = c.typed;
        keys({SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN, SDLK_RETURN});
        runDialog();
        EXPECT_TRUE(fileExists(c.written)) << c.typed;
    }
    EXPECT_EQ(folderEntries(".").size(), 5u);   // the four files and sub.d
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(PackerDialogTest, TooMuchWavetableDataEndsWithItsMessage) {
    for (int i = 1; i <= 3; ++i)
        for (int k = 0; k < kWavetablePairs; ++k) song.wavetables[i].pairs[k] = {uint8_t(0x20 + i), uint8_t(k)};
    song.patterns[0].rows[0] = row(0x20, 3);
    selectorAnswer = 1;
    // Return packs and runs into the error, and Space answers the message. No Escape is needed, as
    // the packer ends there without showing an address menu.
    keys({SDLK_RETURN, SDLK_SPACE});
    runDialog();
    EXPECT_TRUE(shownCentred(12, "WAVETABLE EXCEEDS 512 BYTES - SONG WOULDN'T PLAY PROPERLY ON C64"));
    const std::string message = "WAVETABLE EXCEEDS 512 BYTES - SONG WOULDN'T PLAY PROPERLY ON C64";
    // The message has 64 characters, so centring it on 80 columns puts it at column 8.
    EXPECT_TRUE(shown(int(80 - message.size()) / 2, 12, message, 15));
    EXPECT_TRUE(selectorCalls.empty());
    EXPECT_TRUE(dir.entries().empty());
}

// Until the playroutine is in the archive the Standard kind ends with the message; once it
// is, the report shows its size.
TEST_F(PackerDialogTest, TheStandardKindNeedsThePlayroutineFromTheArchive) {
    const int handle = openEntry("player1.bin");
    // Seeking to the end gives the size of the entry; -1 stands for an entry that is not there.
    const int size = handle < 0 ? -1 : seekEntry(handle, 0, kSeekFromEnd);
    if (handle >= 0) closeEntry(handle);
    // Escape fits both outcomes: it answers the error message, or it leaves the start address menu
    // once the report is up.
    keys({SDLK_RETURN, SDLK_ESCAPE});
    runDialog();
    if (size < 0) {
        const ScreenRows* error = screenWithCentred(12, "CANNOT READ PLAYER.BIN FROM DATAFILE");
        ASSERT_NE(error, nullptr);
        EXPECT_EQ((*error)[0], std::string(kScreenColumns, ' '));   // no title line
    } else {
        EXPECT_TRUE(shown(1, 4, "Playroutine:     " + std::to_string(size) + " bytes"));
    }
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
