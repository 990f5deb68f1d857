// The payload found in a program file's bytes, on crafted images: every
// declared offset and size is held against the bytes there are.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ground/program_image.h"
#include "image_cases.h"

namespace {

using namespace image_cases;

const Bytes kPayload = {4, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

bool Find(const Bytes& image, const unsigned char** at, unsigned* size)
{
    return FindPayloadInImage(image.data(), static_cast<unsigned>(image.size()), at, size);
}

TEST(ProgramImage, FindsThePayloadInPlace)
{
    const Bytes image = Build(kPayload);
    const unsigned char* at = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(Find(image, &at, &size));
    EXPECT_EQ(at, image.data() + Layout::kRawStart + Layout::kPayload);
    EXPECT_EQ(size, kPayload.size());
}

// A file cut anywhere before the payload's last byte declares more than it
// holds: no payload. Cut after it, the payload is whole. (A section that
// declares more stored bytes than the file holds is read as far as the
// file goes: what counts is that every byte used lies inside the file.)
TEST(ProgramImage, EveryCutShortOfThePayloadsEndIsRefused)
{
    const Bytes image = Build(kPayload);
    for (size_t cut = 0; cut < image.size(); ++cut) {
        const Bytes shorter(image.begin(), image.begin() + cut);
        const unsigned char* at = reinterpret_cast<const unsigned char*>(1);
        unsigned size = 1;
        EXPECT_FALSE(Find(shorter, &at, &size)) << "cut at " << cut;
        EXPECT_EQ(at, nullptr);
        EXPECT_EQ(size, 0u);
    }
    Bytes longer = image;
    longer.push_back(0);
    const unsigned char* at = nullptr;
    unsigned size = 0;
    EXPECT_TRUE(Find(longer, &at, &size));
}

TEST(ProgramImage, FieldsThatLieAreRefused)
{
    struct Lie {
        const char* what;
        unsigned at;
        std::uint32_t value;
        bool wide;
    };
    const unsigned r = Layout::kRawStart;
    const Lie lies[] = {
        {"not MZ", 0, 'X', false},
        {"header offset past the end", 0x3C, 0xFFFFFFF0u, true},
        {"no PE signature", Layout::kPeOffset, 0x00004551u, true},
        {"a PE32+ image", Layout::kOptional, 0x20B, false},
        {"too few directories", Layout::kOptional + 92, 2, true},
        {"no resource directory", Layout::kOptional + 96 + 16, 0, true},
        {"sections past the end", Layout::kPeOffset + 4 + 2, 0xFFFF, false},
        {"section data past the end", Layout::kSections + 20, 0xFFFFFF00u, true},
        {"section starts after the resources", Layout::kSections + 12, Layout::kRva + 0x100, true},
        {"resources at no section", Layout::kOptional + 96 + 16, 0x9000, true},
        {"type level at the section's last bytes", Layout::kOptional + 96 + 16,
         Layout::kRva + Layout::kPayload + 4, true},
        {"name level offset past the end", r + 20, 0x80000000u | 0x7FFFFFF0u, true},
        {"language level is a directory", r + 0x30 + 20, 0x80000000u | 0x48, true},
        {"data entry past the end", r + 0x30 + 20, 0x7FFFFFF0u, true},
        {"payload address past the end", r + Layout::kDataEntry, 0xFFFFFFF0u, true},
        {"payload size past the end", r + Layout::kDataEntry + 4, 13, true},
        {"payload size wraps", r + Layout::kDataEntry + 4, 0xFFFFFFFFu, true},
        {"another resource type", r + 16, 3, true},
        {"another resource number", r + 0x18 + 16, 11, true},
    };
    for (const Lie& lie : lies) {
        Bytes image = Build(kPayload);
        if (lie.wide) {
            Put32(image, lie.at, lie.value);
        } else {
            Put16(image, lie.at, lie.value);
        }
        const unsigned char* at = nullptr;
        unsigned size = 0;
        EXPECT_FALSE(Find(image, &at, &size)) << lie.what;
    }
}

TEST(ProgramImage, NoBytesNoPayload)
{
    const unsigned char* at = nullptr;
    unsigned size = 0;
    EXPECT_FALSE(FindPayloadInImage(nullptr, 0, &at, &size));
}

}  // namespace
