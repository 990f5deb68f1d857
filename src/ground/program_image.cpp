#include "ground/program_image.h"

#include "ground/resource.h"

namespace {

// Numbers of the portable-executable format, as the format documents them.
const unsigned kPeOffsetAt = 0x3C;
const unsigned kFileHeaderSize = 20;
const unsigned kOptionalMagicPe32 = 0x10B;
const unsigned kDirectoryCountAt = 92;
const unsigned kDirectoriesAt = 96;
const unsigned kResourceDirectory = 2;
const unsigned kSectionHeaderSize = 40;
const unsigned kResourceRcdata = 10;
const unsigned kHighBit = 0x80000000u;

struct Bytes {
    const unsigned char* at;
    unsigned size;
};

// True when `length` bytes from `offset` lie inside `bytes`; written so that
// no sum can wrap.
bool Holds(const Bytes& bytes, unsigned offset, unsigned length)
{
    return length <= bytes.size && offset <= bytes.size - length;
}

unsigned Read16(const Bytes& bytes, unsigned offset)
{
    return bytes.at[offset] | (bytes.at[offset + 1] << 8);
}

unsigned Read32(const Bytes& bytes, unsigned offset)
{
    return Read16(bytes, offset) | (static_cast<unsigned>(Read16(bytes, offset + 2)) << 16);
}

struct Image {
    Bytes file;
    unsigned sections;      // offset of the section table
    unsigned sectionCount;
};

// The bytes at relative virtual address `rva` as the file holds them: from
// there to the end of that section's stored data. False when no section
// stores them.
bool BytesAtRva(const Image& image, unsigned rva, Bytes* out)
{
    for (unsigned i = 0; i < image.sectionCount; ++i) {
        const unsigned header = image.sections + i * kSectionHeaderSize;
        const unsigned address = Read32(image.file, header + 12);
        const unsigned rawSize = Read32(image.file, header + 16);
        const unsigned rawOffset = Read32(image.file, header + 20);
        if (rva < address || rva - address >= rawSize) {
            continue;
        }
        const unsigned into = rva - address;
        if (!Holds(image.file, rawOffset, rawSize)) {
            // A section cut short: only what the file holds of it.
            if (rawOffset > image.file.size || into >= image.file.size - rawOffset) {
                return false;
            }
            out->at = image.file.at + rawOffset + into;
            out->size = image.file.size - rawOffset - into;
            return true;
        }
        out->at = image.file.at + rawOffset + into;
        out->size = rawSize - into;
        return true;
    }
    return false;
}

// The entry of the resource directory at `directory` whose numeric name is
// `id` (any, when `id` is 0: the first). *target gets its offset, the
// subdirectory bit kept.
bool FindEntry(const Bytes& resources, unsigned directory, unsigned id, unsigned* target)
{
    if (!Holds(resources, directory, 16)) {
        return false;
    }
    const unsigned named = Read16(resources, directory + 12);
    const unsigned numbered = Read16(resources, directory + 14);
    const unsigned first = directory + 16;
    for (unsigned i = 0; i < named + numbered; ++i) {
        const unsigned entry = first + i * 8;
        if (!Holds(resources, entry, 8)) {
            return false;
        }
        const unsigned name = Read32(resources, entry);
        if (id == 0 || name == id) {
            *target = Read32(resources, entry + 4);
            return true;
        }
    }
    return false;
}

bool FindSubdirectory(const Bytes& resources, unsigned directory, unsigned id, unsigned* sub)
{
    unsigned target = 0;
    if (!FindEntry(resources, directory, id, &target) || (target & kHighBit) == 0) {
        return false;
    }
    *sub = target & ~kHighBit;
    return true;
}

bool ReadImageHeaders(const Bytes& file, Image* image, unsigned* resourceRva)
{
    if (!Holds(file, 0, kPeOffsetAt + 4) || file.at[0] != 'M' || file.at[1] != 'Z') {
        return false;
    }
    const unsigned pe = Read32(file, kPeOffsetAt);
    if (!Holds(file, pe, 4 + kFileHeaderSize) || Read32(file, pe) != 0x00004550u) {
        return false;
    }
    const unsigned header = pe + 4;
    const unsigned optionalSize = Read16(file, header + 16);
    const unsigned optional = header + kFileHeaderSize;
    if (optionalSize < kDirectoriesAt + (kResourceDirectory + 1) * 8 ||
        !Holds(file, optional, optionalSize) || Read16(file, optional) != kOptionalMagicPe32 ||
        Read32(file, optional + kDirectoryCountAt) <= kResourceDirectory) {
        return false;
    }
    image->file = file;
    image->sectionCount = Read16(file, header + 2);
    image->sections = optional + optionalSize;
    if (!Holds(file, image->sections, image->sectionCount * kSectionHeaderSize)) {
        return false;
    }
    *resourceRva = Read32(file, optional + kDirectoriesAt + kResourceDirectory * 8);
    return *resourceRva != 0;
}

}  // namespace

bool FindPayloadInImage(const unsigned char* file, unsigned size, const unsigned char** archive,
                        unsigned* archiveSize)
{
    *archive = nullptr;
    *archiveSize = 0;
    if (file == nullptr) {
        return false;
    }
    const Bytes whole = {file, size};
    Image image;
    unsigned resourceRva = 0;
    Bytes resources;
    if (!ReadImageHeaders(whole, &image, &resourceRva) || !BytesAtRva(image, resourceRva, &resources)) {
        return false;
    }
    unsigned names = 0;
    unsigned languages = 0;
    unsigned data = 0;
    if (!FindSubdirectory(resources, 0, kResourceRcdata, &names) ||
        !FindSubdirectory(resources, names, IDR_PAYLOAD, &languages) ||
        !FindEntry(resources, languages, 0, &data) || (data & kHighBit) != 0 ||
        !Holds(resources, data, 16)) {
        return false;
    }
    const unsigned payloadRva = Read32(resources, data);
    const unsigned payloadSize = Read32(resources, data + 4);
    Bytes payload;
    if (!BytesAtRva(image, payloadRva, &payload) || payloadSize > payload.size) {
        return false;
    }
    *archive = payload.at;
    *archiveSize = payloadSize;
    return true;
}
