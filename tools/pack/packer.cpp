#include "packer.h"

#include "program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

const char kUsage[] =
    "usage: tarnpack [--update] <folder> <archive>\n"
    "       tarnpack --program <linked.exe> <folder> <installer.exe>\n"
    "       tarnpack --listing <folder> <stamp>\n"
    "\n"
    "Packs every file under <folder> into <archive>, the installer's payload.\n"
    "Entries are ordered Tarnwhistle.exe first, then by the byte order of their\n"
    "'/'-joined names; time stamps and permissions are not stored, so the same\n"
    "files always give the same bytes.\n"
    "\n"
    "  --update   leave <archive> untouched when its bytes would not change\n"
    "  --program  write <installer.exe> instead: <linked.exe> with the archive\n"
    "             as its resource RT_RCDATA 10, streamed from the files\n"
    "  --listing  write <stamp>, a listing of names, sizes and times under\n"
    "             <folder>, unless it is unchanged; nothing is checked or packed\n"
    "\n"
    "Refused (exit status 1, nothing written), with every problem named:\n"
    "  - no regular file Tarnwhistle.exe at the folder's root;\n"
    "  - names that are not UTF-8 for characters of ISO 8859-1 (U+0001-U+00FF),\n"
    "    that hold a control character, \\ < > : \" | ? *, end in a dot or a space,\n"
    "    are a reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,\n"
    "    COM0-9, LPT0-9, also with an extension), or equal another name when\n"
    "    letter case is ignored; relative names longer than 511 bytes;\n"
    "  - symbolic links, devices, FIFOs and sockets; files that cannot be read;\n"
    "  - a file of 4 GiB or more, or an archive over 1 GiB: the installer is a\n"
    "    32-bit program whose whole image must fit in one free range of a 2 GiB\n"
    "    address space that the system libraries already divide.\n"
    "An empty folder cannot be carried; it is reported as a warning.\n";

// What the build shows for a name: printable bytes as they are, the rest as
// \xNN, so that a message can name a file whose name is not valid UTF-8.
std::string Shown(const std::string& raw)
{
    std::string shown;
    for (unsigned char c : raw) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// Decodes one UTF-8 sequence at `at`; returns its length, or 0 when the bytes
// are not a valid, shortest-form sequence.
std::size_t DecodeUtf8(const std::string& text, std::size_t at, std::uint32_t* codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    std::uint32_t value;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

unsigned char FoldAsciiCase(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Windows compares file names case-insensitively with its upcase table; for
// the characters of ISO 8859-1 that pairs a-z with A-Z and U+00E0-U+00FE with
// U+00C0-U+00DE, except U+00F7 (the division sign). U+00FF pairs with U+0178,
// which has no single-byte form, so it cannot meet its pair in an archive.
unsigned char FoldWindowsCase(unsigned char c)
{
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned char>(c - 'a' + 'A');
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<unsigned char>(c - 0x20);
    }
    return c;
}

std::string FoldedKey(const std::string& latin1)
{
    std::string key = latin1;
    for (char& c : key) {
        c = static_cast<char>(FoldWindowsCase(static_cast<unsigned char>(c)));
    }
    return key;
}

// Device names that Windows resolves in every folder, with or without an
// extension and trailing blanks before it ("nul.txt", "CON .log").
bool IsReservedDeviceName(const std::string& latin1)
{
    std::string base = latin1.substr(0, latin1.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    for (char& c : base) {
        c = static_cast<char>(FoldAsciiCase(static_cast<unsigned char>(c)));
    }
    static const char* const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : kPlain) {
        if (base == name) {
            return true;
        }
    }
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
        const unsigned char digit = static_cast<unsigned char>(base[3]);
        // Windows counts the superscript digits one to three as digits here.
        return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

struct Scanner {
    FolderScan scan;
    std::map<std::string, std::string> seenFolded;  // folded archive name -> shown name

    void Problem(const std::string& shownName, const std::string& reason)
    {
        scan.problems.push_back("refused '" + Shown(shownName) + "': " + reason);
    }

    void NoteName(const std::string& latin1, const std::string& shownName)
    {
        auto [it, inserted] = seenFolded.emplace(FoldedKey(latin1), shownName);
        if (!inserted) {
            Problem(shownName, "same name as '" + Shown(it->second) +
                                   "' when letter case is ignored, as Windows does");
        }
    }

    void Walk(const fs::path& folder, const std::string& shownPrefix, const std::string& namePrefix,
              bool nameUsable)
    {
        std::error_code error;
        std::vector<fs::path> children;
        fs::directory_iterator it(folder, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            children.push_back(it->path());
        }
        if (error) {
            Problem(shownPrefix.empty() ? "." : shownPrefix,
                    "folder cannot be listed: " + error.message());
            return;
        }
        if (children.empty() && !shownPrefix.empty()) {
            scan.warnings.push_back("empty folder '" + Shown(shownPrefix) +
                                    "' cannot be carried by the archive and will not be created");
            return;
        }
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children) {
            const std::string component = child.filename().string();
            const std::string shownName = shownPrefix.empty() ? component : shownPrefix + "/" + component;
            std::string latin1;
            const std::string nameProblem = CheckNameComponent(component, &latin1);
            const std::string name = namePrefix.empty() ? latin1 : namePrefix + "/" + latin1;
            bool usable = nameUsable;
            if (!nameProblem.empty()) {
                Problem(shownName, nameProblem);
                usable = false;
            } else if (nameUsable) {
                NoteName(name, shownName);
            }

            const fs::file_status status = fs::symlink_status(child, error);
            if (error) {
                Problem(shownName, "cannot be examined: " + error.message());
                continue;
            }
            switch (status.type()) {
            case fs::file_type::directory:
                Walk(child, shownName, name, usable);
                break;
            case fs::file_type::regular:
                AddFile(child, shownName, name, usable);
                break;
            case fs::file_type::symlink:
                Problem(shownName, "is a symbolic link; copy the file itself into the folder");
                break;
            case fs::file_type::block:
            case fs::file_type::character:
                Problem(shownName, "is a device, not a file");
                break;
            case fs::file_type::fifo:
                Problem(shownName, "is a FIFO, not a file");
                break;
            case fs::file_type::socket:
                Problem(shownName, "is a socket, not a file");
                break;
            default:
                Problem(shownName, "is not a regular file");
                break;
            }
        }
    }

    void AddFile(const fs::path& path, const std::string& shownName, const std::string& name,
                 bool nameUsable)
    {
        std::error_code error;
        const std::uint64_t size = fs::file_size(path, error);
        if (error) {
            Problem(shownName, "cannot be examined: " + error.message());
            return;
        }
        if (size > kMaxFileSize) {
            Problem(shownName, "is " + std::to_string(size) +
                                   " bytes; a file must be shorter than 4 GiB (4294967296 bytes)");
        }
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            Problem(shownName, std::string("cannot be read: ") + std::strerror(errno));
        }
        if (nameUsable && name.size() > kMaxNameLength) {
            Problem(shownName, "name is " + std::to_string(name.size()) +
                                   " bytes long in the archive; at most 511 fit");
        }
        PackedFile file;
        file.name = name;
        file.shownName = shownName;
        file.source = path;
        file.size = size;
        scan.files.push_back(file);
    }
};

bool SameContent(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const auto sizeA = fs::file_size(a, error);
    if (error) {
        return false;
    }
    const auto sizeB = fs::file_size(b, error);
    if (error || sizeA != sizeB) {
        return false;
    }
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    std::vector<char> bufA(1 << 20), bufB(1 << 20);
    while (inA && inB) {
        inA.read(bufA.data(), bufA.size());
        inB.read(bufB.data(), bufB.size());
        if (inA.gcount() != inB.gcount() ||
            std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(inA.gcount())) != 0) {
            return false;
        }
    }
    return inA.eof() && inB.eof();
}

