// The packer's PE image checksum (pack/checksum.h), fed in pieces, against
// the format's own definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pack/checksum.h"
#include "pe_bytes.h"

namespace {

using pe_bytes::RandomBytes;
using pe_bytes::ReferenceChecksum;

TEST(PeChecksum, PiecesOfAnyLengthAtAnyOffset)
{
    const std::string bytes = RandomBytes(100003, 21);
    const std::uint32_t whole = ReferenceChecksum(bytes + std::string(4, '\0'), bytes.size());  // a zero field at the end
    for (std::size_t piece : {1u, 2u, 3u, 5u, 4096u, 65537u}) {
        tarnpack::PeChecksum sum;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            sum.Add(reinterpret_cast<const unsigned char*>(bytes.data()) + at, std::min(piece, bytes.size() - at));
        const unsigned char zero[4] = {0, 0, 0, 0};
        sum.Add(zero, 4);
        EXPECT_EQ(whole, sum.Value()) << "pieces of " << piece;
    }
}

}  // namespace
