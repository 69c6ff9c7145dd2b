// SPDX-License-Identifier: GPL-2.0-or-later
// Saving and loading through the file dialog in the real tracker in an X window (run under
// xvfb-run): a song named on the command line is saved under a typed name with F11, the file
// holds the same bytes, the song is cleared, and F10 loads the new file back. A song argument
// cut short or of three channels shows its line, and F11 then saves what the load kept.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "song/byte_stream.h"
#include "song/file_io.h"
#include "song/song.h"
#include "song/song_file.h"
#include "support/tracker_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSongNameColumn = 66;
constexpr int kSongNameRow = 24;

std::vector<uint8_t> bytesOf(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path.c_str(), 1 << 20, bytes)) bytes.clear();
    return bytes;
}

class FileDialogWindow : public TrackerWindow {
protected:
    // Every text of the list must show; the first difference otherwise.
    std::string waitForTexts(const std::vector<TextCheck>& texts) {
        return waitForScreen([&](const Image& image) { return compareCells(image, scale, font, texts); });
    }
};

TEST_F(FileDialogWindow, SaveASongUnderATypedNameAndLoadItBack) {
    const fs::path work = root / "work";
    const fs::path first = work / "first.sng";
    clearSong(kClearAll);
    std::snprintf(song.name, sizeof song.name, "%s", "THROUGH THE DIALOG");
    song.orderlists[0][0].bytes[0] = 0x05;
    song.patterns[5].rows[2] = {50, 0x21, 0x0F};
    recountSong();
    std::string firstName = first.string();
    ASSERT_EQ(saveSong(firstName), 1);
    const std::vector<uint8_t> saved = bytesOf(first);
    ASSERT_FALSE(saved.empty());

    startWindow({first.string()});
    const TextCheck loaded = {kSongNameColumn, kSongNameRow, "THROUGH THE DIALOG              ",
                              kLightGreenRgb};
    ASSERT_EQ(waitForTexts({loaded, {0, 2, "CH1 PATT05"}}), "");

    press("F11");
    EXPECT_EQ(waitForTexts({
                  {6, 3, "SAVE SONG ", kWhiteRgb, kBlueRgb},
                  {6, 11, "first.sng ", kLightGreenRgb},   // selected, the name field has the focus
                  {6, 20, "FILTER: ", kWhiteRgb},
                  {14, 20, "*.sng ", kGreyRgb},
                  {6, 21, "NAME:   ", kWhiteRgb},
              }),
              "");
    for (const char* key : {"c", "o", "p", "y"}) press(key);
    EXPECT_EQ(waitForTexts({{14, 21, "copy", kLightGreenRgb}}), "");
    press("Return");
    EXPECT_EQ(waitForScreen([&](const Image& image) {
                  std::string d = compareCells(image, scale, font,
                                               {{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}, loaded});
                  if (d.empty() && bytesOf(work / "copy.sng") != saved) d = "copy.sng does not hold the song";
                  return d;
              }),
              "");

    // The copy alone can bring the song back.
    fs::remove(first);
    press("shift+Escape");
    for (int answer = 0; answer < 5; ++answer) press("y");
    press("Return");   // the pattern length as it is
    EXPECT_EQ(waitForTexts({{kSongNameColumn, kSongNameRow, "                                ",
                             kLightGreenRgb}}),
              "");

    press("F10");
    EXPECT_EQ(waitForTexts({
                  {6, 3, "LOAD SONG ", kWhiteRgb, kBlueRgb},
                  {6, 12, ".  ", kGreyRgb},
                  {14, 21, "copy.sng ", kGreyRgb},   // the name the save completed
              }),
              "");
    press("Return");
    EXPECT_EQ(waitForTexts({{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}, loaded,
                            {0, 2, "CH1 PATT05"}}),
              "");

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(bytesOf(work / "copy.sng"), saved);   // loading left the file alone
}

