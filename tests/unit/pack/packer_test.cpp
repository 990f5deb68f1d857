// The packer, driven in-process on temporary folders; its archives are read
// back with the installer's own walk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ground/payload_archive.h"
#include "pack/command.h"
#include "pack/packer.h"
#include "stub_program.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace {

using temp_files::Put;
using temp_files::Read;
using temp_files::TempDir;

// Runs the packer's command line inside the test process and checks its exit code, its report and
// the archive it leaves. Pack turns a folder and an archive path into arguments and catches both
// output streams; Walk reads the archive back through the installer's reader, so writer and reader
// are held to one format. Each test builds its own game folder in a temporary directory, with the
// archive beside it and not inside, as the packer refuses the latter. Exit code 0 means packed or
// up to date, 1 refused, 2 a wrong command line. Tests that need a signal, another user or a dead
// process fork a child.
struct RunResult {
    int code;
    std::string out;
    std::string err;
};

RunResult Pack(const fs::path& folder, const fs::path& archive, bool update = false)
{
    std::vector<std::string> args{"tarnpack"};
    if (update) args.push_back("--update");
    args.push_back(folder.string());
    args.push_back(archive.string());
    std::vector<const char*> argv;
    // The pointers are taken only once args is complete: a later push_back could move the strings
    // and leave argv pointing at freed memory.
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    int code = tarnpack::Run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

// Owns copies of name and data, so that entries outlive the archive bytes, which are local to
// Walk.
struct Entry {
    std::wstring name;
    std::string data;
    bool operator==(const Entry& o) const { return name == o.name && data == o.data; }
};

// Walks an archive file with the installer's reader.
std::vector<Entry> Walk(const fs::path& archive, ArchiveWalkResult* result = nullptr)
{
    std::string bytes = Read(archive);
    std::vector<Entry> entries;
    // Captures nothing and reaches the vector through the context pointer. The data is copied by
    // its length, so zero bytes inside a file survive.
    auto collect = [](void* context, const ArchiveEntry& e) {
        static_cast<std::vector<Entry>*>(context)->push_back(
            {e.name, std::string(reinterpret_cast<const char*>(e.data), e.dataLength)});
        return true;
    };
    // The size fits an unsigned: the packer refuses archives over 1 GiB.
    ArchiveWalkResult r = WalkArchive(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<unsigned>(bytes.size()), collect, &entries);
    if (result) *result = r;
    return entries;
}

// A minimal program the packer accepts as the main one. The tail makes programs with different
// bytes, such as "v1" and "v2"; without it the file is 68 bytes long, with its PE signature at
// offset 64.
std::string Exe(const std::string& tail = std::string())
{
    return StubProgram(tail);
}

// Holds each byte value once, zero, CR and LF among them, so that any text conversion or stop at a
// zero byte on the way shows. The counter is an int because an unsigned char could not reach 256
// to end the loop.
std::string AllBytes()
{
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
}

// Only what is named, so that a stray temporary file would show.
std::vector<std::string> Listing(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // The order of a directory_iterator is unspecified, so the names are sorted before tests
    // compare them.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Packer, RoundTripThroughTheInstallersWalk)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    // The 3000 zero bytes at the end would be lost if writer or reader trimmed the data or took it
    // as a C string.
    const std::string exe = Exe(AllBytes() + std::string(3000, '\0'));
    Put(src / "Tarnwhistle.exe", exe);
    Put(src / "readme.txt", "hello\r\n");
    Put(src / "empty.dat", "");
    Put(src / "caf\xC3\xA9.txt", "latin-1 name");   // é in the Linux (UTF-8) name
    Put(src / "html/index.html", "<html></html>");
    Put(src / "html/sub/deep/blob.bin", AllBytes() + AllBytes());
    Put(src / "Zeta.txt", "upper case sorts before lower case");

    const fs::path archive = dir.path() / "payload.bin";
    RunResult r = Pack(src, archive);
    ASSERT_EQ(0, r.code) << r.err;

    ArchiveWalkResult result;
    std::vector<Entry> entries = Walk(archive, &result);
    EXPECT_EQ(kArchiveComplete, result);
    // The main program leads; the rest follow by byte value, so 'Z' (0x5A) comes before 'c'
    // (0x63). Linux's '/' has become '\\', and the empty file still has its entry.
    std::vector<Entry> expected{
        {L"Tarnwhistle.exe", exe},
        {L"Zeta.txt", "upper case sorts before lower case"},
        {L"caf\u00E9.txt", "latin-1 name"},
        {L"empty.dat", ""},
        {L"html\\index.html", "<html></html>"},
        {L"html\\sub\\deep\\blob.bin", AllBytes() + AllBytes()},
        {L"readme.txt", "hello\r\n"},
    };
    EXPECT_EQ(expected, entries);

    // The archive name is stored as the single byte 0xE9, and the last entry
    // ends exactly at the end of the file: nothing trails.
    const std::string bytes = Read(archive);
    EXPECT_NE(std::string::npos, bytes.find("caf\xE9.txt"));
    EXPECT_EQ(std::string::npos, bytes.find("caf\xC3\xA9"));
    EXPECT_EQ('\x07', bytes[0]);
    EXPECT_EQ(0, bytes.compare(bytes.size() - 7, 7, "hello\r\n"));
    // A temporary file left beside the archive would appear as a third name.
    EXPECT_EQ(std::vector<std::string>({"game", "payload.bin"}), Listing(dir.path()));
}

TEST(Packer, SameFilesGiveTheSameBytesWhateverTheCreationOrder)
{
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files{
        {"Tarnwhistle.exe", Exe()}, {"b.txt", "b"}, {"a/z.txt", "z"}, {"a/y/x.txt", "x"}, {"A.txt", "A"}, {"c", ""}};
    // The same files are created forwards in one folder and backwards in the other, so an archive
    // that followed the order of directory listings could differ between them.
    for (const auto& [name, content] : files) Put(dir.path() / "one" / name, content);
    for (auto it = files.rbegin(); it != files.rend(); ++it) Put(dir.path() / "two" / it->first, it->second);
    // Different time stamps and permissions are not part of the archive.
    fs::last_write_time(dir.path() / "two" / "b.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::permissions(dir.path() / "two" / "c", fs::perms::owner_read);

    ASSERT_EQ(0, Pack(dir.path() / "one", dir.path() / "one.bin").code);
    ASSERT_EQ(0, Pack(dir.path() / "two", dir.path() / "two.bin").code);
    // Packing the same folder a second time shows that nothing of the run itself, such as the time
    // or the archive's name, gets into the bytes.
    ASSERT_EQ(0, Pack(dir.path() / "one", dir.path() / "again.bin").code);
    EXPECT_EQ(Read(dir.path() / "one.bin"), Read(dir.path() / "two.bin"));
    EXPECT_EQ(Read(dir.path() / "one.bin"), Read(dir.path() / "again.bin"));
    // Main program first, then byte order of the names.
    std::vector<Entry> entries = Walk(dir.path() / "one.bin");
    std::vector<std::wstring> names;
    for (const Entry& e : entries) names.push_back(e.name);
    // Tarnwhistle.exe is first although 'A' (0x41) sorts before 'T' (0x54). Then "A.txt" precedes
    // the folder "a" (0x61), in which "a\\y" precedes "a\\z".
    EXPECT_EQ(std::vector<std::wstring>({L"Tarnwhistle.exe", L"A.txt", L"a\\y\\x.txt", L"a\\z.txt", L"b.txt", L"c"}),
              names);
}

TEST(Packer, UpdateRewritesOnlyWhenTheBytesChange)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    const fs::path archive = dir.path() / "payload.bin";
    Put(src / "Tarnwhistle.exe", Exe("v1"));
    // With no archive there yet, an update has nothing to compare with and must simply write it.
    ASSERT_EQ(0, Pack(src, archive, true).code);
    struct stat before {};
    ASSERT_EQ(0, stat(archive.c_str(), &before));

    RunResult same = Pack(src, archive, true);
    ASSERT_EQ(0, same.code) << same.err;
    EXPECT_NE(std::string::npos, same.out.find("up to date"));
    struct stat after {};
    ASSERT_EQ(0, stat(archive.c_str(), &after));
    // A new file moved over the old one would have another inode, so an equal inode shows that the
    // old file was kept.
    EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced

    // "v2" is as long as "v1", so the archive keeps its size and a comparison of sizes alone would
    // miss the change.
    Put(src / "Tarnwhistle.exe", Exe("v2"));
    ASSERT_EQ(0, Pack(src, archive, true).code);
    ASSERT_EQ(1u, Walk(archive).size());
    EXPECT_EQ(Exe("v2"), Walk(archive)[0].data);
    EXPECT_EQ(std::vector<std::string>({"game", "payload.bin"}), Listing(dir.path()));
}

TEST(Packer, EmptyFolderIsReportedNotDroppedSilently)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", Exe());
    // Two folders are made but the count is one: html holds a folder, so it is not reported as
    // empty itself.
    fs::create_directories(src / "html/empty");
    RunResult r = Pack(src, dir.path() / "payload.bin");
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.err.find("warning: 1 empty folder cannot be carried")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("'html/empty'")) << r.err;
    // The warning does not stop the run: the archive is written with the main program as its one
    // entry.
    EXPECT_EQ(1u, Walk(dir.path() / "payload.bin").size());
}

