// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/datafile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Serves named entries through small integer handles, from an archive in memory or from disk
// files. openArchive checks the whole directory, then switches the shared datafile state to
// archive mode; from then on each call looks only at the archive handles. An open picks the lowest
// free slot, reads and seeks move that slot's position, and closing frees it. Since the bounds are
// checked when the archive is opened, later reads need only stay within their entry.
constexpr char kArchiveMagic[4] = {'D', 'A', 'T', '!'};
constexpr size_t kHeaderBytes = 8;
// Offset (4 bytes), length (4) and name (13) make 21.
constexpr size_t kRecordBytes = 21;
constexpr size_t kRecordNameBytes = 13;

struct DirectoryEntry {
    uint32_t offset;
    uint32_t length;
    char name[kRecordNameBytes + 1];
};

// Points into datafile.directory, so it is valid only as long as that directory is. The position
// stays within 0..entry->length, which readEntry's subtraction relies on.
struct ArchiveHandle {
    const DirectoryEntry* entry;
    uint32_t position;
    uint8_t open;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using DiskFile = std::unique_ptr<std::FILE, FileCloser>;

// The two modes have separate handle tables, so the same number can stand for a different entry in
// each.
struct Datafile {
    uint8_t archiveMode = 0;
    const uint8_t* base = nullptr;
    std::unique_ptr<DirectoryEntry[]> directory;
    uint32_t entryCount = 0;
    ArchiveHandle archiveHandles[kDatafileHandles] = {};
    DiskFile diskHandles[kDatafileHandles];
};

Datafile datafile;

// Built byte by byte, so neither the host's byte order nor the alignment matters: 01 02 00 00
// gives 513.
uint32_t readLittleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

bool validHandle(int handle) { return handle >= 0 && handle < kDatafileHandles; }

ArchiveHandle* openArchiveHandle(int handle) {
    if (!validHandle(handle) || !datafile.archiveHandles[handle].open) return nullptr;
    return &datafile.archiveHandles[handle];
}

std::FILE* openDiskHandle(int handle) {
    if (!validHandle(handle)) return nullptr;
    return datafile.diskHandles[handle].get();
}

// The clamped target of a seek within an entry of the given length.
long seekTarget(long position, long length, int offset, int origin) {
    // For a length of 100 and a position of 40, offset -50 from the current position gives -10,
    // clamped to 0; offset -10 from the end gives 90.
    long target = offset;
    if (origin == kSeekFromCurrent) target = position + offset;
    if (origin == kSeekFromEnd) target = length + offset;
    if (target < 0) target = 0;
    if (target > length) target = length;
    return target;
}

// Upper-cases the wanted name and compares it with the stored names as they are. When a name
// occurs twice in the directory, the first record wins.
int openArchiveEntry(const char* name) {
    size_t nameLength = std::strlen(name);
    if (nameLength > size_t(kEntryNameLength)) return -1;
    char wanted[kEntryNameLength + 1] = {};
    for (size_t i = 0; i < nameLength; ++i)
        wanted[i] = char(std::toupper(static_cast<unsigned char>(name[i])));

    int handle = 0;
    while (handle < kDatafileHandles && datafile.archiveHandles[handle].open) ++handle;
    if (handle == kDatafileHandles) return -1;

    // The slot found above is marked open only on a match, so an unknown name uses up no handle.
    for (uint32_t i = 0; i < datafile.entryCount; ++i) {
        if (std::strcmp(datafile.directory[i].name, wanted) != 0) continue;
        datafile.archiveHandles[handle] = {&datafile.directory[i], 0, 1};
        return handle;
    }
    return -1;
}

int openDiskEntry(const char* name) {
    int handle = 0;
    while (handle < kDatafileHandles && datafile.diskHandles[handle]) ++handle;
    if (handle == kDatafileHandles) return -1;
    DiskFile file(std::fopen(name, "rb"));
    if (!file) return -1;
    datafile.diskHandles[handle] = std::move(file);
    return handle;
}

}  // namespace

