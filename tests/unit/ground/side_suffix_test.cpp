#include "ground/side_suffix.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

bool EndsInAny(const std::wstring& name)
{
    return EndsInAnySideSuffix(name.c_str(), static_cast<unsigned>(name.size()));
}

}  // namespace

// The suffixes are recognised in any letter case, at the end only, on a name
// of any unit width (the program's wide names, the packer's bytes).
TEST(SideSuffix, RecognisesBothSuffixesAtTheEndInAnyCase)
{
    const struct {
        const wchar_t* name;
        bool side;
    } rows[] = {
        {L"readme.txt.twnew", true}, {L"readme.txt.twold", true}, {L"html\\index.html.TWNEW", true},
        {L"x.TwOlD", true},          {L".twnew", true},           {L"twnew", false},
        {L"a.twnew.txt", false},     {L"a.twne", false},          {L"a.twnewx", false},
        {L"a.tw", false},            {L"", false},                {L"a.new", false},
        {L"a.twnev", false},         {L"a\u00f4twnew", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::string(row.name, row.name + std::wcslen(row.name)).c_str());
        EXPECT_EQ(row.side, EndsInAny(row.name));
    }
    const std::string narrow = "data/x.TWOLD";
    EXPECT_TRUE(EndsInAnySideSuffix(narrow.c_str(), static_cast<unsigned>(narrow.size())));
    // A Latin-1 byte of the packer's never passes for an ASCII letter.
    const std::string latin1 = "a.tw\xEE" "ew";
    EXPECT_FALSE(EndsInAnySideSuffix(latin1.c_str(), static_cast<unsigned>(latin1.size())));
    EXPECT_TRUE(EndsInSideSuffix(L"a.twnew", 7, kStagedSuffix));
    EXPECT_FALSE(EndsInSideSuffix(L"a.twnew", 7, kKeptSuffix));
}

// The side name is the path and the suffix, or nothing at all when it would
// not fit whole: cut short it would name another file.
TEST(SideSuffix, ComposesOnlyWhatFitsWhole)
{
    PathBuffer side;
    EXPECT_TRUE(ComposeSuffixedPath(side, L"C:\\Games\\Tarn\\readme.txt", kStagedSuffix));
    EXPECT_EQ(std::wstring(L"C:\\Games\\Tarn\\readme.txt.twnew"), std::wstring(side.text));
    EXPECT_TRUE(ComposeSuffixedPath(side, L"C:\\Games\\Tarn\\html\\a.css", kKeptSuffix));
    EXPECT_EQ(std::wstring(L"C:\\Games\\Tarn\\html\\a.css.twold"), std::wstring(side.text));

    const std::wstring fits(PathBuffer::kCapacity - 1 - kSideSuffixLength, L'a');
    EXPECT_TRUE(ComposeSuffixedPath(side, fits.c_str(), kStagedSuffix));
    EXPECT_EQ(fits + L".twnew", std::wstring(side.text));
    const std::wstring tooLong(PathBuffer::kCapacity - kSideSuffixLength, L'a');
    EXPECT_FALSE(ComposeSuffixedPath(side, tooLong.c_str(), kStagedSuffix));
    const std::wstring cutItself(PathBuffer::kCapacity + 10, L'a');
    EXPECT_FALSE(ComposeSuffixedPath(side, cutItself.c_str(), kKeptSuffix));
}
