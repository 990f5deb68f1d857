// Bytes as the PE format lays them out (little-endian fields, alignment,
// the image checksum one 16-bit word at a time), for the tests that write and
// read programs byte by byte, and seeded random bytes to fill them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace pe_bytes {

inline std::string RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

inline std::uint32_t U16(const std::string& b, std::size_t at)
{
    return std::uint32_t(static_cast<unsigned char>(b.at(at))) |
           std::uint32_t(static_cast<unsigned char>(b.at(at + 1))) << 8;
}

inline std::uint32_t U32(const std::string& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

inline void Put16(std::string& b, std::size_t at, std::uint32_t v)
{
    b.at(at) = static_cast<char>(v);
    b.at(at + 1) = static_cast<char>(v >> 8);
}

inline void Put32(std::string& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline void Add16(std::string& b, std::uint32_t v)
{
    b += static_cast<char>(v);
    b += static_cast<char>(v >> 8);
}

inline void Add32(std::string& b, std::uint32_t v)
{
    Add16(b, v & 0xFFFF);
    Add16(b, v >> 16);
}

inline std::uint64_t Align(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }

// The checksum as the PE format describes it, one 16-bit word at a time.
inline std::uint32_t ReferenceChecksum(std::string file, std::size_t fieldAt)
{
    Put32(file, fieldAt, 0);
    const std::size_t length = file.size();
    if (file.size() % 2) file += '\0';
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < file.size(); i += 2) {
        sum += U16(file, i);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return sum + std::uint32_t(length);
}

}  // namespace pe_bytes
