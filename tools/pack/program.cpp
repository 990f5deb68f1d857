#include "program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <utility>

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

using Bytes = std::vector<unsigned char>;

// PE header offsets and values (PE32 only: the installer is a 32-bit program).
constexpr std::size_t kNewHeaderPointer = 0x3C;
constexpr std::uint32_t kFileHeaderSize = 20;
constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kOptionalMagicPe32 = 0x10B;
// Fields of the optional header, from its start.
constexpr std::uint32_t kOptSizeOfInitializedData = 8;
constexpr std::uint32_t kOptSectionAlignment = 32;
constexpr std::uint32_t kOptFileAlignment = 36;
constexpr std::uint32_t kOptSizeOfImage = 56;
constexpr std::uint32_t kOptSizeOfHeaders = 60;
constexpr std::uint32_t kOptCheckSum = 64;
constexpr std::uint32_t kOptNumberOfRvaAndSizes = 92;
constexpr std::uint32_t kOptDataDirectories = 96;
constexpr unsigned kDirResource = 2;
constexpr unsigned kDirSecurity = 4;
constexpr unsigned kDirBaseRelocation = 5;
constexpr std::uint32_t kScnInitializedData = 0x00000040;
constexpr std::uint32_t kScnMemRead = 0x40000000;
// Resource compilers start each resource's data on an 8-byte boundary.
constexpr std::uint32_t kResourceDataAlignment = 8;
// A linked program without its payload is tens of kilobytes; one far larger
// is not what the build links, and reading it whole would cost its size.
constexpr std::uint64_t kMaxLinkedSize = std::uint64_t(64) << 20;
// Everything written goes through one buffer of this size.
constexpr std::size_t kCopyBufferSize = std::size_t(1) << 20;

