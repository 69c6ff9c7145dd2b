// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor library as a driver: loaded without a display it binds, answers and logs.
// Every test runs in a process of its own, so each one loads the library afresh and the
// log file named in the environment is taken at that load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardsid_library.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogVariable = "HARDSID_MONITOR_LOG";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HardsidLibraryTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path.empty());
        // No window: the library must work the same without one.
        unsetenv("DISPLAY");
        log = folder_.file("writes.txt");
    }

    // Loads the library, with the log file named in the environment when asked.
    void load(bool namedLog) {
        if (namedLog) {
            setenv(kLogVariable, log.c_str(), 1);
        } else {
            unsetenv(kLogVariable);
        }
        ASSERT_EQ(library.open(hardsidLibraryPath()), 1) << dlerror();
    }

    TempDir folder_{"tessduo-hardsid-library"};
    std::string log;
    HardsidLibrary library;
};

TEST_F(HardsidLibraryTest, ExportsTheSixFunctionsAndNothingOfItsOwn) {
    load(false);
    // Its own helpers stay inside: a host could otherwise bind to them by accident.
    for (const char* inner : {"_Z8logWritehhh", "_Z9postWritehhh", "_Z13chooseLogFilePKc",
                              "_Z18startMonitorWindowv", "updatingDisplay", "chosenChipCount"})
        EXPECT_EQ(dlsym(library.handle, inner), nullptr) << inner;
}

TEST_F(HardsidLibraryTest, AnswersReadWithOneAndCountsFourChipsAfterLoading) {
    load(false);
    EXPECT_EQ(library.count(), 4);
    const uint8_t reads[][2] = {{0, 0}, {0, 0x18}, {3, 0x1C}, {255, 255}};
    for (const auto& r : reads) EXPECT_EQ(library.read(r[0], r[1]), 1);
    library.setDebug(1);
    library.initMapper();
    library.muteLine(0);
    library.muteLine(1);
    library.muteLine(0x101);
    library.write(0, 0x18, 0x0F);
    EXPECT_EQ(library.count(), 4);
    EXPECT_EQ(library.read(1, 4), 1);
}

// Before a file is chosen writes go to the window only: nothing is created anywhere.
TEST_F(HardsidLibraryTest, WithoutALogFileWritesTouchNoFile) {
    load(false);
    for (int reg = 0; reg < 25; ++reg) library.write(0, static_cast<uint8_t>(reg), 0x55);
    EXPECT_TRUE(folder_.entries().empty());
}

// The named file is emptied at load and gets one line per write in call order: chip in hex
// without leading zeros, register and value as two hex digits, CR LF. Registers $17 and $18
// are logged like any other, and so are chips and registers the grid does not have.
TEST_F(HardsidLibraryTest, LogsEveryWriteAsOneLineInCallOrder) {
    std::ofstream(log, std::ios::binary) << "an older recording\r\n";
    load(true);
    EXPECT_EQ(readFile(log), "") << "the chosen file is emptied when the library loads";
    struct Write {
        uint8_t chip, reg, value;
    };
    const Write writes[] = {
        {0, 0x18, 0x0F}, {1, 0x17, 0xF1}, {0, 0x00, 0x00}, {1, 0x04, 0x41}, {3, 0x16, 0xFF},
        {10, 0x0A, 0xA0}, {255, 0xFF, 0x01}, {4, 0x19, 0x7E}, {16, 0x18, 0x10},
    };
    for (const Write& w : writes) library.write(w.chip, w.reg, w.value);
    const std::string expected =
        "0 18 0F\r\n1 17 F1\r\n0 00 00\r\n1 04 41\r\n3 16 FF\r\n"
        "A 0A A0\r\nFF FF 01\r\n4 19 7E\r\n10 18 10\r\n";
    EXPECT_EQ(readFile(log), expected);
    library.muteLine(1);
    library.initMapper();
    library.read(0, 0x18);
    EXPECT_EQ(readFile(log), expected) << "only writes are logged";
}

// The file is not held open: a file removed between two writes is made again by the next
// one; while it cannot be opened (a folder in its place) the writes are lost, and logging
// takes up again once it can.
TEST_F(HardsidLibraryTest, LogFileThatCannotBeOpenedLosesOnlyThoseWrites) {
    load(true);
    library.write(0, 0x18, 0x0F);
    fs::remove(log);
    library.write(1, 0x18, 0x0E);
    EXPECT_EQ(readFile(log), "1 18 0E\r\n");
    fs::remove(log);
    fs::create_directory(log);
    library.write(0, 0x01, 0x02);
    EXPECT_TRUE(fs::is_directory(log));
    fs::remove(log);
    library.write(0, 0x03, 0x04);
    EXPECT_EQ(readFile(log), "0 03 04\r\n");
}

// A name relative to the working folder is the file there when it was named: the host
// changing its working folder later (the tracker's file selector does) leaves the log where it
// was, rather than starting a second one in each folder visited.
TEST_F(HardsidLibraryTest, RelativeLogNameStaysInTheFolderItWasNamedIn) {
    const fs::path elsewhere = fs::path(folder_.path) / "elsewhere";
    fs::create_directory(elsewhere);
    {
        WorkingFolder named(folder_.path);
        setenv(kLogVariable, "writes.txt", 1);
        ASSERT_EQ(library.open(hardsidLibraryPath()), 1) << dlerror();
        library.write(0, 0x18, 0x0F);
    }
    WorkingFolder visited(elsewhere.string());
    library.write(1, 0x04, 0x41);
    EXPECT_EQ(readFile(log), "0 18 0F\r\n1 04 41\r\n");
    EXPECT_TRUE(folderEntries(elsewhere.string()).empty());
}

// Two threads writing at once, as the tracker's timer and main thread may: every line is
// whole and each thread's lines keep their order.
TEST_F(HardsidLibraryTest, WritesFromTwoThreadsKeepTheirOrderAndNeverMix) {
    load(true);
    writeFromTwoThreads(library, kThreadWrites);
    EXPECT_EQ(checkTwoThreadLog(log, kThreadWrites), "");
}

}  // namespace
