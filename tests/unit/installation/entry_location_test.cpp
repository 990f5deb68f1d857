// Whether the uninstall entry's "InstallLocation", stored as the user typed
// it, names the folder the running uninstaller lies in.
#include "installation/entry_location.h"

#include <gtest/gtest.h>

namespace {

struct LocationCase {
    const wchar_t* location;
    const wchar_t* folder;
    bool same;
};

class LocationTest : public testing::TestWithParam<LocationCase> {};

TEST_P(LocationTest, NamesTheFolderOrNot)
{
    const LocationCase& c = GetParam();
    EXPECT_EQ(LocationNamesFolder(c.location, c.folder), c.same) << "location " << testing::PrintToString(c.location);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocationTest,
    testing::Values(
        LocationCase{L"C:\\Games\\First", L"C:\\Games\\First", true},
        LocationCase{L"c:\\games\\FIRST", L"C:\\Games\\First", true},
        LocationCase{L"C:/Games/First", L"C:\\Games\\First", true},
        LocationCase{L"C:\\Games/First/", L"C:\\Games\\First", true},
        LocationCase{L"C:\\Games\\First\\", L"C:\\Games\\First", true},
        LocationCase{L"C:\\Games\\First", L"C:\\Games\\First\\", true},
        // One trailing separator only: two name another text.
        LocationCase{L"C:\\Games\\First\\\\", L"C:\\Games\\First", false},
        LocationCase{L"C:\\Games\\Second", L"C:\\Games\\First", false},
        LocationCase{L"C:\\Games\\First2", L"C:\\Games\\First", false},
        LocationCase{L"C:\\Games\\Firs", L"C:\\Games\\First", false},
        LocationCase{L"C:\\Games", L"C:\\Games\\First", false},
        LocationCase{L"D:\\Games\\First", L"C:\\Games\\First", false},
        // Letters beyond A to Z keep their case, as the program compares
        // folder texts everywhere.
        LocationCase{L"C:\\Spiele\\\u00c9t\u00e9", L"C:\\Spiele\\\u00e9t\u00e9", false},
        LocationCase{L"C:\\\u0418\u0433\u0440\u044b", L"C:\\\u0438\u0433\u0440\u044b", false},
        LocationCase{L"C:\\游戏\\塔恩维斯尔", L"C:\\游戏\\塔恩维斯尔", true},
        LocationCase{L"C:\\Games\\First ", L"C:\\Games\\First", false},
        LocationCase{L"", L"C:\\Games\\First", false},
        LocationCase{L"\\", L"C:\\Games\\First", false},
        LocationCase{L"C:\\Games\\First", L"", false}));

TEST(LocationTest, NullIsNoFolder)
{
    EXPECT_FALSE(LocationNamesFolder(nullptr, L"C:\\x"));
    EXPECT_FALSE(LocationNamesFolder(L"C:\\x", nullptr));
}

}  // namespace
