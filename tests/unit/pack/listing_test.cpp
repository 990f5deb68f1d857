// The listing a build depends on (tarnpack --listing, WriteListing): names,
// sizes and times under the payload folder, rewritten only when one changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pack/program.h"
#include "stub_program.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace {

using temp_files::Put;
using temp_files::Read;
using temp_files::TempDir;

// Runs WriteListing on small folders and checks the two things a build relies on: the stamp's text
// differs once something that counts under the folder differs, and the stamp file itself stays as
// it is when nothing does. Each run keeps the text read back and the file's status, both taken
// right after writing, so that a second run on the same stamp can be held against the first.
struct ListingRun {
    bool ok;
    std::string text;
    struct stat status;
};

ListingRun List(const fs::path& folder, const fs::path& stamp)
{
    std::ostringstream out, err;
    ListingRun run;
    run.ok = tarnpack::WriteListing(folder, stamp, out, err);
    run.text = Read(stamp);
    ::stat(stamp.c_str(), &run.status);
    return run;
}

TEST(Listing, RewrittenOnlyWhenSomethingUnderTheFolderChanged)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool changes;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path&) {}, false},
        {"a file read", [](const fs::path& g) { Read(g / "html/index.html"); }, false},
        {"same size, new bytes", [](const fs::path& g) { Put(g / "html/index.html", "<html></HTML>"); }, true},
        {"same bytes and time, copied over", [](const fs::path& g) {
             // Size, bytes and modification time all end as they were, yet the listing must
             // differ, so it has to draw on more than these.
             const auto time = fs::last_write_time(g / "data/a.dat");
             Put(g / "data/a.dat", "aaaa");
             fs::last_write_time(g / "data/a.dat", time);
         }, true},
        {"a file added", [](const fs::path& g) { Put(g / "data/new.dat", ""); }, true},
        {"a file removed", [](const fs::path& g) { fs::remove(g / "data/a.dat"); }, true},
        {"a file renamed", [](const fs::path& g) { fs::rename(g / "data/a.dat", g / "data/b.dat"); }, true},
        {"an empty folder added", [](const fs::path& g) { fs::create_directory(g / "later"); }, true},
        {"a link added", [](const fs::path& g) { fs::create_symlink("a.dat", g / "data/link"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path game = dir.path() / "game";
        Put(game / "Tarnwhistle.exe", StubProgram());
        Put(game / "html/index.html", "<html></html>");
        Put(game / "data/a.dat", "aaaa");
        const fs::path stamp = dir.path() / "payload.listing";
        const ListingRun first = List(game, stamp);
        ASSERT_TRUE(first.ok);
        EXPECT_NE(std::string::npos, first.text.find("html/index.html"));
        c.change(game);
        const ListingRun second = List(game, stamp);
        ASSERT_TRUE(second.ok);
        EXPECT_EQ(c.changes, first.text != second.text);
        // A stamp replaced by a new file shows in the inode, one rewritten in place shows in the
        // modification time, so both are compared.
        EXPECT_EQ(!c.changes, first.status.st_ino == second.status.st_ino &&
                                  first.status.st_mtim.tv_nsec == second.status.st_mtim.tv_nsec &&
                                  first.status.st_mtim.tv_sec == second.status.st_mtim.tv_sec)
            << "an unchanged listing leaves the stamp file alone";
        // The two names are game and payload.listing; a third would be a temporary file left
        // behind.
        EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
}

TEST(Listing, AnotherFolderOfTheSameFilesIsAnotherListing)
{
    TempDir dir;
    Put(dir.path() / "one/Tarnwhistle.exe", "MZ");
    fs::copy(dir.path() / "one", dir.path() / "two", fs::copy_options::recursive);
    // Both runs share one stamp, and the first text is read back before the second run replaces
    // it. A build pointed at another folder must see its stamp change although the names and sizes
    // agree.
    const ListingRun one = List(dir.path() / "one", dir.path() / "stamp");
    const ListingRun two = List(dir.path() / "two", dir.path() / "stamp");
    EXPECT_NE(one.text, two.text);
}

}  // namespace
