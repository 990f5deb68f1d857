// A smallest program image with the payload resource, built field by field
// so that any field can be made to lie: the image reader's unit test, also
// written out as seeds for the fuzzer.
#pragma once

#include <cstdint>
#include <vector>

namespace image_cases {

typedef std::vector<unsigned char> Bytes;

// Where the fields lie in the image Build makes.
struct Layout {
    static constexpr unsigned kPeOffset = 0x40;
    static constexpr unsigned kOptional = kPeOffset + 4 + 20;
    static constexpr unsigned kSections = kOptional + 0xE0;
    static constexpr unsigned kRawStart = 0x200;
    static constexpr unsigned kRva = 0x1000;
    // Inside the resource section: the three directory levels, the data
    // entry, then the payload's bytes.
    static constexpr unsigned kDataEntry = 0x48;
    static constexpr unsigned kPayload = 0x58;
};

inline void Put16(Bytes& b, unsigned at, unsigned v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

inline void Put32(Bytes& b, unsigned at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// A PE32 image of one section, ".rsrc", holding RT_RCDATA 10 (IDR_PAYLOAD 10)
// in language 1033 with `payload` as its bytes.
inline Bytes Build(const Bytes& payload)
{
    const unsigned rawSize = Layout::kPayload + static_cast<unsigned>(payload.size());
    Bytes b(Layout::kRawStart + rawSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, Layout::kPeOffset);
    Put32(b, Layout::kPeOffset, 0x00004550u);
    const unsigned header = Layout::kPeOffset + 4;
    Put16(b, header, 0x14C);          // i386
    Put16(b, header + 2, 1);          // one section
    Put16(b, header + 16, 0xE0);      // size of the optional header
    Put16(b, header + 18, 0x0102);
    Put16(b, Layout::kOptional, 0x10B);
    Put32(b, Layout::kOptional + 92, 16);
    Put32(b, Layout::kOptional + 96 + 2 * 8, Layout::kRva);
    Put32(b, Layout::kOptional + 96 + 2 * 8 + 4, rawSize);
    const unsigned section = Layout::kSections;
    b[section] = '.';
    b[section + 1] = 'r';
    b[section + 2] = 's';
    b[section + 3] = 'r';
    b[section + 4] = 'c';
    Put32(b, section + 8, rawSize);
    Put32(b, section + 12, Layout::kRva);
    Put32(b, section + 16, rawSize);
    Put32(b, section + 20, Layout::kRawStart);
    const unsigned r = Layout::kRawStart;
    // Type level: one numbered entry, RT_RCDATA, to the name level.
    Put16(b, r + 14, 1);
    Put32(b, r + 16, 10);
    Put32(b, r + 20, 0x80000000u | 0x18);
    // Name level: IDR_PAYLOAD, to the language level.
    Put16(b, r + 0x18 + 14, 1);
    Put32(b, r + 0x18 + 16, 10);
    Put32(b, r + 0x18 + 20, 0x80000000u | 0x30);
    // Language level: 1033, to the data entry.
    Put16(b, r + 0x30 + 14, 1);
    Put32(b, r + 0x30 + 16, 1033);
    Put32(b, r + 0x30 + 20, Layout::kDataEntry);
    Put32(b, r + Layout::kDataEntry, Layout::kRva + Layout::kPayload);
    Put32(b, r + Layout::kDataEntry + 4, static_cast<std::uint32_t>(payload.size()));
    for (unsigned i = 0; i < payload.size(); ++i) b[r + Layout::kPayload + i] = payload[i];
    return b;
}

}  // namespace image_cases
