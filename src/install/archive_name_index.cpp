#include "install/archive_name_index.h"

#include "core/payload_archive.h"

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

namespace {

const unsigned char* s_soughtName;
unsigned s_soughtLength;
bool s_soughtFound;

bool MatchSought(void*, const ArchiveEntry& entry)
{
    if (SameName(entry.storedName, NameLength(entry.storedName, entry.storedNameLength), s_soughtName,
                 s_soughtLength)) {
        s_soughtFound = true;
        return false;
    }
    return true;
}

}  // namespace

bool ArchiveCarriesName(const unsigned char* bytes, unsigned size, const unsigned char* name, unsigned length)
{
    if (bytes == nullptr || name == nullptr) {
        return false;
    }
    s_soughtName = name;
    s_soughtLength = NameLength(name, length);
    s_soughtFound = false;
    WalkArchive(bytes, size, MatchSought, nullptr);
    return s_soughtFound;
}