std::uint32_t Get16(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

void Set16(Bytes& b, std::size_t at, std::uint32_t value)
{
    b[at] = static_cast<unsigned char>(value);
    b[at + 1] = static_cast<unsigned char>(value >> 8);
}

void Set32(Bytes& b, std::size_t at, std::uint32_t value)
{
    Set16(b, at, value & 0xFFFF);
    Set16(b, at + 2, value >> 16);
}

void Append16(Bytes& b, std::uint32_t value)
{
    b.push_back(static_cast<unsigned char>(value));
    b.push_back(static_cast<unsigned char>(value >> 8));
}

void Append32(Bytes& b, std::uint32_t value)
{
    Append16(b, value & 0xFFFF);
    Append16(b, value >> 16);
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

bool IsPowerOfTwo(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

struct Section {
    std::size_t header = 0;  // where its header is in the linked program
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawPointer = 0;
    std::uint32_t characteristics = 0;

    // The loader takes the raw size when the virtual size is 0.
    std::uint64_t Extent() const { return virtualSize != 0 ? virtualSize : rawSize; }
    bool Holds(std::uint64_t rva) const { return rva >= virtualAddress && rva < virtualAddress + Extent(); }
    // The part of the section that the file holds.
    std::uint64_t FileExtent() const { return std::min<std::uint64_t>(rawSize, Extent()); }
};

// A key of the resource tree: an integer ID, or a name of UTF-16 units.
struct ResourceKey {
    bool named = false;
    std::uint32_t id = 0;
    std::vector<std::uint16_t> name;
};

bool operator==(const ResourceKey& a, const ResourceKey& b)
{
    return a.named == b.named && a.id == b.id && a.name == b.name;
}

// The order of a directory's entries, which Windows searches by halves: names
// first, by code unit (the loader looks names up in upper case, and resource
// compilers store them so), then IDs in ascending order.
bool operator<(const ResourceKey& a, const ResourceKey& b)
{
    if (a.named != b.named) {
        return a.named;
    }
    return a.named ? a.name < b.name : a.id < b.id;
}

struct ResourceLeaf {
    ResourceKey type, name, language;
    std::uint32_t codePage = 0;
    Bytes data;
    std::uint64_t size = 0;
    bool archive = false;  // the payload: its bytes are streamed after the section's head
};

bool LeafBefore(const ResourceLeaf& a, const ResourceLeaf& b)
{
    if (!(a.type == b.type)) {
        return a.type < b.type;
    }
    if (!(a.name == b.name)) {
        return a.name < b.name;
    }
    return a.language < b.language;
}

struct LinkedImage {
    const Bytes* file = nullptr;
    std::vector<Section> sections;

    // The file offset of `size` bytes at `rva`, if they lie wholly in file data.
    bool Offset(std::uint64_t rva, std::uint64_t size, std::uint64_t* offset) const
    {
        for (const Section& s : sections) {
            if (s.Holds(rva)) {
                const std::uint64_t within = rva - s.virtualAddress;
                if (within + size > s.FileExtent()) {
                    return false;
                }
                *offset = s.rawPointer + within;
                return true;
            }
        }
        return false;
    }
};

// Reads the resource tree that starts at `rsrc`: type, name and language
// levels below the root, as resource compilers write it.
std::string ReadResources(const LinkedImage& image, const Section& rsrc, std::vector<ResourceLeaf>* leaves)
{
    const Bytes& file = *image.file;
    const std::uint64_t base = rsrc.rawPointer;
    const std::uint64_t limit = rsrc.FileExtent();
    std::string problem;

    auto readKey = [&](std::uint32_t field, ResourceKey* key) {
        if ((field & 0x80000000u) == 0) {
            key->id = field;
            return true;
        }
        const std::uint64_t at = field & 0x7FFFFFFFu;
        if (at + 2 > limit) {
            return false;
        }
        const std::uint32_t units = Get16(file, base + at);
        if (at + 2 + 2 * std::uint64_t(units) > limit) {
            return false;
        }
        key->named = true;
        for (std::uint32_t i = 0; i < units; ++i) {
            key->name.push_back(static_cast<std::uint16_t>(Get16(file, base + at + 2 + 2 * i)));
        }
        return true;
    };

    // Depth 0 is the root; entries at depth 2 point to data.
    auto walk = [&](auto& self, std::uint64_t at, int depth, ResourceLeaf leaf) -> bool {
        if (at + 16 > limit) {
            problem = "its resource directory runs past its section";
            return false;
        }
        const std::uint64_t count = std::uint64_t(Get16(file, base + at + 12)) + Get16(file, base + at + 14);
        if (at + 16 + 8 * count > limit) {
            problem = "its resource directory runs past its section";
            return false;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t nameField = Get32(file, base + at + 16 + 8 * i);
            const std::uint32_t target = Get32(file, base + at + 20 + 8 * i);
            ResourceLeaf next = leaf;
            ResourceKey* key = depth == 0 ? &next.type : depth == 1 ? &next.name : &next.language;
            if (!readKey(nameField, key)) {
                problem = "a resource name runs past its section";
                return false;
            }
            const bool subdirectory = (target & 0x80000000u) != 0;
            if (subdirectory != (depth < 2)) {
                problem = "its resource tree is not of three levels (type, name, language)";
                return false;
            }
            if (subdirectory) {
                if (!self(self, target & 0x7FFFFFFFu, depth + 1, next)) {
                    return false;
                }
                continue;
            }
            if (std::uint64_t(target) + 16 > limit) {
                problem = "a resource's data entry runs past its section";
                return false;
            }
            const std::uint32_t dataRva = Get32(file, base + target);
            const std::uint32_t size = Get32(file, base + target + 4);
            std::uint64_t offset = 0;
            if (!image.Offset(dataRva, size, &offset)) {
                problem = "a resource's data lies outside the file's sections";
                return false;
            }
            next.codePage = Get32(file, base + target + 8);
            next.data.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                             file.begin() + static_cast<std::ptrdiff_t>(offset + size));
            next.size = size;
            leaves->push_back(std::move(next));
        }
        return true;
    };
    walk(walk, 0, 0, ResourceLeaf());
    return problem;
}

// The resource section's bytes before the archive, for a section at
// `sectionRva`: directories, data entries, names, the program's own resources,
// then zeros up to `*archiveOffset`, where the archive's `archiveSize` bytes go.
Bytes BuildResourceSection(std::vector<ResourceLeaf> leaves, std::uint32_t sectionRva,
                           std::uint32_t* archiveOffset)
{
    std::sort(leaves.begin(), leaves.end(), LeafBefore);

    // The tree as ranges of `leaves`: each type, each name within it.
    struct NameGroup {
        std::size_t first, count;
    };
    struct TypeGroup {
        std::vector<NameGroup> names;
    };
    std::vector<TypeGroup> types;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (i == 0 || !(leaves[i].type == leaves[i - 1].type)) {
            types.push_back(TypeGroup());
        }
        TypeGroup& type = types.back();
        if (type.names.empty() || !(leaves[i].name == leaves[type.names.back().first].name)) {
            type.names.push_back(NameGroup{i, 0});
        }
        ++type.names.back().count;
    }

    // Directory tables first: the root, then per type its table of names
    // followed by each name's table of languages.
    auto tableSize = [](std::size_t entries) { return std::uint32_t(16 + 8 * entries); };
    std::uint32_t directoriesEnd = tableSize(types.size());
    for (const TypeGroup& type : types) {
        directoriesEnd += tableSize(type.names.size());
        for (const NameGroup& name : type.names) {
            directoriesEnd += tableSize(name.count);
        }
    }
    const std::uint32_t entriesStart = directoriesEnd;
    const std::uint32_t stringsStart = entriesStart + std::uint32_t(16 * leaves.size());

    Bytes section;
    Bytes strings;
    auto keyField = [&](const ResourceKey& key) {
        if (!key.named) {
            return key.id;
        }
        const std::uint32_t at = stringsStart + std::uint32_t(strings.size());
        Append16(strings, std::uint32_t(key.name.size()));
        for (std::uint16_t unit : key.name) {
            Append16(strings, unit);
        }
        return at | 0x80000000u;
    };
    auto table = [&](const std::vector<const ResourceKey*>& keys, const std::vector<std::uint32_t>& targets) {
        std::uint32_t named = 0;
        for (const ResourceKey* key : keys) {
            named += key->named ? 1 : 0;
        }
        Append32(section, 0);  // characteristics
        Append32(section, 0);  // time stamp: none, so that the same inputs give the same bytes
        Append16(section, 0);  // major version
        Append16(section, 0);  // minor version
        Append16(section, named);
        Append16(section, std::uint32_t(keys.size()) - named);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            Append32(section, keyField(*keys[i]));
            Append32(section, targets[i]);
        }
    };

    {
        std::vector<const ResourceKey*> keys;
        std::vector<std::uint32_t> targets;
        std::uint32_t at = tableSize(types.size());
        for (const TypeGroup& type : types) {
            keys.push_back(&leaves[type.names.front().first].type);
            targets.push_back(at | 0x80000000u);
            at += tableSize(type.names.size());
            for (const NameGroup& name : type.names) {
                at += tableSize(name.count);
            }
        }
        table(keys, targets);
    }
    for (const TypeGroup& type : types) {
        std::vector<const ResourceKey*> keys;
        std::vector<std::uint32_t> targets;
        std::uint32_t at = std::uint32_t(section.size()) + tableSize(type.names.size());
        for (const NameGroup& name : type.names) {
            keys.push_back(&leaves[name.first].name);
            targets.push_back(at | 0x80000000u);
            at += tableSize(name.count);
        }
        table(keys, targets);
        for (const NameGroup& name : type.names) {
            std::vector<const ResourceKey*> languages;
            std::vector<std::uint32_t> entries;
            for (std::size_t i = name.first; i < name.first + name.count; ++i) {
                languages.push_back(&leaves[i].language);
                entries.push_back(entriesStart + std::uint32_t(16 * i));
            }
            table(languages, entries);
        }
    }

    // Data entries, then names, then each resource's data; the archive last,
    // on its own boundary, so that nothing follows it in the section.
    std::uint64_t dataAt = AlignUp(stringsStart + strings.size(), kResourceDataAlignment);
    std::vector<std::uint64_t> dataOffsets(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (!leaves[i].archive) {
            dataOffsets[i] = dataAt;
            dataAt = AlignUp(dataAt + leaves[i].size, kResourceDataAlignment);
        }
    }
    const std::uint64_t archiveAt = AlignUp(dataAt, kPayloadAlignment);
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::uint64_t offset = leaves[i].archive ? archiveAt : dataOffsets[i];
        Append32(section, sectionRva + std::uint32_t(offset));
        Append32(section, std::uint32_t(leaves[i].size));
        Append32(section, leaves[i].codePage);
        Append32(section, 0);
    }
    section.insert(section.end(), strings.begin(), strings.end());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (!leaves[i].archive) {
            section.resize(dataOffsets[i], 0);
            section.insert(section.end(), leaves[i].data.begin(), leaves[i].data.end());
        }
    }
    section.resize(archiveAt, 0);
    *archiveOffset = std::uint32_t(archiveAt);
    return section;
}

