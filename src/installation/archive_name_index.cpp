#include "installation/archive_name_index.h"

#include "ground/payload_archive.h"

namespace {

// Open addressing at a load of at most one half: each slot holds the offset of
// an entry's stored name within the archive, plus one (0 is a free slot), and
// beside it that name's length cut at a 0 byte. The storage is
// zero-initialised and only the part in use is touched.
inline constexpr unsigned kMaxSlots = 2 * kArchiveMaxEntries;
unsigned s_slots[kMaxSlots];
unsigned short s_nameLengths[kMaxSlots];
static_assert(kArchiveMaxNameLength <= 0xFFFF, "a name's length fits its slot");
unsigned s_slotMask;  // slot count - 1; 0 while nothing is indexed
const unsigned char* s_archive;

unsigned NameLength(const unsigned char* name, unsigned length)
{
    unsigned i = 0;
    while (i < length && name[i] != 0) {
        ++i;
    }
    return i;
}

unsigned HashName(const unsigned char* name, unsigned length)
{
    unsigned hash = 2166136261u;  // FNV-1a
    for (unsigned i = 0; i < length; ++i) {
        hash = (hash ^ FoldNameByte(name[i])) * 16777619u;
    }
    return hash;
}

bool SameName(const unsigned char* a, unsigned aLength, const unsigned char* b, unsigned bLength)
{
    if (aLength != bLength) {
        return false;
    }
    for (unsigned i = 0; i < aLength; ++i) {
        if (FoldNameByte(a[i]) != FoldNameByte(b[i])) {
            return false;
        }
    }
    return true;
}

bool AddEntry(void*, const ArchiveEntry& entry)
{
    unsigned length = NameLength(entry.storedName, entry.storedNameLength);
    unsigned slot = HashName(entry.storedName, length) & s_slotMask;
    while (s_slots[slot] != 0) {
        slot = (slot + 1) & s_slotMask;
    }
    s_slots[slot] = static_cast<unsigned>(entry.storedName - s_archive) + 1;
    s_nameLengths[slot] = static_cast<unsigned short>(length);
    return true;
}

void ClearIndex()
{
    if (s_slotMask != 0) {
        for (unsigned i = 0; i <= s_slotMask; ++i) {
            s_slots[i] = 0;
            s_nameLengths[i] = 0;
        }
    }
    s_slotMask = 0;
    s_archive = nullptr;
}

}  // namespace

bool IndexArchiveNames(const unsigned char* bytes, unsigned size)
{
    ClearIndex();
    if (bytes == nullptr || size < kArchiveHeaderSize) {
        return false;
    }
    const unsigned count = ArchiveEntryCount(bytes, size);
    if (count > kArchiveMaxEntries) {
        return false;
    }
    unsigned slots = 16;
    while (slots < 2 * count) {
        slots *= 2;
    }
    s_slotMask = slots - 1;
    s_archive = bytes;
    if (WalkArchive(bytes, size, AddEntry, nullptr) != kArchiveComplete) {
        ClearIndex();
        return false;
    }
    return true;
}

bool IndexCarriesName(const unsigned char* name, unsigned length)
{
    if (s_slotMask == 0 || name == nullptr) {
        return false;
    }
    length = NameLength(name, length);
    unsigned slot = HashName(name, length) & s_slotMask;
    for (; s_slots[slot] != 0; slot = (slot + 1) & s_slotMask) {
        if (SameName(s_archive + (s_slots[slot] - 1), s_nameLengths[slot], name, length)) {
            return true;
        }
    }
    return false;
}

// Read straight from the bytes rather than through WalkArchive, whose one
// entry record is in use while this is asked from inside a walk.
bool ArchiveCarriesName(const unsigned char* bytes, unsigned size, const unsigned char* name, unsigned length)
{
    if (bytes == nullptr || name == nullptr || size < 4) {
        return false;
    }
    length = NameLength(name, length);
    const unsigned count = static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8) |
                           (static_cast<unsigned>(bytes[2]) << 16) | (static_cast<unsigned>(bytes[3]) << 24);
    unsigned at = 4;
    for (unsigned i = 0; i < count; ++i) {
        if (size - at < 6) {
            return false;
        }
        const unsigned nameLength = static_cast<unsigned>(bytes[at]) | (static_cast<unsigned>(bytes[at + 1]) << 8);
        const unsigned dataLength = static_cast<unsigned>(bytes[at + 2]) | (static_cast<unsigned>(bytes[at + 3]) << 8) |
                                    (static_cast<unsigned>(bytes[at + 4]) << 16) |
                                    (static_cast<unsigned>(bytes[at + 5]) << 24);
        at += 6;
        if (size - at < nameLength || size - at - nameLength < dataLength) {
            return false;
        }
        const unsigned char* stored = bytes + at;
        if (SameName(stored, NameLength(stored, nameLength), name, length)) {
            return true;
        }
        at += nameLength + dataLength;
    }
    return false;
}
