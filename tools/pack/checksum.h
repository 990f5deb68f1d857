// tarnpack: the PE image checksum, apart from the rest of the program's
// writing: it is the one loop over every byte of the installer, compiled for
// speed on its own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnpack {

// The PE image checksum (the optional header's CheckSum field): 16-bit
// little-endian words summed with the carries folded back in, plus the file's
// length. Bytes are added in file order, in pieces of any length; the
// checksum field itself must be added as zeros.
struct PeChecksum {
    std::uint64_t sum = 0;
    std::uint64_t length = 0;

    void Add(const unsigned char* bytes, std::size_t count);
    std::uint32_t Value() const;
};

}  // namespace tarnpack