// Names Windows takes as they are: none of them may be refused.
TEST(Packer, AcceptsNamesWindowsCanCreate)
{
    // Most of these stand just beside a refusal. "com10" has a digit more than a device name,
    // "Uninstall.exe.new1" and ".new10" lie on either side of the refused 2 to 9, "a.twnew.txt"
    // has the side ending in its middle, and lower-case "cvs" is not the folder name CVS. The
    // uninstaller's name is reserved at the root alone, so "bin/Uninstall.exe" passes.
    const std::vector<std::string> names{
        "CONSOLE.txt", "com10", "LPT", "NULL", "con-fig.ini", "a.b.c", " leading space", "a b",
        "\xC3\xA9t\xC3\xA9", "\xC2\x80\xC2\x9F", "\xC3\xBF", "#[]{}()';,=+~!@$%^&`", "prn_",
        std::string(255, 'n'), "bin/Uninstall.exe", "Uninstall.exe.txt", "Uninstall.exe.new1", "Uninstall.exe.new10",
        "Uninstall.exe.newer", "bin/Uninstall.exe.new", "Uninstall.exe.delete1", "Uninstall.exe.delete10", "Uninstall", ".gitignore",
        "a.twnew.txt", "a.twne", "html.twold/index.html", "a.tw", "twnew",
        ".gitattributes", "git", "cvs", "docs/Tarnwhistle.exe"};
    // One name per folder, so that a refusal belongs to that name and the names cannot clash with
    // one another.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        Put(dir.path() / "game/Tarnwhistle.exe", Exe());
        Put(dir.path() / "game" / name, "x");
        RunResult r = Pack(dir.path() / "game", dir.path() / "payload.bin");
        EXPECT_EQ(0, r.code) << r.err;
        // One entry is the main program, the other the name under test; a name dropped without a
        // word would leave one.
        EXPECT_EQ(2u, Walk(dir.path() / "payload.bin").size());
    }
}

