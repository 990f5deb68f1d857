// tarnpack: a program's resource tree, read from its resource section and
// built anew with the archive as its last resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pe.h"

namespace tarnpack {

// A key of the resource tree: an integer ID, or a name of UTF-16 units.
struct ResourceKey {
    bool named = false;
    std::uint32_t id = 0;
    std::vector<std::uint16_t> name;
};

struct ResourceLeaf {
    ResourceKey type, name, language;
    std::uint32_t codePage = 0;
    Bytes data;
    std::uint64_t size = 0;
    bool archive = false;  // the payload: its bytes are streamed after the section's head
};

// Reads the resource tree that starts at `rsrc`: type, name and language
// levels below the root, as resource compilers write it.
std::string ReadResources(const LinkedImage& image, const Section& rsrc, std::vector<ResourceLeaf>* leaves);

// The resource section's bytes before the archive, for a section at
// `sectionRva`: directories, data entries, names, the program's own resources,
// then zeros up to `*archiveOffset`, where the archive's `archiveSize` bytes go.
Bytes BuildResourceSection(std::vector<ResourceLeaf> leaves, std::uint32_t sectionRva,
                           std::uint32_t* archiveOffset);

}  // namespace tarnpack