// The song the tracker holds after loading `file`, as F11 writes it: the song library's load
// of `loadedAs` from a cleared song, saved.
std::vector<uint8_t> savedAfterLoading(const std::vector<uint8_t>& loadedAs) {
    clearSong(kClearAll);
    EXPECT_EQ(loadSongFromBytes(loadedAs.data(), loadedAs.size()), 1);
    ByteWriter out;
    encodeSongForSave(out);
    return out.bytes;
}

struct KeptSongCase {
    const char* file;
    const char* line;
    std::vector<uint8_t> saved;   // what F11 must write afterwards
};

// A song named on the command line that loads with a line to tell, saved with F11: a file cut
// short saves what a load of it kept before, and a three-channel song (chanconv 6 3) saves as
// the six-channel song that chanconv 3 6 makes of it.
TEST_F(FileDialogWindow, ASongArgumentThatLoadsWithALineSavesWhatTheLoadKept) {
    const fs::path work = root / "work";
    clearSong(kClearAll);
    std::snprintf(song.name, sizeof song.name, "%s", "KEPT BY THE LOAD");
    song.orderlists[0][0].bytes[0] = 0x05;
    song.orderlists[0][2].bytes[0] = 0x06;
    song.orderlists[0][4].bytes[0] = 0x06;   // channel 5: a three-channel file has no room for it
    song.patterns[5].rows[2] = {50, 0x21, 0x0F};
    song.patterns[6].rows[0] = {52, 0x22, 0x00};
    std::strcpy(song.instruments[30].name, "late");
    recountSong();
    std::string whole = (work / "whole.sng").string();
    ASSERT_EQ(saveSong(whole), 1);
    const std::vector<uint8_t> wholeBytes = bytesOf(whole);
    const std::vector<uint8_t> cut(wholeBytes.begin(), wholeBytes.begin() + long(wholeBytes.size() / 2));
    ASSERT_EQ(writeFileAtomic((work / "cut.sng").c_str(), cut.data(), cut.size()), 1);
    const std::string chanconv = std::string(TESSDUO_BINARY_DIR) + "/chanconv";
    for (const char* to : {"3", "6"}) {
        const bool toMono = std::string(to) == "3";
        const CommandResult run = runCommand({chanconv, (work / (toMono ? "whole.sng" : "mono.sng")).string(),
                                              (work / (toMono ? "mono.sng" : "stereo.sng")).string(),
                                              toMono ? "6" : "3", to},
                                             kToolSeconds);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    const KeptSongCase cases[] = {
        {"cut.sng", "Loaded cut.sng: the file ends early; the rest is empty", savedAfterLoading(cut)},
        {"mono.sng", "Loaded mono.sng: a three-channel song, converted to six channels",
         savedAfterLoading(bytesOf(work / "stereo.sng"))},
    };
    ASSERT_NE(cases[1].saved, wholeBytes) << "channel 5 is lost on the way through three channels";
    for (const KeptSongCase& c : cases) {
        SCOPED_TRACE(c.file);
        startWindow({c.file});
        std::string row(kScreenColumns, ' ');
        row.replace(size_t((80 - std::strlen(c.line)) / 2), std::strlen(c.line), c.line);
        ASSERT_EQ(waitForTexts({{0, 27, row.c_str()},
                                {kSongNameColumn, kSongNameRow, "KEPT BY THE LOAD                ", kLightGreenRgb}}),
                  "");
        press("space");   // ends the line
        press("F11");
        EXPECT_EQ(waitForTexts({{6, 3, "SAVE SONG ", kWhiteRgb, kBlueRgb}}), "");
        for (const char* key : {"o", "u", "t"}) press(key);
        EXPECT_EQ(waitForTexts({{14, 21, "out", kLightGreenRgb}}), "");
        press("Return");
        EXPECT_EQ(waitForScreen([&](const Image& image) {
                      std::string d = compareCells(image, scale, font, {{0, 0, "TESSERA v1.53 Stereo", kWhiteRgb, kBlueRgb}});
                      if (d.empty() && bytesOf(work / "out.sng") != c.saved) d = "out.sng does not hold what the load kept";
                      return d;
                  }),
                  "");
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(finish(), 0);
        fs::remove(work / "out.sng");
    }
}

}  // namespace
