// SPDX-License-Identifier: GPL-2.0-or-later
// A console brought up the way the tracker does it: the built-in archive, then initConsole,
// on SDL's dummy video driver.
#pragma once

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/datafile.h"
#include "console/video.h"
#include "data/builtin_archive.h"

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh window for every case, also when cases run one after another in one program.
        closeVideo();
        ASSERT_EQ(openArchive(builtinArchive, builtinArchiveSize), 1);
        ASSERT_EQ(initConsole(), 1);
    }
};
