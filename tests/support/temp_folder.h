// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh folder under the system's temporary folder for one test, removed with its contents
// at the end.
#pragma once

#include <string>
#include <vector>

struct TempDir {
    std::string path;   // empty (and a test failure added) when it could not be made
    explicit TempDir(const std::string& prefix = "tessduo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;
};

// Names of the entries in a folder, sorted.
std::vector<std::string> folderEntries(const std::string& folder);

// Makes `folder` the working folder for the scope and puts the one before back at its end,
// for code under test that changes the working folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous_;
};

// The working folder's name as the system gives it (links resolved); empty when unknown.
std::string currentFolder();
