// SPDX-License-Identifier: GPL-2.0-or-later
// Saving and loading through the file dialog in the real tracker in an X window (run under
// xvfb-run): a song named on the command line is saved under a typed name with F11, the file
// holds the same bytes, the song is cleared, and F10 loads the new file back.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