TEST(Packer, NameOf511BytesFitsAnd512DoesNot)
{
    // The two separators count towards the name: 200 + 1 + 200 + 1 leaves 109 for the last level
    // to reach 511, and 110 for 512.
    for (std::size_t total : {511u, 512u}) {
        SCOPED_TRACE(total);
        TempDir dir;
        const fs::path src = dir.path() / "game";
        Put(src / "Tarnwhistle.exe", Exe());
        // Linux takes at most 255 bytes per level.
        const std::string a(200, 'a'), b(200, 'b'), c(total - 402, 'c');
        Put(src / a / b / c, "deep");
        RunResult r = Pack(src, dir.path() / "payload.bin");
        if (total == 511) {
            EXPECT_EQ(0, r.code) << r.err;
        } else {
            EXPECT_EQ(1, r.code);
            EXPECT_NE(std::string::npos, r.err.find("at most 511")) << r.err;
            // The refusal comes before any archive is made, so not even a partial one may exist.
            EXPECT_FALSE(fs::exists(dir.path() / "payload.bin"));
        }
    }
}

// One fault that must stop the packer, with what its report has to say. The cases run in one loop,
// which adds the fault to a folder that would otherwise pack, so that the refusal can come from
// nothing else.
struct Refusal {
    const char* label;
    std::function<void(const fs::path& src)> make;  // adds the fault to a valid folder
    std::string named;                               // the name the message must give
    std::string reason;                              // and a piece of its reason
    // Set where making the fault itself takes root, as mknod does for a device; the loop passes
    // over the case for other users.
    bool needsRoot = false;
    // False where the main program is the fault: the loop then puts no valid Tarnwhistle.exe
    // first, and the case supplies its own or none.
    bool keepMainExe = true;
};

