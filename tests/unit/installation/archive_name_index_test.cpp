// The index an upgrade asks whether the new archive carries a name of the
// earlier one: names equal as Windows compares them, whatever their number.
#include "installation/archive_name_index.h"

#include <gtest/gtest.h>

#include <string>

#include "archive_cases.h"

namespace {

using archive_cases::Archive;

bool Carries(const std::string& name)
{
    return IndexCarriesName(reinterpret_cast<const unsigned char*>(name.data()),
                            static_cast<unsigned>(name.size()));
}

struct FoldCase {
    unsigned byte;
    unsigned folded;
};

class FoldTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, FoldsAsWindowsComparesTheseNames)
{
    EXPECT_EQ(static_cast<unsigned>(FoldNameByte(static_cast<unsigned char>(GetParam().byte))),
              GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FoldTest,
    testing::Values(FoldCase{'A', 'a'}, FoldCase{'Z', 'z'}, FoldCase{'a', 'a'}, FoldCase{'@', '@'},
                    FoldCase{'[', '['}, FoldCase{'/', '\\'}, FoldCase{'\\', '\\'},
                    FoldCase{0xC0, 0xE0}, FoldCase{0xC9, 0xE9}, FoldCase{0xDE, 0xFE},
                    FoldCase{0xD7, 0xD7}, FoldCase{0xF7, 0xF7}, FoldCase{0xDF, 0xDF},
                    FoldCase{0xE9, 0xE9}, FoldCase{0xFF, 0xFF}, FoldCase{0xBF, 0xBF}));

TEST(ArchiveNameIndex, FindsNamesUnderTheFolding)
{
    Archive a;
    a.u32(5)
        .entry("Tarnwhistle.exe", "MZ")
        .entry("html/index.html", "x")
        .entry("readme.txt", "")
        .entry("Caf\xC9.txt", "c")
        .entry("a\xD7" "b.txt", "m");
    ASSERT_TRUE(IndexArchiveNames(a.bytes.data(), static_cast<unsigned>(a.bytes.size())));
    EXPECT_TRUE(Carries("Tarnwhistle.exe"));
    EXPECT_TRUE(Carries("TARNWHISTLE.EXE"));
    EXPECT_TRUE(Carries("html\\index.html"));
    EXPECT_TRUE(Carries("HTML/Index.HTML"));
    EXPECT_TRUE(Carries("README.txt"));
    EXPECT_TRUE(Carries("caf\xE9.txt"));
    EXPECT_TRUE(Carries("CAF\xC9.TXT"));
    EXPECT_TRUE(Carries("A\xD7" "B.txt"));
    // The multiplication sign is no capital of the division sign.
    EXPECT_FALSE(Carries("a\xF7" "b.txt"));
    EXPECT_FALSE(Carries("html"));
    EXPECT_FALSE(Carries("html/index.htm"));
    EXPECT_FALSE(Carries("readme.txt "));
    EXPECT_FALSE(Carries("levels.dat"));
    EXPECT_FALSE(Carries(""));
}

TEST(ArchiveNameIndex, NameEndsAtAZeroByteAsTheReaderCutsIt)
{
    Archive a;
    a.u32(1).entry(std::string("data.bin\0junk", 13), "x");
    ASSERT_TRUE(IndexArchiveNames(a.bytes.data(), static_cast<unsigned>(a.bytes.size())));
    EXPECT_TRUE(Carries("data.bin"));
    EXPECT_TRUE(Carries(std::string("DATA.BIN\0other", 14)));
    EXPECT_FALSE(Carries("data.binjunk"));
}

TEST(ArchiveNameIndex, ManyEntriesAllFound)
{
    const unsigned count = 20000;
    Archive a;
    a.u32(count);
    for (unsigned i = 0; i < count; ++i) {
        a.entry("dir" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".dat", "");
    }
    ASSERT_TRUE(IndexArchiveNames(a.bytes.data(), static_cast<unsigned>(a.bytes.size())));
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_TRUE(Carries("DIR" + std::to_string(i % 97) + "\\FILE" + std::to_string(i) + ".DAT")) << i;
    }
    for (unsigned i = count; i < count + 1000; ++i) {
        ASSERT_FALSE(Carries("dir" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".dat")) << i;
    }
}

