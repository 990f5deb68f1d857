#include "resources.h"

#include <algorithm>
#include <utility>

#include "program.h"

namespace tarnpack {

namespace {

// Resource compilers start each resource's data on an 8-byte boundary.
constexpr std::uint32_t kResourceDataAlignment = 8;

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

}  // namespace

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

}  // namespace tarnpack
