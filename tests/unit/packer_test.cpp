// The packer, driven in-process on temporary folders; its archives are read
// back with the installer's own walk.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/payload_archive.h"
#include "pack/packer.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tarnpack-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code error;
        // Anything a case made unreadable is made removable again first.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::recursive_directory_iterator();
             it.increment(error)) {
            if (it->symlink_status().type() == fs::file_type::directory) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void Put(const fs::path& path, const std::string& content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    int code = tarnpack::Run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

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
    auto collect = [](void* context, const ArchiveEntry& e) {
        static_cast<std::vector<Entry>*>(context)->push_back(
            {e.name, std::string(reinterpret_cast<const char*>(e.data), e.dataLength)});
        return true;
    };
    ArchiveWalkResult r = WalkArchive(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<unsigned>(bytes.size()), collect, &entries);
    if (result) *result = r;
    return entries;
}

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
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Packer, RoundTripThroughTheInstallersWalk)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    const std::string exe = "MZ" + AllBytes() + std::string(3000, '\0');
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
    EXPECT_EQ(std::vector<std::string>({"game", "payload.bin"}), Listing(dir.path()));
}

TEST(Packer, SameFilesGiveTheSameBytesWhateverTheCreationOrder)
{
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> files{
        {"Tarnwhistle.exe", "exe"}, {"b.txt", "b"}, {"a/z.txt", "z"}, {"a/y/x.txt", "x"}, {"A.txt", "A"}, {"c", ""}};
    for (const auto& [name, content] : files) Put(dir.path() / "one" / name, content);
    for (auto it = files.rbegin(); it != files.rend(); ++it) Put(dir.path() / "two" / it->first, it->second);
    // Different time stamps and permissions are not part of the archive.
    fs::last_write_time(dir.path() / "two" / "b.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::permissions(dir.path() / "two" / "c", fs::perms::owner_read);

    ASSERT_EQ(0, Pack(dir.path() / "one", dir.path() / "one.bin").code);
    ASSERT_EQ(0, Pack(dir.path() / "two", dir.path() / "two.bin").code);
    ASSERT_EQ(0, Pack(dir.path() / "one", dir.path() / "again.bin").code);
    EXPECT_EQ(Read(dir.path() / "one.bin"), Read(dir.path() / "two.bin"));
    EXPECT_EQ(Read(dir.path() / "one.bin"), Read(dir.path() / "again.bin"));
    // Main program first, then byte order of the names.
    std::vector<Entry> entries = Walk(dir.path() / "one.bin");
    std::vector<std::wstring> names;
    for (const Entry& e : entries) names.push_back(e.name);
    EXPECT_EQ(std::vector<std::wstring>({L"Tarnwhistle.exe", L"A.txt", L"a\\y\\x.txt", L"a\\z.txt", L"b.txt", L"c"}),
              names);
}

TEST(Packer, UpdateRewritesOnlyWhenTheBytesChange)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    const fs::path archive = dir.path() / "payload.bin";
    Put(src / "Tarnwhistle.exe", "v1");
    ASSERT_EQ(0, Pack(src, archive, true).code);
    struct stat before {};
    ASSERT_EQ(0, stat(archive.c_str(), &before));

    RunResult same = Pack(src, archive, true);
    ASSERT_EQ(0, same.code) << same.err;
    EXPECT_NE(std::string::npos, same.out.find("up to date"));
    struct stat after {};
    ASSERT_EQ(0, stat(archive.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced

    Put(src / "Tarnwhistle.exe", "v2");
    ASSERT_EQ(0, Pack(src, archive, true).code);
    ASSERT_EQ(1u, Walk(archive).size());
    EXPECT_EQ("v2", Walk(archive)[0].data);
    EXPECT_EQ(std::vector<std::string>({"game", "payload.bin"}), Listing(dir.path()));
}

TEST(Packer, EmptyFolderIsReportedNotDroppedSilently)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", "exe");
    fs::create_directories(src / "html/empty");
    RunResult r = Pack(src, dir.path() / "payload.bin");
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.err.find("warning: empty folder 'html/empty'")) << r.err;
    EXPECT_EQ(1u, Walk(dir.path() / "payload.bin").size());
}