// The output file, written through one buffer of fixed size; every byte is
// added to the checksum on its way out.
struct Output {
    int fd = -1;
    Bytes buffer = Bytes(kCopyBufferSize);
    std::size_t used = 0;
    PeChecksum checksum;
    int error = 0;  // errno of the first failed write

    bool Flush()
    {
        if (error != 0) {
            return false;
        }
        checksum.Add(buffer.data(), used);
        std::size_t done = 0;
        while (done < used) {
            const ssize_t written = ::write(fd, buffer.data() + done, used - done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        used = 0;
        return true;
    }

    bool Put(const unsigned char* bytes, std::size_t count)
    {
        while (count > 0) {
            if (used == buffer.size() && !Flush()) {
                return false;
            }
            const std::size_t part = std::min(count, buffer.size() - used);
            std::memcpy(buffer.data() + used, bytes, part);
            used += part;
            bytes += part;
            count -= part;
        }
        return true;
    }

    bool PutZeros(std::size_t count)
    {
        while (count > 0) {
            if (used == buffer.size() && !Flush()) {
                return false;
            }
            const std::size_t part = std::min(count, buffer.size() - used);
            std::memset(buffer.data() + used, 0, part);
            used += part;
            count -= part;
        }
        return true;
    }

    // Copies exactly `size` bytes from `in`, read straight into the buffer.
    // False with *changed when the file holds fewer or more bytes.
    bool CopyFrom(int in, std::uint64_t size, bool* changed, int* readError)
    {
        while (size > 0) {
            if (used == buffer.size() && !Flush()) {
                return false;
            }
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size() - used));
            const ssize_t got = ::read(in, buffer.data() + used, want);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *readError = errno;
                return false;
            }
            if (got == 0) {
                *changed = true;
                return false;
            }
            used += static_cast<std::size_t>(got);
            size -= static_cast<std::uint64_t>(got);
        }
        unsigned char more;
        ssize_t got;
        do {
            got = ::read(in, &more, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 0) {
            *changed = got > 0;
            *readError = got < 0 ? errno : 0;
            return false;
        }
        return true;
    }
};

