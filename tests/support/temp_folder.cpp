// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/temp_folder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Makes uniquely named folders, lists folders and switches the working folder, with both classes
// undoing their work in the destructor. The working folder belongs to the whole process, so nested
// WorkingFolder objects must end in reverse order.
TempDir::TempDir(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's inside pattern itself, so path is assigned only after it succeeds.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path = pattern;
}

TempDir::~TempDir() {
    // With an error_code a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}

std::vector<std::string> TempDir::entries() const { return folderEntries(path); }

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // directory_iterator gives no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string currentFolder() {
    std::error_code error;
    const fs::path here = fs::current_path(error);
    return error ? std::string() : here.string();
}

WorkingFolder::WorkingFolder(const std::string& folder) : previous_(currentFolder()) {
    EXPECT_FALSE(previous_.empty());
    EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
}

WorkingFolder::~WorkingFolder() {
    if (!previous_.empty()) {
        EXPECT_EQ(chdir(previous_.c_str()), 0) << previous_;
    }
}