// Names Windows takes as they are: none of them may be refused.
TEST(Packer, AcceptsNamesWindowsCanCreate)
{
    const std::vector<std::string> names{
        "CONSOLE.txt", "com10", "LPT", "NULL", "con-fig.ini", "a.b.c", " leading space", "a b",
        "\xC3\xA9t\xC3\xA9", "\xC2\x80\xC2\x9F", "\xC3\xBF", "#[]{}()';,=+~!@$%^&`", "prn_",
        std::string(255, 'n')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        Put(dir.path() / "game/Tarnwhistle.exe", "exe");
        Put(dir.path() / "game" / name, "x");
        RunResult r = Pack(dir.path() / "game", dir.path() / "payload.bin");
        EXPECT_EQ(0, r.code) << r.err;
        EXPECT_EQ(2u, Walk(dir.path() / "payload.bin").size());
    }
}

TEST(Packer, NameOf511BytesFitsAnd512DoesNot)
{
    for (std::size_t total : {511u, 512u}) {
        SCOPED_TRACE(total);
        TempDir dir;
        const fs::path src = dir.path() / "game";
        Put(src / "Tarnwhistle.exe", "exe");
        // Linux takes at most 255 bytes per level.
        const std::string a(200, 'a'), b(200, 'b'), c(total - 402, 'c');
        Put(src / a / b / c, "deep");
        RunResult r = Pack(src, dir.path() / "payload.bin");
        if (total == 511) {
            EXPECT_EQ(0, r.code) << r.err;
        } else {
            EXPECT_EQ(1, r.code);
            EXPECT_NE(std::string::npos, r.err.find("at most 511")) << r.err;
            EXPECT_FALSE(fs::exists(dir.path() / "payload.bin"));
        }
    }
}

struct Refusal {
    const char* label;
    std::function<void(const fs::path& src)> make;  // adds the fault to a valid folder
    std::string named;                               // the name the message must give
    std::string reason;                              // and a piece of its reason
    bool needsRoot = false;
    bool keepMainExe = true;
};

std::vector<Refusal> Refusals()
{
    auto file = [](const std::string& name) { return [name](const fs::path& src) { Put(src / name, "x"); }; };
    std::vector<Refusal> r;
    r.push_back({"no main program", file("readme.txt"), "Tarnwhistle.exe", "no file", false, false});
    r.push_back({"main program in other letter case", file("tarnwhistle.exe"), "Tarnwhistle.exe", "no file", false, false});
    r.push_back({"main program only below the root", file("bin/Tarnwhistle.exe"), "Tarnwhistle.exe", "no file", false, false});
    r.push_back({"main program is a folder", file("Tarnwhistle.exe/x"), "Tarnwhistle.exe", "no file", false, false});
    r.push_back({"invalid UTF-8", file("bad\xFF.txt"), "bad\xFF.txt", "not valid UTF-8"});
    r.push_back({"overlong UTF-8 for '/'", file("a\xC0\xAF" "b"), "a\xC0\xAF" "b", "not valid UTF-8"});
    r.push_back({"character beyond ISO 8859-1", file("\xE5\xA1\x94.txt"), "\xE5\xA1\x94.txt", "U+5854"});
    r.push_back({"euro sign (not in ISO 8859-1)", file("\xE2\x82\xAC"), "\xE2\x82\xAC", "U+20AC"});
    r.push_back({"backslash in a Linux name", file("a\\b.txt"), "a\\b.txt", "'\\'"});
    for (const char* bad : {"a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b"}) {
        r.push_back({"character Windows forbids", file(bad), bad, "not allowed"});
    }
    r.push_back({"control character", file("a\x01" "b"), "a\\x01b", "control character"});
    r.push_back({"tab", file("a\tb"), "a\\x09b", "control character"});
    r.push_back({"trailing dot", file("readme."), "readme.", "ends in a dot"});
    r.push_back({"trailing space", file("readme "), "readme ", "ends in a dot or a space"});
    r.push_back({"folder with a trailing dot", file("html./x"), "html.", "ends in a dot"});
    for (const char* bad : {"CON", "prn.txt", "Aux", "nul.tar.gz", "COM1", "com9.log", "LPT1", "lpt5", "COM0",
                            "AUX .txt", "CONOUT$", "conin$.x", "COM\xC2\xB9", "LPT\xC2\xB3.txt"}) {
        r.push_back({"reserved device name", file(bad), bad, "reserved device name"});
    }
    r.push_back({"reserved device name as a folder", file("html/NUL/x.html"), "html/NUL", "reserved device name"});
    r.push_back({"names equal ignoring ASCII case",
                 [](const fs::path& s) { Put(s / "Readme.txt", "1"); Put(s / "README.TXT", "2"); },
                 "Readme.txt", "letter case"});
    r.push_back({"names equal ignoring Latin-1 case",
                 [](const fs::path& s) { Put(s / "\xC3\xA9t\xC3\xA9", "1"); Put(s / "\xC3\x89T\xC3\x89", "2"); },
                 "\xC3\xA9t\xC3\xA9", "letter case"});
    r.push_back({"a file and a folder equal ignoring case",
                 [](const fs::path& s) { Put(s / "HTML", "1"); Put(s / "html/index.html", "2"); },
                 "HTML", "letter case"});
    r.push_back({"a file of 4 GiB",
                 [](const fs::path& s) {
                     Put(s / "huge.pak", "");
                     fs::resize_file(s / "huge.pak", std::uint64_t(1) << 32);  // sparse, takes no room
                 },
                 "huge.pak", "shorter than 4 GiB"});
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
    r.push_back({"FIFO", [](const fs::path& s) { ASSERT_EQ(0, mkfifo((s / "pipe").c_str(), 0644)); }, "pipe", "FIFO"});
    r.push_back({"socket",
                 [](const fs::path& s) {
                     int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un addr{};
                     addr.sun_family = AF_UNIX;
                     const std::string p = (s / "sock").string();
                     ASSERT_LT(p.size(), sizeof addr.sun_path);
                     std::copy(p.begin(), p.end(), addr.sun_path);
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
            continue;
        }
        TempDir dir;
        const fs::path src = dir.path() / "game";
        fs::create_directories(src);
        if (c.keepMainExe) Put(src / "Tarnwhistle.exe", "exe");
        c.make(src);
        // An archive from an earlier run must survive a refusal unchanged.
        const fs::path out = dir.path() / "out";
        Put(out / "payload.bin", "earlier archive");
        RunResult r = Pack(src, out / "payload.bin");
        EXPECT_EQ(1, r.code);
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("no archive written")) << r.err;
        EXPECT_EQ("earlier archive", Read(out / "payload.bin"));
        EXPECT_EQ(std::vector<std::string>({"payload.bin"}), Listing(out));
    }
}

