// The rule for an archive entry's name that extraction, the upgrade and the
// uninstall share; ComposeOwnedPath's cases (owned_files_test.cpp) hold the
// refused units.
#include "ground/contained_name.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

struct EntryName {
    const wchar_t* name;
    bool contained;
};

TEST(ContainedName, Levels)
{
    const EntryName rows[] = {
        {L"Tarnwhistle.exe", true},
        {L"html\\index.html", true},
        {L"html\\deep\\er\\est\\page.html", true},
        {L".config", true},
        {L"a.\\b", true},          // ends in a dot, but not only dots: the packer refuses it
        {L"..a\\b", true},
        {L"", false},
        {L"\\rooted", false},
        {L"a\\\\b", false},
        {L"a\\", false},
        {L".", false},
        {L"..", false},
        {L"..\\x", false},
        {L"a\\..\\..\\x", false},
        {L"a\\.\\x", false},
        {L"a\\. \\x", false},
        {L"a\\...\\x", false},
        {L"a\\ \\x", false},
        {L"html/index.html", true},  // '/' separates levels as '\\' does
        {L"/rooted", false},
        {L"a/../x", false},
    };
    for (const EntryName& row : rows) {
        SCOPED_TRACE(testing::Message() << "name: [" << std::string(row.name, row.name + wcslen(row.name)) << "]");
        EXPECT_EQ(IsContainedName(row.name), row.contained);
    }
    EXPECT_FALSE(IsContainedName(nullptr));
}

}  // namespace