bool ReadWhole(const fs::path& path, Bytes* bytes, std::string* problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > kMaxLinkedSize) {
        *problem = "is " + std::to_string(size) + " bytes; a linked program without its payload is at most " +
                   std::to_string(kMaxLinkedSize) + " bytes";
        return false;
    }
    in.seekg(0);
    bytes->resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes->data()), size);
    if (in.gcount() != size) {
        *problem = "could not be read in full";
        return false;
    }
    return true;
}

bool ReplaceWith(const fs::path& temp, const fs::path& target, std::ostream& err)
{
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) {
        err << "tarnpack: cannot replace '" << target.string() << "': " << error.message() << "\n";
        fs::remove(temp, error);
        return false;
    }
    return true;
}

}  // namespace

void PeChecksum::Add(const unsigned char* bytes, std::size_t count)
{
    // A byte's weight in its 16-bit word is 1 or 256 by the parity of its
    // offset; since 65536 is 1 modulo 65535, which is all the folding keeps,
    // 32-bit words can be summed whole.
    std::uint64_t total = sum;
    std::uint64_t at = length;
    length += count;
    while (count > 0 && (at & 3) != 0) {
        total += std::uint64_t(*bytes) << (8 * (at & 1));
        ++bytes;
        ++at;
        --count;
    }
    const std::size_t words = count / 4;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint32_t word;
        std::memcpy(&word, bytes + 4 * i, 4);
        total += word;  // the build machine is little-endian, like the format
    }
    bytes += 4 * words;
    at += 4 * words;
    count -= 4 * words;
    while (count > 0) {
        total += std::uint64_t(*bytes) << (8 * (at & 1));
        ++bytes;
        ++at;
        --count;
    }
    sum = total;
}

std::uint32_t PeChecksum::Value() const
{
    std::uint64_t folded = sum;
    while (folded >> 16) {
        folded = (folded & 0xFFFF) + (folded >> 16);
    }
    return static_cast<std::uint32_t>(folded + length);
}

