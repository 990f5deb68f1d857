#include "checksum.h"

#include <cstring>

namespace tarnpack {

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

}  // namespace tarnpack
