// The payload archive's format and the walk over its bytes. Pure logic: no
// system header, so the host's unit tests and fuzzer run the same code.
//
// Layout (little-endian, unaligned):
//   u32 entryCount, then entryCount entries back to back, each
//   u16 nameLength (1..511), u32 dataLength, name bytes, data bytes.
// Names are single-byte (ISO 8859-1) with '/' between folder levels.
#pragma once

#include "ground/letter_case.h"

// Longest name an entry may carry, in bytes; the converted name needs one
// unit more for its terminator.
inline constexpr unsigned kArchiveMaxNameLength = 511;
inline constexpr unsigned kArchiveHeaderSize = 4;
inline constexpr unsigned kArchiveEntryHeaderSize = 6;
// Most entries an archive may count. The installer keeps one bit per entry in
// fixed storage (which files a run created, so that a failed run can take
// them away again), and the packer refuses a folder of more files.
inline constexpr unsigned kArchiveMaxEntries = 1u << 20;

// Folds one stored name byte the way Windows compares these names: '/' as
// '\', and the letters by FoldLatin1Letter. The packer refuses two names that
// are equal under this folding; an upgrade compares names with it.
inline unsigned char FoldNameByte(unsigned char byte)
{
    return static_cast<unsigned char>(byte == '/' ? '\\' : FoldLatin1Letter(byte));
}

struct ArchiveEntry {
    // The name widened unit by unit, '/' turned into '\', terminated.
    wchar_t name[kArchiveMaxNameLength + 1];
    // A view into the archive's own bytes; nothing is copied.
    const unsigned char* data;
    unsigned dataLength;
    // The name's bytes as stored (nameLength of them, '/' separators, not
    // cut at a 0 byte), inside the archive like the data.
    const unsigned char* storedName;
    unsigned storedNameLength;
};

enum ArchiveWalkResult {
    kArchiveComplete,     // every counted entry was handed over
    kArchiveUnreadable,   // no archive to walk (never returned by WalkArchive)
    kArchiveMalformed,    // an entry broke the format; earlier ones were handed over
    kArchiveCallerFailed  // the handler asked to stop
};

// Called once per entry, in stored order, before the next entry is examined.
// The entry (its name in particular) is only valid during the call.
// Return false to stop the walk.
typedef bool (*ArchiveEntryHandler)(void* context, const ArchiveEntry& entry);

// The entry count the archive at `bytes` starts with; 0 when its `size` is
// too short to hold one.
unsigned ArchiveEntryCount(const unsigned char* bytes, unsigned size);

// Walks `size` bytes at `bytes`. Never reads outside them, whatever they hold.
ArchiveWalkResult WalkArchive(const unsigned char* bytes, unsigned size,
                              ArchiveEntryHandler handler, void* context);