std::vector<Refusal> Refusals()
{
    // The name is captured by value because the function runs later, when the argument it came
    // from is gone.
    auto file = [](const std::string& name) { return [name](const fs::path& src) { Put(src / name, "x"); }; };
    std::vector<Refusal> r;
    r.push_back({"no main program", file("readme.txt"), "Tarnwhistle.exe", "no file", false, false});
    // Linux tells the two spellings apart, and the packer asks for the exact one rather than
    // taking a near match.
    r.push_back({"main program in other letter case", file("tarnwhistle.exe"), "Tarnwhistle.exe", "no file", false, false});
    r.push_back({"main program only below the root", file("bin/Tarnwhistle.exe"), "Tarnwhistle.exe", "no file", false, false});
    r.push_back({"main program is a folder", file("Tarnwhistle.exe/x"), "Tarnwhistle.exe", "no file", false, false});
    auto mainExe = [](const std::string& content) {
        return [content](const fs::path& src) { Put(src / "Tarnwhistle.exe", content); };
    };
    std::string noSignature = Exe();
    // Offset 0x40 is where the signature begins, so this spoils its first letter and leaves the MZ
    // header valid.
    noSignature[0x40] = 'N';
    std::string pastTheEnd = Exe();
    // The field is little-endian and starts at 0x3C. Its low byte stays 0x40 and the second
    // becomes 0x10, which gives 0x1040, the 4160 the message must name.
    pastTheEnd[0x3D] = 0x10;  // e_lfanew 0x1040, beyond the file's 68 bytes
    r.push_back({"main program empty", mainExe(""), "Tarnwhistle.exe", "is empty", false, false});
    r.push_back({"main program without MZ", mainExe("#!/bin/sh\nexec ./game\n"), "Tarnwhistle.exe", "'MZ'",
                 false, false});
    // The file has 22 bytes and so ends before the e_lfanew field at offset 60. The packer has to
    // notice that before it reads the field.
    r.push_back({"main program cut inside its MZ header", mainExe("MZ" + std::string(20, '\0')),
                 "Tarnwhistle.exe", "inside its MZ header", false, false});
    r.push_back({"main program without PE signature", mainExe(noSignature), "Tarnwhistle.exe",
                 "no 'PE' signature at offset 64", false, false});
    r.push_back({"PE offset past the end", mainExe(pastTheEnd), "Tarnwhistle.exe", "offset 4160", false, false});
    // The match ignores letter case and covers the endings .new, .old and .delete, bare or with
    // one digit from 2 to 9. The report must give the name as it is spelled on disk.
    for (const char* name : {"Uninstall.exe", "uninstall.exe", "UNINSTALL.EXE", "UnInStAlL.ExE",
                             "Uninstall.exe.new", "uninstall.EXE.NEW", "Uninstall.exe.new2",
                             "Uninstall.exe.new9", "Uninstall.exe.old", "Uninstall.exe.old5", "Uninstall.exe.DELETE",
                             "Uninstall.exe.delete2", "uninstall.exe.Delete9"}) {
        r.push_back({"uninstaller's name at the root", file(name), name, "at the root that is Uninstall.exe"});
    }
    // The fault is the folder's own name, so the report names the folder and not the file in it.
    r.push_back({"a folder of the uninstaller's name at the root", file("uninstall.EXE/readme.txt"),
                 "'uninstall.EXE' (a folder)", "at the root that is Uninstall.exe"});
    r.push_back({"a folder of the new uninstaller's name at the root", file("Uninstall.exe.new/a.txt"),
                 "'Uninstall.exe.new' (a folder)", "at the root that is Uninstall.exe"});
    // The ending counts in any letter case, at any depth, and even when it is the whole name.
    for (const char* name : {"readme.txt.twnew", "html/index.html.TWOLD", "data/x.TwNew", ".twold"}) {
        r.push_back({"a side name of the installer's", file(name), name, "ending in .twnew or .twold"});
    }
    for (const char* vcs : {".git/config", ".svn/entries", ".hg/store/data", ".bzr/branch", "CVS/Root",
                            "_darcs/format", "html/.git/HEAD"}) {
        // The report names the version-control folder, not the file. For ".hg/store/data" that is
        // the first part, ".hg", while "html/.git/HEAD" keeps its parent "html/.git". The rfind
        // with position 0 tests whether the string starts with "html/".
        std::string folder = fs::path(vcs).parent_path().string();
        if (folder.rfind("html/", 0) != 0) folder = *fs::path(vcs).begin();
        r.push_back({"version-control folder", file(vcs), "'" + folder + "' (1 file)", "version-control folder"});
    }
    r.push_back({"a linked work tree's .git file", file(".git"), "'.git' (1 file)", "version-control folder"});
    r.push_back({"invalid UTF-8", file("bad\xFF.txt"), "bad\xFF.txt", "not valid UTF-8"});
    // C0 AF would decode to '/' in a lax decoder and turn one name into two levels. The literal is
    // split because 'b' is a hex digit and would otherwise join the escape before it.
    r.push_back({"overlong UTF-8 for '/'", file("a\xC0\xAF" "b"), "a\xC0\xAF" "b", "not valid UTF-8"});
    // The three bytes decode to U+5854, which the archive's one byte per character cannot hold;
    // the report gives the code point.
    r.push_back({"character beyond ISO 8859-1", file("\xE5\xA1\x94.txt"), "\xE5\xA1\x94.txt", "U+5854"});
    r.push_back({"euro sign (not in ISO 8859-1)", file("\xE2\x82\xAC"), "\xE2\x82\xAC", "U+20AC"});
    // Linux allows '\\' within a name, but in the archive it separates folders, so the file would
    // come out in a folder "a".
    r.push_back({"backslash in a Linux name", file("a\\b.txt"), "a\\b.txt", "'\\'"});
    for (const char* bad : {"a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b"}) {
        r.push_back({"character Windows forbids", file(bad), bad, "not allowed"});
    }
    // The report must write the character as the visible text \x01 instead of sending it raw to
    // the terminal.
    r.push_back({"control character", file("a\x01" "b"), "a\\x01b", "control character"});
    r.push_back({"tab", file("a\tb"), "a\\x09b", "control character"});
    r.push_back({"trailing dot", file("readme."), "readme.", "ends in a dot"});
    r.push_back({"trailing space", file("readme "), "readme ", "ends in a dot or a space"});
    r.push_back({"folder with a trailing dot", file("html./x"), "html.", "ends in a dot"});
    // An extension does not free a device name, nor does a space before the dot. The last two end
    // in superscript digits, which ISO 8859-1 can hold, so the character rule lets them through
    // and the device rule must catch them.
    for (const char* bad : {"CON", "prn.txt", "Aux", "nul.tar.gz", "COM1", "com9.log", "LPT1", "lpt5", "COM0",
                            "AUX .txt", "CONOUT$", "conin$.x", "COM\xC2\xB9", "LPT\xC2\xB3.txt"}) {
        r.push_back({"reserved device name", file(bad), bad, "reserved device name"});
    }
    // The reserved part is the folder, so the path in the report ends there.
    r.push_back({"reserved device name as a folder", file("html/NUL/x.html"), "html/NUL", "reserved device name"});
    // Linux keeps both files, but on Windows they are one name and the second would overwrite the
    // first.
    r.push_back({"names equal ignoring ASCII case",
                 [](const fs::path& s) { Put(s / "Readme.txt", "1"); Put(s / "README.TXT", "2"); },
                 "Readme.txt", "letter case"});
    // The names differ only in U+00E9 against U+00C9 and 't' against 'T', so folding the ASCII
    // letters alone would let the pair pass.
    r.push_back({"names equal ignoring Latin-1 case",
                 [](const fs::path& s) { Put(s / "\xC3\xA9t\xC3\xA9", "1"); Put(s / "\xC3\x89T\xC3\x89", "2"); },
                 "\xC3\xA9t\xC3\xA9", "letter case"});
    // Windows cannot hold a file and a folder under one name, so folders take part in the
    // comparison too.
    r.push_back({"a file and a folder equal ignoring case",
                 [](const fs::path& s) { Put(s / "HTML", "1"); Put(s / "html/index.html", "2"); },
                 "HTML", "letter case"});
    r.push_back({"a file of 4 GiB",
                 [](const fs::path& s) {
                     Put(s / "huge.pak", "");
                     // Exactly 2 to the 32nd, the first size a 32-bit length cannot hold. The
                     // shift is done in 64 bits because an int would overflow.
                     fs::resize_file(s / "huge.pak", std::uint64_t(1) << 32);  // sparse, takes no room
                 },
                 "huge.pak", "shorter than 4 GiB"});
    // Each file of 600 MiB is within the limit; only the sum of 1200 MiB is over 1024 MiB, so the
    // total has to be checked as well as the single sizes.
    r.push_back({"an archive over 1 GiB",
                 [](const fs::path& s) {
                     for (const char* n : {"part1.pak", "part2.pak"}) {
                         Put(s / n, "");
                         fs::resize_file(s / n, std::uint64_t(600) << 20);
                     }
                 },
                 "archive would be", "at most 1 GiB"});
    r.push_back({"symbolic link to a file",
                 [](const fs::path& s) { Put(s / "real.txt", "x"); fs::create_symlink("real.txt", s / "link.txt"); },
                 "link.txt", "symbolic link"});
    r.push_back({"symbolic link to a folder",
                 [](const fs::path& s) { Put(s / "html/a.html", "x"); fs::create_directory_symlink("html", s / "web"); },
                 "web", "symbolic link"});
    // Opening a FIFO to read waits for a writer, so the packer must tell its type without opening
    // it, or the test would hang.
    r.push_back({"FIFO", [](const fs::path& s) { ASSERT_EQ(0, mkfifo((s / "pipe").c_str(), 0644)); }, "pipe", "FIFO"});
    r.push_back({"socket",
                 [](const fs::path& s) {
                     int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                     // Zeroed so that the path copied below ends in a zero byte; the strict
                     // ASSERT_LT keeps room for it.
                     sockaddr_un addr{};
                     addr.sun_family = AF_UNIX;
                     const std::string p = (s / "sock").string();
                     ASSERT_LT(p.size(), sizeof addr.sun_path);
                     std::copy(p.begin(), p.end(), addr.sun_path);
                     // It is bind that creates the socket's file, and the file stays after the
                     // descriptor is closed.
                     ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
                     close(fd);
                 },
                 "sock", "socket"});
    r.push_back({"character device",
                 [](const fs::path& s) { ASSERT_EQ(0, mknod((s / "dev").c_str(), S_IFCHR | 0644, makedev(1, 3))); },
                 "dev", "device", true});
    return r;
}