ProgramLayout LayOutProgram(const Bytes& linked, std::uint64_t archiveSize)
{
    ProgramLayout layout;
    layout.archiveSize = archiveSize;
    auto refuse = [&layout](const std::string& why) {
        layout.problem = why;
        layout.head.clear();
        return layout;
    };

    if (linked.size() < 0x40 || linked[0] != 'M' || linked[1] != 'Z') {
        return refuse("not a Windows program (no MZ header)");
    }
    const std::uint64_t pe = Get32(linked, kNewHeaderPointer);
    if (pe + 4 + kFileHeaderSize > linked.size() || linked[pe] != 'P' || linked[pe + 1] != 'E' ||
        linked[pe + 2] != 0 || linked[pe + 3] != 0) {
        return refuse("not a Windows program (no PE header)");
    }
    const std::size_t fileHeader = static_cast<std::size_t>(pe + 4);
    const std::uint32_t sectionCount = Get16(linked, fileHeader + 2);
    const std::uint32_t optionalSize = Get16(linked, fileHeader + 16);
    const std::size_t opt = fileHeader + kFileHeaderSize;
    if (optionalSize < kOptDataDirectories || opt + optionalSize > linked.size() ||
        Get16(linked, opt) != kOptionalMagicPe32) {
        return refuse("not a 32-bit Windows program (no PE32 optional header)");
    }
    const std::uint32_t sectionAlignment = Get32(linked, opt + kOptSectionAlignment);
    const std::uint32_t fileAlignment = Get32(linked, opt + kOptFileAlignment);
    const std::uint32_t sizeOfHeaders = Get32(linked, opt + kOptSizeOfHeaders);
    if (!IsPowerOfTwo(fileAlignment) || !IsPowerOfTwo(sectionAlignment) || fileAlignment > sectionAlignment) {
        return refuse("its section or file alignment is not a power of two, the one at least the other");
    }
    const std::uint32_t directoryCount =
        std::min<std::uint32_t>(Get32(linked, opt + kOptNumberOfRvaAndSizes), (optionalSize - kOptDataDirectories) / 8);
    if (directoryCount <= kDirResource) {
        return refuse("its header has no resource directory entry");
    }
    auto directory = [&](unsigned index) {
        const std::size_t at = opt + kOptDataDirectories + 8 * index;
        return index < directoryCount ? std::make_pair(Get32(linked, at), Get32(linked, at + 4))
                                      : std::make_pair(0u, 0u);
    };
    if (directory(kDirSecurity).first != 0 || directory(kDirSecurity).second != 0) {
        return refuse("it is signed; sign the installer after packing, not the linked program");
    }

    const std::size_t table = opt + optionalSize;
    if (sizeOfHeaders > linked.size() || table + std::uint64_t(kSectionHeaderSize) * sectionCount > sizeOfHeaders) {
        return refuse("its section table does not fit in its headers");
    }
    LinkedImage image;
    image.file = &linked;
    std::uint64_t fileEnd = sizeOfHeaders;
    std::uint64_t firstRaw = linked.size();
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        Section s;
        s.header = table + kSectionHeaderSize * i;
        s.virtualSize = Get32(linked, s.header + 8);
        s.virtualAddress = Get32(linked, s.header + 12);
        s.rawSize = Get32(linked, s.header + 16);
        s.rawPointer = Get32(linked, s.header + 20);
        s.characteristics = Get32(linked, s.header + 36);
        if (!image.sections.empty()) {
            const Section& before = image.sections.back();
            if (s.virtualAddress < before.virtualAddress + before.Extent()) {
                return refuse("its sections are not in address order");
            }
        }
        if (s.rawSize != 0) {
            if (s.rawPointer < fileEnd || std::uint64_t(s.rawPointer) + s.rawSize > linked.size()) {
                return refuse("its sections are not in file order within the file");
            }
            fileEnd = std::uint64_t(s.rawPointer) + s.rawSize;
            firstRaw = std::min<std::uint64_t>(firstRaw, s.rawPointer);
        }
        image.sections.push_back(s);
    }
    if (fileEnd != linked.size()) {
        return refuse("it has data after its last section, which would be lost");
    }

    // The old resource section, if there is one, and what follows it.
    const auto resources = directory(kDirResource);
    const auto relocations = directory(kDirBaseRelocation);
    std::size_t kept = image.sections.size();
    if (resources.first != 0) {
        kept = image.sections.size();
        for (std::size_t i = 0; i < image.sections.size(); ++i) {
            if (image.sections[i].virtualAddress == resources.first) {
                kept = i;
            }
        }
        if (kept == image.sections.size()) {
            return refuse("its resource directory does not start a section of its own");
        }
    }
    const bool hasOldResources = kept < image.sections.size();
    for (unsigned d = 0; d < directoryCount; ++d) {
        const auto entry = directory(d);
        if (d == kDirResource || entry.first == 0) {
            continue;
        }
        for (std::size_t i = kept; i < image.sections.size(); ++i) {
            const Section& s = image.sections[i];
            const bool isRelocations = d == kDirBaseRelocation && i > kept && entry.first == s.virtualAddress;
            if (s.Holds(entry.first) && !isRelocations) {
                return refuse("data directory " + std::to_string(d) +
                              " points into the resource section or a section after it, which would move");
            }
        }
    }
    std::vector<std::size_t> moved;
    for (std::size_t i = kept + 1; i < image.sections.size(); ++i) {
        if (relocations.first != image.sections[i].virtualAddress) {
            return refuse("a section other than the base relocations follows its resource section");
        }
        moved.push_back(i);
    }
    const std::uint32_t newCount = std::uint32_t(kept + moved.size() + 1);
    if (table + std::uint64_t(kSectionHeaderSize) * newCount > std::min<std::uint64_t>(sizeOfHeaders, firstRaw)) {
        return refuse("its headers have no room for another section header");
    }
    for (std::size_t at = table + kSectionHeaderSize * sectionCount; at < table + kSectionHeaderSize * newCount; ++at) {
        if (linked[at] != 0) {
            return refuse("its headers have no room for another section header");
        }
    }

    std::vector<ResourceLeaf> leaves;
    std::uint32_t characteristics = kScnInitializedData | kScnMemRead;
    std::uint32_t oldInitializedRaw = 0;
    if (hasOldResources) {
        const Section& old = image.sections[kept];
        const std::string problem = ReadResources(image, old, &leaves);
        if (!problem.empty()) {
            return refuse(problem);
        }
        characteristics = old.characteristics;
        oldInitializedRaw = (old.characteristics & kScnInitializedData) != 0 ? old.rawSize : 0;
    }
    for (const ResourceLeaf& leaf : leaves) {
        if (!leaf.type.named && leaf.type.id == kResourceTypeRcdata && !leaf.name.named &&
            leaf.name.id == kPayloadResourceId) {
            return refuse("it already has a resource RT_RCDATA 10");
        }
    }
    ResourceLeaf archive;
    archive.type.id = kResourceTypeRcdata;
    archive.name.id = kPayloadResourceId;
    archive.language.id = kPayloadLanguage;
    archive.size = archiveSize;
    archive.archive = true;
    leaves.push_back(archive);

    // The sections before the old resources stay byte for byte where they
    // are; the relocations close up behind them; the new resource section
    // comes last.
    std::uint64_t keptEnd = sizeOfHeaders;
    std::uint64_t addressEnd = AlignUp(sizeOfHeaders, sectionAlignment);
    for (std::size_t i = 0; i < kept; ++i) {
        const Section& s = image.sections[i];
        if (s.rawSize != 0) {
            keptEnd = std::uint64_t(s.rawPointer) + s.rawSize;
        }
        addressEnd = AlignUp(std::uint64_t(s.virtualAddress) + s.Extent(), sectionAlignment);
    }
    Bytes& head = layout.head;
    head.assign(linked.begin(), linked.begin() + static_cast<std::ptrdiff_t>(keptEnd));
    head.resize(AlignUp(keptEnd, fileAlignment), 0);
    std::size_t slot = kept;
    std::int64_t relocationShift = 0;
    for (std::size_t i : moved) {
        const Section& s = image.sections[i];
        const std::size_t header = table + kSectionHeaderSize * slot++;
        std::copy_n(linked.begin() + static_cast<std::ptrdiff_t>(s.header), kSectionHeaderSize,
                    head.begin() + static_cast<std::ptrdiff_t>(header));
        Set32(head, header + 12, std::uint32_t(addressEnd));
        Set32(head, header + 20, s.rawSize != 0 ? std::uint32_t(head.size()) : 0);
        relocationShift = std::int64_t(addressEnd) - std::int64_t(s.virtualAddress);
        head.insert(head.end(), linked.begin() + s.rawPointer, linked.begin() + s.rawPointer + s.rawSize);
        head.resize(AlignUp(head.size(), fileAlignment), 0);
        addressEnd = AlignUp(addressEnd + s.Extent(), sectionAlignment);
    }

    const std::uint64_t rsrcAddress = addressEnd;
    const std::uint64_t rsrcPointer = head.size();
    std::uint32_t archiveOffset = 0;
    const Bytes rsrc = BuildResourceSection(std::move(leaves), std::uint32_t(rsrcAddress), &archiveOffset);
    const std::uint64_t contentSize = archiveOffset + archiveSize;
    const std::uint64_t rawSize = AlignUp(contentSize, fileAlignment);
    const std::uint64_t imageSize = AlignUp(rsrcAddress + contentSize, sectionAlignment);
    if (imageSize > 0x80000000u) {
        return refuse("the installer's image would be over 2 GiB");
    }
    head.insert(head.end(), rsrc.begin(), rsrc.end());
    layout.tailPadding = std::uint32_t(rawSize - contentSize);

    const std::size_t header = table + kSectionHeaderSize * slot;
    std::fill_n(head.begin() + static_cast<std::ptrdiff_t>(header), kSectionHeaderSize, 0);
    std::memcpy(head.data() + header, ".rsrc", 5);
    Set32(head, header + 8, std::uint32_t(contentSize));
    Set32(head, header + 12, std::uint32_t(rsrcAddress));
    Set32(head, header + 16, std::uint32_t(rawSize));
    Set32(head, header + 20, std::uint32_t(rsrcPointer));
    Set32(head, header + 36, characteristics);
    // Slots the table no longer uses (there are none when it only moves) are cleared.
    for (std::size_t at = table + kSectionHeaderSize * newCount; at < table + kSectionHeaderSize * sectionCount; ++at) {
        head[at] = 0;
    }

    Set16(head, fileHeader + 2, newCount);
    const std::uint32_t initialized = Get32(linked, opt + kOptSizeOfInitializedData) - oldInitializedRaw +
                                      ((characteristics & kScnInitializedData) != 0 ? std::uint32_t(rawSize) : 0);
    Set32(head, opt + kOptSizeOfInitializedData, initialized);
    Set32(head, opt + kOptSizeOfImage, std::uint32_t(imageSize));
    Set32(head, opt + kOptCheckSum, 0);
    Set32(head, opt + kOptDataDirectories + 8 * kDirResource, std::uint32_t(rsrcAddress));
    Set32(head, opt + kOptDataDirectories + 8 * kDirResource + 4, std::uint32_t(contentSize));
    if (relocationShift != 0) {
        Set32(head, opt + kOptDataDirectories + 8 * kDirBaseRelocation,
              std::uint32_t(relocations.first + relocationShift));
    }
    layout.checksumOffset = std::uint32_t(opt + kOptCheckSum);
    return layout;
}

