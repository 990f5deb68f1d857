// tarnpack: writes the finished installer, the linked program with the
// payload archive added to it as a resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "checksum.h"
#include "packer.h"

#include "ground/resource.h"

namespace tarnpack {

// Where the installer looks for its archive: resource type RT_RCDATA, the
// program's own number and language for it (ground/resource.h).
inline constexpr std::uint32_t kResourceTypeRcdata = 10;
inline constexpr std::uint32_t kPayloadResourceId = IDR_PAYLOAD;
inline constexpr std::uint32_t kPayloadLanguage = RESOURCE_LANGUAGE;
// The archive's offset inside the resource section is a multiple of this.
inline constexpr std::uint32_t kPayloadAlignment = 0x1000;

// The finished installer laid out around its archive: `head` is every byte
// before the archive, then come `archiveSize` bytes of archive and
// `tailPadding` zero bytes. The checksum field at `checksumOffset` is zero in
// `head` and is filled in once the whole file is known.
struct ProgramLayout {
    std::string problem;  // why the linked program cannot take the archive; empty if it can
    std::vector<unsigned char> head;
    std::uint64_t archiveSize = 0;
    std::uint32_t tailPadding = 0;
    std::uint32_t checksumOffset = 0;
};

// Lays out the installer from the linked program's bytes: the linked image
// with its resource section rebuilt as the last section, holding the
// program's own resources and, last and `kPayloadAlignment`-aligned, an
// archive of `archiveSize` bytes as RT_RCDATA 10 / 1033. Only the base
// relocations may follow the old resource section (they move down; nothing
// else refers to them).
ProgramLayout LayOutProgram(const std::vector<unsigned char>& linked, std::uint64_t archiveSize);

// Writes the installer for `files` from the linked program `linked`: the
// layout above with the archive streamed from the files themselves, through a
// buffer of fixed size. Written to a temporary file next to `program` and
// renamed into place, so a failure leaves an earlier program as it was.
bool WriteProgram(const std::vector<PackedFile>& files, const std::filesystem::path& linked,
                  const std::filesystem::path& program, std::ostream& out, std::ostream& err);

// Writes `stamp`, a listing of everything under `folder` (names, types,
// sizes, modification and change times, inodes), unless it already holds the
// same listing: a build depends on the stamp to know when to pack again.
bool WriteListing(const std::filesystem::path& folder, const std::filesystem::path& stamp,
                  std::ostream& out, std::ostream& err);

}  // namespace tarnpack