TEST(Packer, RefusesWhatTheFormatOrWindowsCannotCarry)
{
    for (const Refusal& c : Refusals()) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && geteuid() != 0) {
            // Leaves out this one case and goes on with the rest.
            continue;
        }
        TempDir dir;
        const fs::path src = dir.path() / "game";
        fs::create_directories(src);
        if (c.keepMainExe) Put(src / "Tarnwhistle.exe", Exe());
        // Runs after the valid main program is in place, so that a case can add to the folder or
        // build on it.
        c.make(src);
        // An archive from an earlier run must survive a refusal unchanged.
        const fs::path out = dir.path() / "out";
        Put(out / "payload.bin", "earlier archive");
        RunResult r = Pack(src, out / "payload.bin");
        EXPECT_EQ(1, r.code);
        // Both the culprit and the reason are looked for, so a refusal for some other fault does
        // not pass.
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("no archive written")) << r.err;
        // Every refusal says what to do, and gives sizes as a person reads them.
        EXPECT_NE(std::string::npos, r.err.find("\ntarnpack:   to fix: ")) << r.err;
        EXPECT_FALSE(std::regex_search(r.err, std::regex("[0-9]{5,} bytes"))) << r.err;
        EXPECT_EQ("earlier archive", Read(out / "payload.bin"));
        EXPECT_EQ(std::vector<std::string>({"payload.bin"}), Listing(out));
    }
}

TEST(Packer, RefusesAnUnreadableFileOrFolder)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", Exe());
    Put(src / "secret.dat", "x");
    Put(src / "locked/inside.txt", "x");
    fs::permissions(src / "secret.dat", fs::perms::none);
    fs::permissions(src / "locked", fs::perms::none);
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    // The child may run as another user, who must still be able to reach the game folder and write
    // to out. Then the two locked entries are what stops the packer.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(out, fs::perms::all);
    fs::permissions(src, fs::perms::all);

    // Permissions do not stop root, so the packer then runs in a child
    // process that has given up root for an ordinary user.
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        // The group goes first, since a process that has given up root may no longer change it.
        // The exit codes 99 and 98 tell a failed setup from the packer's own result, which travels
        // in the report.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        RunResult r = Pack(src, out / "payload.bin");
        std::string report = std::to_string(r.code) + "\n" + r.err;
        if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(98);
        // _exit runs no destructors or exit handlers, so the child leaves the parent's folder and
        // the test runner's state alone.
        _exit(0);
    }
    // While the parent held its own write end open, read would not come to the end of the pipe and
    // the loop below would not finish.
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    // The pipe is emptied before waitpid: a report larger than the pipe's buffer would block the
    // child in write while the parent waited for it to exit.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    // The report starts with the exit code on a line of its own, so this checks for code 1.
    EXPECT_EQ(0u, report.rfind("1\n", 0)) << report;
    EXPECT_NE(std::string::npos, report.find("1 file that cannot be read: 'secret.dat'")) << report;
    EXPECT_NE(std::string::npos, report.find("1 folder that cannot be listed: 'locked'")) << report;
    EXPECT_TRUE(Listing(out).empty());
}

TEST(Packer, RefusesAnArchiveInsideTheFolderItPacks)
{
    TempDir dir;
    Put(dir.path() / "Tarnwhistle.exe", Exe());
    // Here the archive would lie in a new folder "sub" under the packed one, where the next run
    // would find it as one more game file.
    RunResult r = Pack(dir.path(), dir.path() / "sub/payload.bin");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("inside the folder")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("to fix: name the folder of the game's files alone")) << r.err;
}

// One line per kind of problem, however many files have it, and a way out.
TEST(Packer, ReportsEachKindOnceWithCountFirstNamesAndRemedy)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", Exe());
    Put(src / "real.txt", "x");
    for (int i = 0; i < 1215; ++i) {
        char name[32];
        // Four digits with leading zeros make the order by bytes the order by number, so the five
        // names shown are l0000 to l0004, and 1215 - 5 = 1210 remain.
        std::snprintf(name, sizeof name, "links/l%04d.txt", i);
        fs::create_directories(src / "links");
        // The target is read from the link's own folder, so "../real.txt" reaches the file at the
        // root and none of the links is broken.
        fs::create_symlink("../real.txt", src / name);
    }
    Put(src / "\xE5\xA1\x94.txt", "x");
    Put(src / "maps/\xE5\x9C\xB0\xE5\x9B\xBE.dat", "x");
    RunResult r = Pack(src, dir.path() / "payload.bin");
    EXPECT_EQ(1, r.code);
    std::vector<std::string> lines;
    std::istringstream in(r.err);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(5u, lines.size()) << r.err;  // two kinds, a remedy each, the summary
    // The full list lies beside the archive and takes its name from it.
    const fs::path fullList = dir.path() / "payload.bin.problems.txt";
    EXPECT_NE(std::string::npos,
              r.err.find("refused: 1215 symbolic links (a link's target may lie outside the folder, so links "
                         "are not packed): 'links/l0000.txt', 'links/l0001.txt', 'links/l0002.txt', "
                         "'links/l0003.txt', 'links/l0004.txt' and 1210 more, all of them in '" +
                         fullList.string() + "'\n"))
        << r.err;
    // Every name of a kind cut short is in the list, one a line; the kind
    // shown whole is not repeated there.
    const std::string list = Read(fullList);
    // The line breaks and quotes around the name make sure that it stands alone on its line and is
    // not part of a longer one.
    for (int i = 0; i < 1215; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "\n  'links/l%04d.txt'\n", i);
        ASSERT_NE(std::string::npos, list.find(line)) << line;
    }
    EXPECT_EQ(std::string::npos, list.find("U+5730")) << list;
    // A run that cuts nothing short leaves no list, not last run's.
    fs::remove_all(src / "links");
    // The two names outside ISO 8859-1 are still there, so the run is refused again, but both fit
    // in the report. The checks after this one still read the first run's report, in r.
    EXPECT_EQ(1, Pack(src, dir.path() / "payload.bin").code);
    EXPECT_FALSE(fs::exists(fullList));
    EXPECT_NE(std::string::npos, r.err.find("to fix: pack a copy that holds the files themselves: cp -rL '" +
                                            src.string() + "' <copy>"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("refused: 2 names with a character outside ISO 8859-1")) << r.err;
    // The name has two such characters; the report gives the first.
    EXPECT_NE(std::string::npos, r.err.find("'maps/\xE5\x9C\xB0\xE5\x9B\xBE.dat' (U+5730)")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("to fix: rename them")) << r.err;
    // All problems are added up over the kinds: 1215 links and 2 names.
    EXPECT_NE(std::string::npos, r.err.find("1217 problems in")) << r.err;
}