TEST(Packer, RefusesAnUnreadableFileOrFolder)
{
    TempDir dir;
    const fs::path src = dir.path() / "game";
    Put(src / "Tarnwhistle.exe", "exe");
    Put(src / "secret.dat", "x");
    Put(src / "locked/inside.txt", "x");
    fs::permissions(src / "secret.dat", fs::perms::none);
    fs::permissions(src / "locked", fs::perms::none);
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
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
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        RunResult r = Pack(src, out / "payload.bin");
        std::string report = std::to_string(r.code) + "\n" + r.err;
        if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(98);
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(0u, report.rfind("1\n", 0)) << report;
    EXPECT_NE(std::string::npos, report.find("'secret.dat': cannot be read")) << report;
    EXPECT_NE(std::string::npos, report.find("'locked': folder cannot be listed")) << report;
    EXPECT_TRUE(Listing(out).empty());
}

TEST(Packer, RefusesAnArchiveInsideTheFolderItPacks)
{
    TempDir dir;
    Put(dir.path() / "Tarnwhistle.exe", "exe");
    RunResult r = Pack(dir.path(), dir.path() / "sub/payload.bin");
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("inside the folder")) << r.err;
}

TEST(Packer, UsageErrors)
{
    std::ostringstream out, err;
    const char* none[] = {"tarnpack"};
    EXPECT_EQ(2, tarnpack::Run(1, none, out, err));
    const char* unknown[] = {"tarnpack", "--fast", "a", "b"};
    EXPECT_EQ(2, tarnpack::Run(4, unknown, out, err));
    const char* help[] = {"tarnpack", "--help"};
    EXPECT_EQ(0, tarnpack::Run(2, help, out, err));
    EXPECT_NE(std::string::npos, out.str().find("1 GiB"));
    TempDir dir;
    const std::string missing = (dir.path() / "missing").string();
    const std::string archive = (dir.path() / "a.bin").string();
    const char* notFolder[] = {"tarnpack", missing.c_str(), archive.c_str()};
    EXPECT_EQ(1, tarnpack::Run(3, notFolder, out, err));
    EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
