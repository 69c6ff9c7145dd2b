// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time generator of the resource archive:
//   make_resources font SOURCE OUT          font text source -> CHARGEN.BIN
//   make_resources palette SOURCE OUT       palette text source -> PALETTE.BIN
//   make_resources player ASSEMBLED OUT     assembled playroutine, checked -> PLAYER1.BIN
//   make_resources pack ARCHIVE CPP NAME=FILE...
//                                           files -> "DAT!" archive and its C++ byte array
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive_packer.h"
#include "font_source.h"
#include "palette_source.h"
#include "player_image.h"

namespace {

// Runs one build step, chosen by the first argument, and returns the process exit code. The font,
// palette and player steps share one path: read the whole input, parse or check it in memory, and
// write the output only after that succeeds. The pack step gathers all its input files before
// packing them, then writes two outputs. Each failure ends in complain, whose result of 1 the
// callers return directly as their own.
int complain(const std::string& message) {
    std::fprintf(stderr, "make_resources: %s\n", message.c_str());
    return 1;
}

// Binary mode keeps line endings and zero bytes as they are on disk. An empty file counts as a
// success with no bytes; bytes is replaced, not appended to.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A failed open needs no test of its own: it leaves the stream in a failed state, write then does
// nothing, and the final conversion gives false.
bool writeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

int makeFont(const char* sourcePath, const char* outPath) {
    std::vector<uint8_t> source;
    if (!readFile(sourcePath, source)) return complain(std::string("cannot read ") + sourcePath);
    uint8_t font[kFontSourceBytes];
    std::string error;
    // The text is built from iterators, so its length comes from the file and not from a first
    // zero byte. The error already starts with "line N: ", so the path in front completes the
    // position.
    if (!parseFontSource(std::string(source.begin(), source.end()), font, error))
        return complain(std::string(sourcePath) + ": " + error);
    return writeFile(outPath, font, sizeof font) ? 0 : complain(std::string("cannot write ") + outPath);
}

int makePalette(const char* sourcePath, const char* outPath) {
    std::vector<uint8_t> source;
    if (!readFile(sourcePath, source)) return complain(std::string("cannot read ") + sourcePath);
    uint8_t palette[kPaletteSourceBytes];
    std::string error;
    if (!parsePaletteSource(std::string(source.begin(), source.end()), palette, error))
        return complain(std::string(sourcePath) + ": " + error);
    return writeFile(outPath, palette, sizeof palette) ? 0 : complain(std::string("cannot write ") + outPath);
}

// Copies the assembled image only when its layout is right, so a faulty image fails the build
// and leaves no PLAYER1.BIN behind.
int checkPlayer(const char* assembledPath, const char* outPath) {
    std::vector<uint8_t> image;
    if (!readFile(assembledPath, image)) return complain(std::string("cannot read ") + assembledPath);
    std::string error;
    if (!checkPlayerImage(image, error)) return complain(std::string(assembledPath) + ": " + error);
    return writeFile(outPath, image.data(), image.size()) ? 0 : complain(std::string("cannot write ") + outPath);
}

// Entry order on the command line becomes entry order in the archive. A count of 0 is accepted and
// gives just the 8-byte header.
int makeArchive(const char* archivePath, const char* sourcePath, int count, char** entries) {
    std::vector<ArchiveFile> files;
    for (int i = 0; i < count; ++i) {
        // The first '=' splits the argument, so a path may contain more of them but a name cannot:
        // "A.BIN=x=y" is name A.BIN and path x=y. An empty name gets through here and is rejected
        // by packArchive.
        const char* separator = std::strchr(entries[i], '=');
        if (!separator) return complain(std::string("expected NAME=FILE, got ") + entries[i]);
        ArchiveFile file;
        file.name.assign(entries[i], size_t(separator - entries[i]));
        if (!readFile(separator + 1, file.bytes)) return complain(std::string("cannot read ") + (separator + 1));
        files.push_back(std::move(file));
    }
    std::vector<uint8_t> archive;
    std::string error;
    if (!packArchive(files, archive, error)) return complain(error);
    // The archive is written before the C++ source, so a failure on the second output returns 1
    // with the archive already on disk.
    if (!writeFile(archivePath, archive.data(), archive.size()))
        return complain(std::string("cannot write ") + archivePath);
    std::string source = archiveSource(archive);
    return writeFile(sourcePath, source.data(), source.size()) ? 0
                                                                : complain(std::string("cannot write ") + sourcePath);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "font") == 0) return makeFont(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "palette") == 0) return makePalette(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "player") == 0) return checkPlayer(argv[2], argv[3]);
    // The counts include the program name, so entries start at argv[4]. With argc 4 there are
    // none, and makeArchive's loop never reads the pointer.
    if (argc >= 4 && std::strcmp(argv[1], "pack") == 0) return makeArchive(argv[2], argv[3], argc - 4, argv + 4);
    return complain("usage: font SOURCE OUT | palette SOURCE OUT | player ASSEMBLED OUT | pack ARCHIVE CPP NAME=FILE...");
}