// The report's sentences for one and for several, and the ways out it
// offers: each fragment must appear in the report as it stands.
TEST(Packer, WordsEachRefusalForItsCountWithAFixThatWorks)
{
    struct Case {
        const char* label;
        std::function<void(const fs::path& src)> make;
        // "{src}" stands for the game folder, whose path is known only once the temporary
        // directory exists.
        std::vector<std::string> fragments;
        // Wordings that must not show, such as a singular verb after a plural or a size as a raw
        // count of bytes.
        std::vector<std::string> absent;
    };
    // Takes and captures the names by value, so that each case owns its list until it runs.
    auto files = [](std::vector<std::string> names) {
        return [names](const fs::path& src) {
            for (const std::string& n : names) Put(src / n, "x");
        };
    };
    const std::vector<Case> cases{
        {"one reserved name", files({"nul.txt"}),
         {"refused: 1 name that is a reserved device name on Windows (CON, "}, {}},
        {"several reserved names", files({"CON", "aux.dat", "lpt1", "com2.txt"}),
         {"refused: 4 names that are reserved device names on Windows (CON, "}, {"names that is"}},
        {"several trailing dots and spaces", files({"a.", "b ", "c."}),
         {"refused: 3 names that end in a dot or a space, which Windows drops: 'a.', 'b ', 'c.'\n"},
         {"whose name"}},
        {"one trailing dot", files({"a."}), {"refused: 1 name that ends in a dot or a space"}, {}},
        {"the main program not a program", [](const fs::path& s) { Put(s / "Tarnwhistle.exe", "#!/bin/sh\n"); },
         {"refused: 'Tarnwhistle.exe' is not a Windows program (it does not begin with the 'MZ'",
          "to fix: put the game's own Tarnwhistle.exe (a Windows .exe) at the folder's root"},
         {"1 main program"}},
        {"broken links named apart, with their targets",
         [](const fs::path& s) {
             Put(s / "real.ttf", "x");
             fs::create_symlink("real.ttf", s / "good.ttf");
             fs::create_symlink("/nonexistent/b.ttf", s / "fonts/b.ttf");
             // Made after b.ttf but reported before it: the names in a report are sorted. From
             // fonts, "../gone.ttf" points to the root, where no such file is.
             fs::create_symlink("../gone.ttf", s / "fonts/a.ttf");
         },
         {"refused: 1 symbolic link (a link's target may lie outside the folder, so links are not packed): "
          "'good.ttf'\n",
          "refused: 2 symbolic links whose targets do not exist: 'fonts/a.ttf' (to '../gone.ttf'), "
          "'fonts/b.ttf' (to '/nonexistent/b.ttf')\n",
          "to fix: delete them with find '{src}' -xtype l -delete, or copy the files they should point to "
          "into their places"},
         {}},
        {"version-control folder: a fix with the base system's tar",
         files({".git/HEAD"}),
         {"to fix: pack a copy without them (mkdir <copy> && tar -C '{src}' --exclude-vcs -cf - . | tar -C <copy> -xf -",
          "git -C '{src}' archive HEAD", "--allow-vcs"},
         {"rsync"}},
        {"a file of 4 GiB, its size in GiB",
         [](const fs::path& s) {
             Put(s / "huge.pak", "");
             fs::resize_file(s / "huge.pak", std::uint64_t(1) << 32);
         },
         {"'huge.pak' (4.00 GiB)", "to fix: split them"}, {"4294967296"}},
        {"an archive over 1 GiB, in GiB and MiB, with its largest files",
         [](const fs::path& s) {
             for (const char* n : {"part1.pak", "part2.pak", "small.txt"}) Put(s / n, "");
             // 700 + 500 = 1200 MiB, which is 1.17 GiB and 176 MiB over the 1024 allowed. The
             // empty file and the small main program vanish in the rounding.
             fs::resize_file(s / "part1.pak", std::uint64_t(700) << 20);
             fs::resize_file(s / "part2.pak", std::uint64_t(500) << 20);
         },
         {"the archive would be 1.17 GiB, 176.0 MiB too much: at most 1 GiB fits in a 32-bit installer; its "
          "largest files: 'part1.pak' (700.0 MiB), 'part2.pak' (500.0 MiB), ",
          "\ntarnpack:   to fix: leave out of the folder"},
         {"1073741824"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const fs::path src = dir.path() / "game";
        // The broken links are created directly in fonts, and create_symlink makes no parent
        // folders.
        fs::create_directories(src / "fonts");
        // Put before the case runs, so that the case with a shell script can overwrite it.
        Put(src / "Tarnwhistle.exe", Exe());
        c.make(src);
        RunResult r = Pack(src, dir.path() / "payload.bin");
        EXPECT_EQ(1, r.code);
        for (std::string fragment : c.fragments) {
            // Works on a copy of the fragment and goes on until no placeholder is left.
            for (std::size_t at; (at = fragment.find("{src}")) != std::string::npos;) fragment.replace(at, 5, src.string());
            EXPECT_NE(std::string::npos, r.err.find(fragment)) << fragment << "\n" << r.err;
        }
        for (const std::string& fragment : c.absent) {
            EXPECT_EQ(std::string::npos, r.err.find(fragment)) << fragment << "\n" << r.err;
        }
    }
}

// A main program that is nearly right is named, with what to do about it.
TEST(Packer, PointsAtTheNearMatchOfAMissingMainProgram)
{
    struct Case {
        const char* put;
        std::string remedy;
    };
    const std::vector<Case> cases{
        {"tarnwhistle.exe", "found 'tarnwhistle.exe': rename it to Tarnwhistle.exe"},
        {"MyGame/Tarnwhistle.exe", "found 'MyGame/Tarnwhistle.exe': pack the folder that holds it, '{src}/MyGame'"},
        {"My Game/bin/TARNWHISTLE.EXE",
         "found 'My Game/bin/TARNWHISTLE.EXE': pack the folder that holds it, '{src}/My Game/bin', and rename "
         "the file to Tarnwhistle.exe"},
        {"readme.txt", "put the game's main program at the folder's root under exactly that name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.put);
        TempDir dir;
        const fs::path src = dir.path() / "game";
        Put(src / c.put, Exe());
        // Three folders down, it is farther from the root than each near match in the table, the
        // deepest of which is two down. A nearer file wins even when its letter case is wrong and
        // this one's is right.
        Put(src / "a/deeper/still/Tarnwhistle.exe", Exe());  // farther away: not the one named
        RunResult r = Pack(src, dir.path() / "payload.bin");
        EXPECT_EQ(1, r.code);
        std::string remedy = c.remedy;
        const std::size_t at = remedy.find("{src}");
        if (at != std::string::npos) remedy.replace(at, 5, src.string());
        // Beside readme.txt there is no nearer program, so the deep one is the match the report
        // must name.
        if (std::string(c.put) == "readme.txt") remedy = "found 'a/deeper/still/Tarnwhistle.exe'";
        EXPECT_NE(std::string::npos, r.err.find("no file 'Tarnwhistle.exe' at its root")) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("to fix: " + remedy)) << r.err;
    }
}

TEST(Packer, PacksVersionControlFoldersOnlyWhenAskedAndSaysSo)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", Exe());
    Put(src / ".git/config", "[remote \"origin\"]");
    Put(src / ".git/objects/ab/cdef", "x");
    Put(src / ".git/HEAD", "ref: refs/heads/main");
    const fs::path archive = dir.path() / "payload.bin";
    RunResult refused = Pack(src, archive);
    EXPECT_EQ(1, refused.code);
    EXPECT_NE(std::string::npos, refused.err.find("1 version-control folder (")) << refused.err;
    // The files are counted through the whole tree under .git, objects/ab included.
    EXPECT_NE(std::string::npos, refused.err.find("'.git' (3 files)")) << refused.err;
    EXPECT_NE(std::string::npos, refused.err.find("--allow-vcs")) << refused.err;
    EXPECT_FALSE(fs::exists(archive));

    // Calls Run directly, as Pack has no way to pass this option.
    const char* argv[] = {"tarnpack", "--allow-vcs", src.c_str(), archive.c_str()};
    std::ostringstream out, err;
    EXPECT_EQ(0, tarnpack::Run(4, argv, out, err)) << err.str();
    EXPECT_NE(std::string::npos, err.str().find("warning: 1 version-control folder packed")) << err.str();
    // The three files under .git and the main program.
    EXPECT_EQ(4u, Walk(archive).size());
}

// Under C:\Users\<20 characters>\AppData\Local\Programs\Tarnwhistle\ (65
// characters) a name of 188 characters makes a path of 259 with the 6 of the
// side name a reinstall writes it under first, the most Windows takes
// without long-path support; one more is warned about, not refused.
TEST(Packer, WarnsAboutNamesTooLongForTheDefaultFolderOfALongAccountName)
{
    for (std::size_t length : {188u, 189u}) {
        SCOPED_TRACE(length);
        TempDir dir;
        const fs::path src = dir.path() / "game";
        Put(src / "Tarnwhistle.exe", Exe());
        // 100 + 1 + (length - 101) gives the length, the separator included. Two levels keep each
        // part within Linux's 255 bytes.
        const std::string name = std::string(100, 'd') + "/" + std::string(length - 101, 'f');
        Put(src / name, "x");
        RunResult r = Pack(src, dir.path() / "payload.bin");
        EXPECT_EQ(0, r.code) << r.err;
        EXPECT_EQ(2u, Walk(dir.path() / "payload.bin").size());
        const bool warned = r.err.find("warning: 1 name long enough") != std::string::npos;
        EXPECT_EQ(length == 189, warned) << r.err;
        // 65 + 189 + 6 = 260, one more than the path may have.
        if (warned) EXPECT_NE(std::string::npos, r.err.find("(260 characters)")) << r.err;
    }
}

// Interrupted mid-write (Ctrl-C in a build, a cancelled CI job), the packer
// takes its temporary file with it and leaves an earlier archive alone.
TEST(Packer, InterruptedPackerRemovesItsTemporaryFile)
{
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        const fs::path src = dir.path() / "game";
        Put(src / "Tarnwhistle.exe", Exe());
        Put(src / "big.pak", "");
        // At 1000 MiB it stays under the limit of 1 GiB, so it is not refused, and copying it
        // takes long enough for the signal to arrive in the middle.
        fs::resize_file(src / "big.pak", std::uint64_t(1000) << 20);  // sparse; the copy is not
        const fs::path out = dir.path() / "out";
        Put(out / "payload.bin", "earlier archive");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RunResult r = Pack(src, out / "payload.bin");
            _exit(r.code == 0 ? 0 : 1);
        }
        // The temporary file carries the process number of the packer, which here is the child's,
        // so the parent can watch for it.
        const fs::path temp = out / ("payload.bin.tmp" + std::to_string(child));
        std::error_code error;
        bool seen = false;
        for (int i = 0; i < 15000 && !seen; ++i) {  // up to 15 s
            // On failure file_size returns the largest value, which is also above 0, so the error
            // has to be checked too. A size above 0 shows that writing has begun.
            seen = fs::file_size(temp, error) > 0 && !error;
            if (!seen) usleep(1000);
        }
        // Sent and waited for even when the file was not seen, so that a failing test leaves no
        // child running.
        kill(child, signalNumber);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(seen) << "the packer's temporary file never appeared";
        // The packer must die by the signal itself and not exit with a code after cleaning up, so
        // that the program which started it can see the interruption.
        ASSERT_TRUE(WIFSIGNALED(status)) << "finished before the signal; status " << status;
        EXPECT_EQ(signalNumber, WTERMSIG(status));
        EXPECT_EQ(std::vector<std::string>({"payload.bin"}), Listing(out));
        EXPECT_EQ("earlier archive", Read(out / "payload.bin"));
    }
}

