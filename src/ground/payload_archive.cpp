#include "ground/payload_archive.h"

// One entry at a time is ever handed over, so a single program-wide buffer
// serves; it lives in zero-initialised storage, not on the stack.
static ArchiveEntry s_entry;

static unsigned ReadU16(const unsigned char* at)
{
    return static_cast<unsigned>(at[0]) | (static_cast<unsigned>(at[1]) << 8);
}

static unsigned ReadU32(const unsigned char* at)
{
    return static_cast<unsigned>(at[0]) | (static_cast<unsigned>(at[1]) << 8) |
           (static_cast<unsigned>(at[2]) << 16) | (static_cast<unsigned>(at[3]) << 24);
}

// Widens byte for byte (ISO 8859-1 is the first 256 code points of UTF-16).
// A 0 byte ends the name: whatever follows it is not part of the file name.
static void ConvertName(const unsigned char* name, unsigned length, wchar_t* out)
{
    unsigned i = 0;
    for (; i < length && name[i] != 0; ++i) {
        out[i] = name[i] == '/' ? L'\\' : static_cast<wchar_t>(name[i]);
    }
    out[i] = 0;
}

unsigned ArchiveEntryCount(const unsigned char* bytes, unsigned size)
{
    return (bytes == nullptr || size < kArchiveHeaderSize) ? 0 : ReadU32(bytes);
}

ArchiveWalkResult WalkArchive(const unsigned char* bytes, unsigned size,
                              ArchiveEntryHandler handler, void* context)
{
    if (bytes == nullptr || size < kArchiveHeaderSize) {
        return kArchiveMalformed;
    }
    unsigned count = ReadU32(bytes);
    unsigned cursor = kArchiveHeaderSize;
    for (unsigned index = 0; index < count; ++index) {
        // Every comparison is against what remains, so no sum can wrap
        // around 32 bits however large the stored lengths are.
        unsigned remaining = size - cursor;
        if (remaining < kArchiveEntryHeaderSize) {
            return kArchiveMalformed;
        }
        const unsigned char* header = bytes + cursor;
        unsigned nameLength = ReadU16(header);
        unsigned dataLength = ReadU32(header + 2);
        if (nameLength == 0 || nameLength > kArchiveMaxNameLength) {
            return kArchiveMalformed;
        }
        unsigned body = remaining - kArchiveEntryHeaderSize;
        if (nameLength > body || dataLength > body - nameLength) {
            return kArchiveMalformed;
        }
        const unsigned char* name = header + kArchiveEntryHeaderSize;
        ConvertName(name, nameLength, s_entry.name);
        s_entry.data = name + nameLength;
        s_entry.dataLength = dataLength;
        s_entry.storedName = name;
        s_entry.storedNameLength = nameLength;
        if (!handler(context, s_entry)) {
            return kArchiveCallerFailed;
        }
        cursor += kArchiveEntryHeaderSize + nameLength + dataLength;
    }
    return kArchiveComplete;
}