TEST(ArchiveNameIndex, MalformedOrOversizedArchiveIndexesNothing)
{
    Archive good;
    good.u32(1).entry("readme.txt", "x");
    ASSERT_TRUE(IndexArchiveNames(good.bytes.data(), static_cast<unsigned>(good.bytes.size())));

    // Counted two, holds one: the index is emptied, not left half built.
    Archive overcounted;
    overcounted.u32(2).entry("readme.txt", "x");
    EXPECT_FALSE(IndexArchiveNames(overcounted.bytes.data(), static_cast<unsigned>(overcounted.bytes.size())));
    EXPECT_FALSE(Carries("readme.txt"));

    Archive tooMany;
    tooMany.u32(kArchiveMaxEntries + 1).entry("readme.txt", "x");
    EXPECT_FALSE(IndexArchiveNames(tooMany.bytes.data(), static_cast<unsigned>(tooMany.bytes.size())));
    EXPECT_FALSE(Carries("readme.txt"));

    EXPECT_FALSE(IndexArchiveNames(nullptr, 0));
    EXPECT_FALSE(Carries("readme.txt"));
}

TEST(ArchiveNameIndex, EmptyArchiveCarriesNothing)
{
    Archive a;
    a.u32(0);
    EXPECT_TRUE(IndexArchiveNames(a.bytes.data(), static_cast<unsigned>(a.bytes.size())));
    EXPECT_FALSE(Carries("readme.txt"));
}

}  // namespace

namespace {

bool ArchiveCarries(const Archive& a, const std::string& name)
{
    return ArchiveCarriesName(a.bytes.data(), static_cast<unsigned>(a.bytes.size()),
                              reinterpret_cast<const unsigned char*>(name.data()), static_cast<unsigned>(name.size()));
}

}  // namespace

// The walk without an index answers as the index does, leaves the index
// alone, and reads nothing past an archive that is cut or overcounted.
TEST(ArchiveNameIndex, AnotherArchiveIsAskedWithoutTheIndex)
{
    Archive indexed;
    indexed.u32(1).entry("only.txt", "o");
    ASSERT_TRUE(IndexArchiveNames(indexed.bytes.data(), static_cast<unsigned>(indexed.bytes.size())));
    Archive other;
    other.u32(3).entry("Tarnwhistle.exe", "MZ").entry("html/index.html", "x").entry("Caf\xC9.txt", "");
    EXPECT_TRUE(ArchiveCarries(other, "tarnwhistle.EXE"));
    EXPECT_TRUE(ArchiveCarries(other, "HTML\\index.html"));
    EXPECT_TRUE(ArchiveCarries(other, "caf\xE9.txt"));
    EXPECT_FALSE(ArchiveCarries(other, "html"));
    EXPECT_FALSE(ArchiveCarries(other, "only.txt"));
    EXPECT_TRUE(Carries("only.txt"));
    EXPECT_FALSE(Carries("html/index.html"));

    Archive overcounted;
    overcounted.u32(3).entry("a.txt", "a");
    EXPECT_TRUE(ArchiveCarries(overcounted, "a.txt"));
    EXPECT_FALSE(ArchiveCarries(overcounted, "b.txt"));
    Archive cut;
    cut.u32(2).entry("a.txt", "a").entry("b.txt", "bbbb");
    cut.bytes.resize(cut.bytes.size() - 2);
    EXPECT_FALSE(ArchiveCarries(cut, "b.txt"));
    EXPECT_FALSE(ArchiveCarriesName(nullptr, 0, reinterpret_cast<const unsigned char*>("a.txt"), 5));
}