// A packer killed outright (SIGKILL, a power cut) cannot clean up; the next
// run removes its temporary file, and only those of packers that are gone.
TEST(Packer, NextRunRemovesStaleTemporariesOfItsOwn)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", Exe());
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    // Until it is waited for, an ended child still holds its process number; only after this does
    // the number belong to no process.
    waitpid(gone, nullptr, 0);
    const fs::path out = dir.path() / "out";
    const std::string stale = "payload.bin.tmp" + std::to_string(gone);
    // The parent of the test process is alive, so its number stands for a packer still at work.
    const std::string running = "payload.bin.tmp" + std::to_string(getppid());
    const std::string other = "other.bin.tmp" + std::to_string(gone);
    // One name of four may go. The others belong to a living process, to another archive, or have
    // no process number after ".tmp".
    for (const std::string& name : {stale, running, other, std::string("payload.bin.tmpx")}) {
        Put(out / name, "left behind");
    }
    RunResult r = Pack(src, out / "payload.bin");
    ASSERT_EQ(0, r.code) << r.err;
    std::vector<std::string> expected{other, "payload.bin", running, "payload.bin.tmpx"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, Listing(out));
}

// The installer keeps fixed storage for kArchiveMaxEntries entries; one file
// more is refused before anything is written. A million files take a while
// to make, so this case is in the slow label.
TEST(PackerSlow, RefusesMoreFilesThanTheInstallerTakes)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", Exe());
    const unsigned perFolder = 1024;
    for (unsigned made = 1; made < kArchiveMaxEntries;) {  // Tarnwhistle.exe is one
        // Each pass starts with made at 1 + 1024k, so the division gives k and each folder gets a
        // number of its own.
        const fs::path folder = src / std::to_string(made / perFolder);
        fs::create_directories(folder);
        for (unsigned i = 0; i < perFolder && made < kArchiveMaxEntries; ++i, ++made) {
            const int fd = open((folder / std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    const std::string extra = "extra.txt";
    const fs::path archive = dir.path() / "payload.bin";
    RunResult fits = Pack(src, archive);  // exactly kArchiveMaxEntries files
    // The report is cut to 2000 characters, since with this many files it could be very long.
    ASSERT_EQ(0, fits.code) << fits.err.substr(0, 2000);
    Put(src / extra, "one too many");
    // Goes to another path, so that the absence of an archive can be checked while the one that
    // fits stays.
    RunResult r = Pack(src, dir.path() / "more.bin");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("it holds " + std::to_string(kArchiveMaxEntries + 1) +
                                            " files; the installer takes at most " +
                                            std::to_string(kArchiveMaxEntries)))
        << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "more.bin"));
}