void PutU16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

bool IsInside(const fs::path& candidate, const fs::path& folder)
{
    std::error_code error;
    const fs::path c = fs::weakly_canonical(candidate, error);
    const fs::path f = fs::weakly_canonical(folder, error);
    auto ci = c.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++ci) {
        if (fi->empty()) {
            continue;  // the empty last element of a path ending in '/'
        }
        if (ci == c.end() || *ci != *fi) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CheckNameComponent(const std::string& component, std::string* latin1)
{
    latin1->clear();
    for (std::size_t at = 0; at < component.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(component, at, &codePoint);
        if (length == 0) {
            latin1->clear();
            return "name is not valid UTF-8, so its characters are unknown";
        }
        if (codePoint > 0xFF) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "character U+%04X has no single-byte (ISO 8859-1) form in the archive",
                          static_cast<unsigned>(codePoint));
            latin1->clear();
            return text;
        }
        if (codePoint < 0x20) {
            latin1->clear();
            return "control character in the name; Windows file names cannot hold one";
        }
        if (std::strchr("\\<>:\"|?*", static_cast<int>(codePoint)) != nullptr) {
            char text[96];
            std::snprintf(text, sizeof text, "character '%c' is not allowed in a Windows file name",
                          static_cast<char>(codePoint));
            latin1->clear();
            return text;
        }
        *latin1 += static_cast<char>(codePoint);
        at += length;
    }
    if (latin1->empty()) {
        return "empty name";
    }
    const char last = latin1->back();
    if (last == '.' || last == ' ') {
        latin1->clear();
        return "name ends in a dot or a space, which Windows drops";
    }
    if (IsReservedDeviceName(*latin1)) {
        latin1->clear();
        return "name is a reserved device name on Windows";
    }
    return std::string();
}

