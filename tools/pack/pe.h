// tarnpack: a PE image's bytes as the packer reads and rewrites them, for the
// files that lay out the installer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnpack {

using Bytes = std::vector<unsigned char>;

// Little-endian fields, as the format stores them.
inline std::uint32_t Get16(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

inline std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return Get16(b, at) | Get16(b, at + 2) << 16;
}

inline void Set16(Bytes& b, std::size_t at, std::uint32_t value)
{
    b[at] = static_cast<unsigned char>(value);
    b[at + 1] = static_cast<unsigned char>(value >> 8);
}

inline void Set32(Bytes& b, std::size_t at, std::uint32_t value)
{
    Set16(b, at, value & 0xFFFF);
    Set16(b, at + 2, value >> 16);
}

inline void Append16(Bytes& b, std::uint32_t value)
{
    b.push_back(static_cast<unsigned char>(value));
    b.push_back(static_cast<unsigned char>(value >> 8));
}

inline void Append32(Bytes& b, std::uint32_t value)
{
    Append16(b, value & 0xFFFF);
    Append16(b, value >> 16);
}

inline std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

inline bool IsPowerOfTwo(std::uint32_t value)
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

}  // namespace tarnpack