TEST(Packer, UsageErrors)
{
    std::ostringstream out, err;
    const char* none[] = {"tarnpack"};
    EXPECT_EQ(2, tarnpack::Run(1, none, out, err));
    const char* unknown[] = {"tarnpack", "--fast", "a", "b"};
    // An unknown option is a wrong command line, code 2, and is not taken for a folder name.
    EXPECT_EQ(2, tarnpack::Run(4, unknown, out, err));
    const char* help[] = {"tarnpack", "--help"};
    EXPECT_EQ(0, tarnpack::Run(2, help, out, err));
    EXPECT_NE(std::string::npos, out.str().find("1 GiB"));
    TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    const std::string archive = (dir.path() / "a.bin").string();
    const char* notFolder[] = {"tarnpack", missing.c_str(), archive.c_str()};
    // The command line is well formed here and the folder is what fails, so the code is 1 and not
    // 2.
    EXPECT_EQ(1, tarnpack::Run(3, notFolder, out, err));
    EXPECT_FALSE(fs::exists(archive));
    const std::string file = (dir.path() / "game.zip").string();
    Put(file, "zip");
    const char* aFile[] = {"tarnpack", file.c_str(), archive.c_str()};
    // err has gathered the text of the runs before, so this run gets a stream of its own for its
    // message to be checked.
    std::ostringstream fileErr;
    EXPECT_EQ(1, tarnpack::Run(3, aFile, out, fileErr));
    EXPECT_NE(std::string::npos, fileErr.str().find("is a file, not a folder")) << fileErr.str();
    const char* empty[] = {"tarnpack", "", archive.c_str()};
    // An empty argument counts as wrong usage, unlike a path that does not exist.
    EXPECT_EQ(2, tarnpack::Run(3, empty, out, err));
    EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