FolderScan ScanFolder(const fs::path& folder)
{
    Scanner scanner;
    scanner.Walk(folder, std::string(), std::string(), true);
    FolderScan scan = std::move(scanner.scan);

    auto main = std::find_if(scan.files.begin(), scan.files.end(),
                             [](const PackedFile& f) { return f.name == kMainExeName; });
    if (main == scan.files.end()) {
        scan.problems.push_back(std::string("refused the folder: no file '") + kMainExeName +
                                "' at its root (the name is matched exactly, letter case included)");
    }
    // Byte order of the archive names, the main program first: a fixed order
    // that does not depend on how the folder happens to list its entries.
    std::sort(scan.files.begin(), scan.files.end(), [](const PackedFile& a, const PackedFile& b) {
        const bool aMain = a.name == kMainExeName;
        const bool bMain = b.name == kMainExeName;
        if (aMain != bMain) {
            return aMain;
        }
        return a.name < b.name;
    });
    const std::uint64_t size = ArchiveSize(scan.files);
    if (size > kMaxArchiveSize) {
        scan.problems.push_back("refused the folder: the archive would be " + std::to_string(size) +
                                " bytes; at most 1 GiB (1073741824 bytes) can be embedded in a "
                                "32-bit program");
    }
    return scan;
}

std::uint64_t ArchiveSize(const std::vector<PackedFile>& files)
{
    std::uint64_t size = 4;
    for (const PackedFile& file : files) {
        size += 6 + file.name.size() + file.size;
    }
    return size;
}

bool WriteArchive(const std::vector<PackedFile>& files, const fs::path& archive, bool onlyIfChanged,
                  std::ostream& out, std::ostream& err)
{
    const fs::path temp = archive.string() + ".tmp" + std::to_string(getpid());
    bool ok = true;
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            return false;
        }
        std::string header;
        PutU32(header, static_cast<std::uint32_t>(files.size()));
        file.write(header.data(), static_cast<std::streamsize>(header.size()));
        std::vector<char> buffer(1 << 20);
        for (const PackedFile& entry : files) {
            header.clear();
            PutU16(header, static_cast<unsigned>(entry.name.size()));
            PutU32(header, static_cast<std::uint32_t>(entry.size));
            header += entry.name;
            file.write(header.data(), static_cast<std::streamsize>(header.size()));
            std::ifstream in(entry.source, std::ios::binary);
            std::uint64_t copied = 0;
            while (in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto got = static_cast<std::uint64_t>(in.gcount());
                file.write(buffer.data(), static_cast<std::streamsize>(got));
                copied += got;
                if (copied > entry.size) {
                    break;
                }
            }
            if (!in.eof() || copied != entry.size) {
                err << "tarnpack: refused '" << Shown(entry.shownName)
                    << "': could not be read in full, or changed while being packed\n";
                ok = false;
                break;
            }
        }
        file.flush();
        if (ok && !file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            ok = false;
        }
    }
    std::error_code error;
    if (!ok) {
        fs::remove(temp, error);
        return false;
    }
    if (onlyIfChanged && SameContent(temp, archive)) {
        fs::remove(temp, error);
        out << "tarnpack: " << archive.string() << " is up to date\n";
        return true;
    }
    fs::rename(temp, archive, error);
    if (error) {
        err << "tarnpack: cannot replace '" << archive.string() << "': " << error.message() << "\n";
        fs::remove(temp, error);
        return false;
    }
    out << "tarnpack: wrote " << files.size() << " files, " << ArchiveSize(files) << " bytes, to "
        << archive.string() << "\n";
    return true;
}

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    bool update = false;
    bool listing = false;
    std::string linked;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--update") {
            update = true;
        } else if (arg == "--listing") {
            listing = true;
        } else if (arg == "--program" && i + 1 < argc && operands.empty()) {
            linked = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            out << kUsage;
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && operands.empty()) {
            err << "tarnpack: unknown option '" << arg << "'\n" << kUsage;
            return 2;
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2 || int(update) + int(listing) + int(!linked.empty()) > 1) {
        err << kUsage;
        return 2;
    }
    const fs::path folder = operands[0];
    const fs::path archive = operands[1];
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        err << "tarnpack: '" << folder.string() << "' is not a folder\n";
        return 1;
    }
    if (IsInside(archive, folder)) {
        err << "tarnpack: the archive '" << archive.string()
            << "' would lie inside the folder it packs\n";
        return 1;
    }
    if (listing) {
        return WriteListing(folder, archive, out, err) ? 0 : 1;
    }
    const FolderScan scan = ScanFolder(folder);
    for (const std::string& warning : scan.warnings) {
        err << "tarnpack: warning: " << warning << "\n";
    }
    if (!scan.problems.empty()) {
        for (const std::string& problem : scan.problems) {
            err << "tarnpack: " << problem << "\n";
        }
        err << "tarnpack: " << scan.problems.size() << " problem(s) in '" << folder.string()
            << "'; no archive written\n";
        return 1;
    }
    if (!linked.empty()) {
        return WriteProgram(scan.files, linked, archive, out, err) ? 0 : 1;
    }
    return WriteArchive(scan.files, archive, update, out, err) ? 0 : 1;
}

}  // namespace tarnpack
