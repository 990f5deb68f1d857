#include "program.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pe.h"
#include "resources.h"

namespace tarnpack {

namespace {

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

}  // namespace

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

}  // namespace tarnpack