bool WriteProgram(const std::vector<PackedFile>& files, const fs::path& linked, const fs::path& program,
                  std::ostream& out, std::ostream& err)
{
    Bytes image;
    std::string problem;
    if (!ReadWhole(linked, &image, &problem)) {
        err << "tarnpack: the linked program '" << linked.string() << "' " << problem << "\n";
        return false;
    }
    const ProgramLayout layout = LayOutProgram(image, ArchiveSize(files));
    if (!layout.problem.empty()) {
        err << "tarnpack: cannot add the payload to '" << linked.string() << "': " << layout.problem << "\n";
        return false;
    }
    image.clear();
    image.shrink_to_fit();

    const fs::path temp = program.string() + ".tmp" + std::to_string(getpid());
    Output output;
    HoldTemporary(temp);
    output.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
    if (output.fd < 0) {
        ReleaseTemporary();
        err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
        return false;
    }
    bool ok = output.Put(layout.head.data(), layout.head.size());
    Bytes header;
    Append32(header, std::uint32_t(files.size()));
    ok = ok && output.Put(header.data(), header.size());
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        const PackedFile& entry = files[i];
        header.clear();
        Append16(header, std::uint32_t(entry.name.size()));
        Append32(header, std::uint32_t(entry.size));
        header.insert(header.end(), entry.name.begin(), entry.name.end());
        if (!output.Put(header.data(), header.size())) {
            ok = false;
            break;
        }
        const int in = ::open(entry.source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            err << "tarnpack: refused '" << Shown(entry.shownName) << "': cannot be read: " << std::strerror(errno)
                << "\n";
            ok = false;
            break;
        }
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
        struct stat status;
        bool changed = ::fstat(in, &status) != 0 || std::uint64_t(status.st_size) != entry.size;
        int readError = 0;
        const bool copied = !changed && output.CopyFrom(in, entry.size, &changed, &readError);
        ::close(in);
        if (!copied) {
            // A failed write is reported once, below.
            if (changed) {
                err << "tarnpack: refused '" << Shown(entry.shownName)
                    << "': could not be read in full, or changed while being packed\n";
            } else if (readError != 0) {
                err << "tarnpack: refused '" << Shown(entry.shownName)
                    << "': cannot be read: " << std::strerror(readError) << "\n";
            }
            ok = false;
        }
    }
    ok = ok && output.PutZeros(layout.tailPadding) && output.Flush();
    if (ok) {
        unsigned char checksum[4];
        const std::uint32_t value = output.checksum.Value();
        for (int i = 0; i < 4; ++i) {
            checksum[i] = static_cast<unsigned char>(value >> (8 * i));
        }
        if (::pwrite(output.fd, checksum, 4, layout.checksumOffset) != 4) {
            output.error = errno;
            ok = false;
        }
    }
    if (::close(output.fd) != 0 && ok) {
        output.error = errno;
        ok = false;
    }
    std::error_code error;
    if (!ok) {
        if (output.error != 0) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(output.error) << "\n";
        }
        fs::remove(temp, error);
        ReleaseTemporary();
        return false;
    }
    const bool replaced = ReplaceWith(temp, program, err);
    ReleaseTemporary();
    if (!replaced) {
        return false;
    }
    out << "tarnpack: wrote " << program.string() << " with " << files.size() << " files, "
        << layout.archiveSize << " bytes of archive\n";
    return true;
}