int openArchive(const uint8_t* memory, size_t size) {
    if (!memory || size < kHeaderBytes || std::memcmp(memory, kArchiveMagic, 4) != 0) {
        platformStatus = kStatusBadHeader;
        return 0;
    }
    // A directory or an entry reaching past the block would make later reads leave it.
    uint32_t count = readLittleEndian32(memory + 4);
    // Dividing keeps a huge count from overflowing a product. A block of 50 bytes has room for (50
    // - 8) / 21 = 2 records.
    if (count > (size - kHeaderBytes) / kRecordBytes) {
        platformStatus = kStatusBadHeader;
        return 0;
    }
    // An archive without entries is valid and still gets a directory of one unused element.
    std::unique_ptr<DirectoryEntry[]> directory(new (std::nothrow) DirectoryEntry[count ? count : 1]);
    if (!directory) {
        platformStatus = kStatusOutOfMemory;
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* record = memory + kHeaderBytes + i * kRecordBytes;
        DirectoryEntry& entry = directory[i];
        entry.offset = readLittleEndian32(record);
        entry.length = readLittleEndian32(record + 4);
        std::memcpy(entry.name, record + 8, kRecordNameBytes);
        // A stored name may fill all 13 bytes, so the terminator has a byte of its own for strcmp.
        entry.name[kRecordNameBytes] = 0;
        // The offset is tested first so that size - offset cannot wrap. With size 100 and offset
        // 90, a length of 20 exceeds the 10 bytes left and is refused.
        if (entry.offset > size || entry.length > size - entry.offset) {
            platformStatus = kStatusBadHeader;
            return 0;
        }
    }
    // State changes only from here on, so a refused archive leaves the earlier one and its handles
    // usable. The handles are cleared because they point into the directory just replaced.
    datafile.base = memory;
    datafile.directory = std::move(directory);
    datafile.entryCount = count;
    for (ArchiveHandle& handle : datafile.archiveHandles) handle = {};
    datafile.archiveMode = 1;
    platformStatus = kStatusOk;
    return 1;
}

int openEntry(const char* name) {
    if (!name) return -1;
    return datafile.archiveMode ? openArchiveEntry(name) : openDiskEntry(name);
}

int seekEntry(int handle, int offset, int origin) {
    if (datafile.archiveMode) {
        ArchiveHandle* open = openArchiveHandle(handle);
        if (!open) return -1;
        open->position = uint32_t(seekTarget(open->position, open->entry->length, offset, origin));
        return int(open->position);
    }
    std::FILE* file = openDiskHandle(handle);
    if (!file) return -1;
    long position = std::ftell(file);
    // The length is found by moving to the end, which loses the old position; it was saved first
    // for seeks relative to it.
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    if (length < 0) return -1;
    long target = seekTarget(position, length, offset, origin);
    if (std::fseek(file, target, SEEK_SET) != 0) return -1;
    return int(std::ftell(file));
}

int readEntry(int handle, void* buffer, int length) {
    if (length < 0 || (!buffer && length > 0)) return -1;
    if (datafile.archiveMode) {
        ArchiveHandle* open = openArchiveHandle(handle);
        if (!open) return -1;
        uint32_t count = uint32_t(length);
        // Shortens the request to what is left: at position 90 of 100, asking for 20 copies 10.
        if (count > open->entry->length - open->position) count = open->entry->length - open->position;
        if (count > 0)
            std::memcpy(buffer, datafile.base + open->entry->offset + open->position, count);
        open->position += count;
        return int(count);
    }
    std::FILE* file = openDiskHandle(handle);
    if (!file) return -1;
    return int(std::fread(buffer, 1, size_t(length), file));
}

int closeEntry(int handle) {
    if (datafile.archiveMode) {
        ArchiveHandle* open = openArchiveHandle(handle);
        if (!open) return -1;
        // Clearing the flag is enough, since the next open of this slot overwrites the other
        // fields.
        open->open = 0;
        return 1;
    }
    if (!openDiskHandle(handle)) return -1;
    // Closes the file through FileCloser and leaves null, which marks the slot free.
    datafile.diskHandles[handle].reset();
    return 1;
}