bool WriteListing(const fs::path& folder, const fs::path& stamp, std::ostream& out, std::ostream& err)
{
    std::vector<std::pair<std::string, std::string>> entries;  // relative name, what was seen
    auto describe = [](const fs::path& path) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            return std::string("? ") + std::strerror(errno);
        }
        char text[160];
        std::snprintf(text, sizeof text, "%o %llu %llu %lld.%09ld %lld.%09ld", unsigned(status.st_mode),
                      static_cast<unsigned long long>(status.st_size), static_cast<unsigned long long>(status.st_ino),
                      static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                      static_cast<long long>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec);
        return std::string(text);
    };
    auto walk = [&](auto& self, const fs::path& dir, const std::string& prefix) -> void {
        std::error_code error;
        fs::directory_iterator it(dir, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = prefix + it->path().filename().string();
            entries.emplace_back(name, describe(it->path()));
            std::error_code typeError;  // an entry that cannot be examined is listed as such above
            if (it->symlink_status(typeError).type() == fs::file_type::directory) {
                self(self, it->path(), name + "/");
            }
        }
        if (error) {
            entries.emplace_back(prefix, "cannot be listed: " + error.message());
        }
    };
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    entries.emplace_back("", describe(folder));
    walk(walk, folder, "");
    std::sort(entries.begin(), entries.end());

    std::string listing = "tarnpack listing of " + absolute.string() + "\n";
    for (const auto& [name, seen] : entries) {
        // The name's length first, so that no name can pass for a line end.
        listing += std::to_string(name.size()) + " " + name + " " + seen + "\n";
    }

    {
        std::ifstream in(stamp, std::ios::binary);
        if (in && std::string(std::istreambuf_iterator<char>(in), {}) == listing) {
            out << "tarnpack: no change in " << folder.string() << "\n";
            return true;
        }
    }
    const fs::path temp = stamp.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << listing;
        file.flush();
        if (!file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            fs::remove(temp, error);
            return false;
        }
    }
    if (!ReplaceWith(temp, stamp, err)) {
        return false;
    }
    out << "tarnpack: " << folder.string() << " has changed\n";
    return true;
}

}  // namespace tarnpack
