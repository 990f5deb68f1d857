#include "packer.h"

#include "program.h"

#include <signal.h>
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

#include "core/payload_archive.h"
#include "core/product.h"

namespace fs = std::filesystem;

namespace tarnpack {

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

namespace {

constexpr bool SameName(const wchar_t* wide, const char* narrow)
{
    return static_cast<unsigned>(*wide) == static_cast<unsigned char>(*narrow) &&
           (*wide == 0 || SameName(wide + 1, narrow + 1));
}

// The usage text and the remedies state these names and limits in words.
static_assert(SameName(kMainExeName, "Tarnwhistle.exe"), "the texts below name Tarnwhistle.exe");
static_assert(SameName(kUninstallerName, "Uninstall.exe"), "the texts below name Uninstall.exe");
static_assert(kArchiveMaxNameLength == 511, "the texts below say 511 bytes");
static_assert(kArchiveMaxEntries == 1048576, "the usage says 1048576 files");

const char kUsage[] =
    "usage: tarnpack [--update] [--allow-vcs] <folder> <archive>\n"
    "       tarnpack [--allow-vcs] --program <linked.exe> <folder> <installer.exe>\n"
    "       tarnpack --listing <folder> <stamp>\n"
    "\n"
    "Packs every file under <folder> into <archive>, the installer's payload.\n"
    "Entries are ordered Tarnwhistle.exe first, then by the byte order of their\n"
    "'/'-joined names; time stamps and permissions are not stored, so the same\n"
    "files always give the same bytes.\n"
    "\n"
    "  --update     leave <archive> untouched when its bytes would not change\n"
    "  --program    write <installer.exe> instead: <linked.exe> with the archive\n"
    "               as its resource RT_RCDATA 10, streamed from the files\n"
    "  --listing    write <stamp>, a listing of names, sizes and times under\n"
    "               <folder>, unless it is unchanged; nothing is checked or packed\n"
    "  --allow-vcs  pack version-control folders (.git, .svn, .hg, .bzr, CVS,\n"
    "               _darcs) instead of refusing them\n"
    "\n"
    "Refused (exit status 1, nothing written), each kind of problem on one line\n"
    "with its count and first names, then what to do:\n"
    "  - no regular file Tarnwhistle.exe at the folder's root, or one that is\n"
    "    not a Windows program (MZ header and PE signature); Uninstall.exe at\n"
    "    the root in any letter case (the installer's own uninstaller);\n"
    "  - names that are not UTF-8 for characters of ISO 8859-1 (U+0001-U+00FF),\n"
    "    that hold a control character, \\ < > : \" | ? *, end in a dot or a space,\n"
    "    are a reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,\n"
    "    COM0-9, LPT0-9, also with an extension), or equal another name when\n"
    "    letter case is ignored; relative names longer than 511 bytes;\n"
    "  - symbolic links, devices, FIFOs and sockets; files that cannot be read;\n"
    "  - version-control folders, unless --allow-vcs;\n"
    "  - more than 1048576 files, a file of 4 GiB or more, or an archive over\n"
    "    1 GiB: the installer is a 32-bit program whose whole image must fit in\n"
    "    one free range of a 2 GiB address space that the system libraries\n"
    "    already divide.\n"
    "Warned about: empty folders (the archive carries files only), and names\n"
    "long enough to pass 259 characters under the default install folder of a\n"
    "user with a long account name.\n";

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
// The installer compares names of an earlier version with the same folding.
std::string FoldedKey(const std::string& latin1)
{
    std::string key = latin1;
    for (char& c : key) {
        c = static_cast<char>(FoldNameByte(static_cast<unsigned char>(c)));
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

// The product's ASCII names as the packer compares them.
std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text != 0; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

std::string AsciiUpper(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(FoldAsciiCase(static_cast<unsigned char>(c)));
    }
    return text;
}

// Folders in which a version-control system keeps a repository's history and
// settings (remote addresses, sometimes credentials); a game does not ship
// them. `.git` is also a file in a linked work tree or a submodule.
bool IsVersionControlName(const std::string& component)
{
    static const char* const kNames[] = {".git", ".svn", ".hg", ".bzr", "CVS", "_darcs"};
    for (const char* name : kNames) {
        if (component == name) {
            return true;
        }
    }
    return false;
}

// The longest default install folder the installer can choose on Windows
// Vista and later: C:\Users\<account>\AppData\Local\Programs\Tarnwhistle\,
// for an account name of 20 characters, the most Windows allows. A file of
// the archive whose name makes that path longer than 259 characters cannot
// be created there without long-path support, which Windows XP to 8.1 lack
// and Windows 10 and later give only to a program whose manifest asks for it
// on a machine that enables it; the installer's manifest does not ask.
std::size_t LongestDefaultFolderLength()
{
    return std::string("C:\\Users\\").size() + 20 + std::string("\\AppData\\Local\\").size() +
           Narrow(kDefaultSubdir).size() + 1;
}
constexpr std::size_t kMaxPathLength = 259;

// Whether `path` holds a Windows program: an MZ header whose e_lfanew field
// (at 0x3C) points at the PE signature. Empty when it does; why not otherwise.
std::string WhyNotAProgram(const fs::path& path, std::uint64_t size)
{
    if (size == 0) {
        return "the file is empty";
    }
    std::ifstream in(path, std::ios::binary);
    unsigned char header[0x40] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got < 2 || header[0] != 'M' || header[1] != 'Z') {
        return "it does not begin with the 'MZ' of a Windows program";
    }
    if (got < sizeof header) {
        return "it ends inside its MZ header (" + std::to_string(size) + " bytes)";
    }
    const std::uint32_t offset = header[0x3C] | (header[0x3D] << 8) | (header[0x3E] << 16) |
                                 (static_cast<std::uint32_t>(header[0x3F]) << 24);
    char signature[4] = {};
    in.clear();
    in.seekg(offset);
    in.read(signature, sizeof signature);
    if (in.gcount() != 4 || std::memcmp(signature, "PE\0\0", 4) != 0) {
        return "no 'PE' signature at offset " + std::to_string(offset) +
               ", where its MZ header points";
    }
    return std::string();
}

struct Scanner {
    ScanOptions options;
    FolderScan scan;
    std::map<std::string, std::string> seenFolded;  // folded archive name -> shown name

    void Problem(Finding kind, const std::string& shownName, const std::string& detail = std::string())
    {
        scan.problems.push_back({kind, shownName, detail});
    }

    void Warning(Finding kind, const std::string& shownName, const std::string& detail = std::string())
    {
        scan.warnings.push_back({kind, shownName, detail});
    }

    void NoteName(const std::string& latin1, const std::string& shownName)
    {
        auto [it, inserted] = seenFolded.emplace(FoldedKey(latin1), shownName);
        if (!inserted) {
            Problem(Finding::kSameNameIgnoringCase, shownName, "same as '" + Shown(it->second) + "'");
        }
    }

    // Regular files under a version-control folder, for the report.
    static std::size_t CountFiles(const fs::path& folder)
    {
        std::error_code error;
        std::size_t count = 0;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->symlink_status(error).type() == fs::file_type::regular) {
                ++count;
            }
        }
        return count;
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
            Problem(Finding::kCannotList, shownPrefix.empty() ? "." : shownPrefix, error.message());
            return;
        }
        if (children.empty() && !shownPrefix.empty()) {
            Warning(Finding::kEmptyFolder, shownPrefix);
            return;
        }
        std::sort(children.begin(), children.end());
        for (const fs::path& child : children) {
            const std::string component = child.filename().string();
            const std::string shownName = shownPrefix.empty() ? component : shownPrefix + "/" + component;
            const fs::file_status status = fs::symlink_status(child, error);
            if (error) {
                Problem(Finding::kCannotExamine, shownName, error.message());
                continue;
            }
            if (IsVersionControlName(component) && status.type() != fs::file_type::symlink) {
                const std::size_t count =
                    status.type() == fs::file_type::directory ? CountFiles(child) : 1;
                const std::string detail = std::to_string(count) + (count == 1 ? " file" : " files");
                if (!options.allowVersionControl) {
                    Problem(Finding::kVersionControl, shownName, detail);
                    continue;
                }
                Warning(Finding::kVersionControlPacked, shownName, detail);
            }
            std::string latin1;
            Finding nameKind = Finding::kNotUtf8;
            std::string nameDetail;
            const bool nameOk = CheckNameComponent(component, &latin1, &nameKind, &nameDetail);
            const std::string name = namePrefix.empty() ? latin1 : namePrefix + "/" + latin1;
            bool usable = nameUsable;
            if (!nameOk) {
                Problem(nameKind, shownName, nameDetail);
                usable = false;
            } else if (nameUsable) {
                NoteName(name, shownName);
            }

            switch (status.type()) {
            case fs::file_type::directory:
                Walk(child, shownName, name, usable);
                break;
            case fs::file_type::regular:
                AddFile(child, shownName, name, usable);
                break;
            case fs::file_type::symlink:
                Problem(Finding::kSymbolicLink, shownName);
                break;
            case fs::file_type::block:
            case fs::file_type::character:
                Problem(Finding::kDevice, shownName);
                break;
            case fs::file_type::fifo:
                Problem(Finding::kFifo, shownName);
                break;
            case fs::file_type::socket:
                Problem(Finding::kSocket, shownName);
                break;
            default:
                Problem(Finding::kOtherType, shownName);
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
            Problem(Finding::kCannotExamine, shownName, error.message());
            return;
        }
        if (size > kMaxFileSize) {
            Problem(Finding::kFileTooLarge, shownName, std::to_string(size) + " bytes");
        }
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            Problem(Finding::kCannotRead, shownName, std::strerror(errno));
        }
        if (nameUsable && name.size() > kArchiveMaxNameLength) {
            Problem(Finding::kNameTooLong, shownName, std::to_string(name.size()) + " bytes");
        } else if (nameUsable && LongestDefaultFolderLength() + name.size() > kMaxPathLength) {
            Warning(Finding::kLongPath, shownName,
                    std::to_string(LongestDefaultFolderLength() + name.size()) + " characters");
        }
        PackedFile file;
        file.name = name;
        file.shownName = shownName;
        file.source = path;
        file.size = size;
        scan.files.push_back(file);
    }
};

// How the report words each kind: a noun for one and for several, what is
// wrong with them, and what to do. "%s" in a remedy stands for the folder.
struct FindingText {
    Finding kind;
    const char* one;
    const char* several;
    const char* what;
    const char* remedy;
};

const FindingText kFindingTexts[] = {
    {Finding::kNoMainProgram, "", "", "", ""},  // worded on its own, with the near match
    {Finding::kMainNotAProgram, "main program", "main programs",
     "is not a Windows program; the installer starts it as the game and takes its icon",
     "put the game's own Tarnwhistle.exe (a Windows .exe) at the folder's root"},
    {Finding::kUninstallerName, "name", "names",
     "at the root that is Uninstall.exe (in any letter case), where the installer puts its own "
     "uninstaller: a file there would be replaced by it and the installation could never be "
     "removed, a folder there stops the install",
     "rename it, or move it into a subfolder"},
    {Finding::kNotUtf8, "name", "names", "not valid UTF-8, so its characters are unknown",
     "rename them in UTF-8; convmv -r -f <old encoding> -t utf8 --notest %s converts a whole tree"},
    {Finding::kBeyondLatin1, "name", "names",
     "with a character outside ISO 8859-1 (Latin-1), which the archive cannot store (one byte per "
     "character)",
     "rename them with Latin letters, digits, punctuation and Latin-1 accents only, and change "
     "what in the game refers to them"},
    {Finding::kControlCharacter, "name", "names",
     "with a control character in it; Windows file names cannot hold one", "rename them"},
    {Finding::kForbiddenCharacter, "name", "names",
     "with a character not allowed in Windows file names", "rename them without \\ < > : \" | ? *"},
    {Finding::kTrailingDotOrSpace, "name", "names",
     "whose name ends in a dot or a space, which Windows drops",
     "rename them without the dot or space at the end"},
    {Finding::kReservedName, "name", "names",
     "that is a reserved device name on Windows (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also with "
     "an extension)",
     "rename them"},
    {Finding::kSameNameIgnoringCase, "name", "names",
     "equal to another when letter case is ignored, as Windows does", "rename or remove one of each pair"},
    {Finding::kNameTooLong, "name", "names", "too long: at most 511 bytes fit in the archive",
     "shorten them, or the names of the folders they are in"},
    {Finding::kFileTooLarge, "file", "files",
     "too large: a file must be shorter than 4 GiB (4294967296 bytes)", "split them"},
    {Finding::kSymbolicLink, "symbolic link", "symbolic links",
     "(a link's target may lie outside the folder, so links are not packed)",
     "pack a copy that holds the files themselves: cp -rL %s <copy>"},
    {Finding::kDevice, "device", "devices", "(not a file)", "remove them from the folder"},
    {Finding::kFifo, "FIFO", "FIFOs", "(not a file)", "remove them from the folder"},
    {Finding::kSocket, "socket", "sockets", "(not a file)", "remove them from the folder"},
    {Finding::kOtherType, "entry", "entries", "that is not a regular file", "remove them from the folder"},
    {Finding::kCannotExamine, "entry", "entries", "that cannot be examined",
     "make the folder readable to the build"},
    {Finding::kCannotRead, "file", "files", "that cannot be read",
     "make them readable to the build: chmod -R u+rX %s"},
    {Finding::kCannotList, "folder", "folders", "that cannot be listed",
     "make them readable to the build: chmod -R u+rX %s"},
    {Finding::kVersionControl, "version-control folder", "version-control folders",
     "(a repository's history and settings, not the game's files)",
     "pack a copy without them (rsync -a --exclude=.git --exclude=.svn --exclude=.hg %s/ <copy>), "
     "or pass --allow-vcs (./build.sh --allow-vcs) if they belong to the game"},
    {Finding::kTooManyFiles, "", "", "", ""},  // worded on their own
    {Finding::kArchiveTooLarge, "", "", "", ""},
    {Finding::kEmptyFolder, "empty folder", "empty folders",
     "cannot be carried by the archive (it holds files only) and will not exist after an install",
     "put a file in each one the game needs"},
    {Finding::kLongPath, "name", "names",
     "long enough that under the default install folder of a user with a 20-character account "
     "name (C:\\Users\\<account>\\AppData\\Local\\Programs\\Tarnwhistle\\) the path passes "
     "259 characters, which Windows without long-path support cannot create",
     "shorten them if the game is to install there"},
    {Finding::kVersionControlPacked, "version-control folder", "version-control folders",
     "packed, as --allow-vcs asks", ""},
};

constexpr std::size_t kNamesShown = 5;

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

void ReportKind(const std::vector<Problem>& found, Finding kind, const char* label,
                const fs::path& folder, std::ostream& err)
{
    std::vector<const Problem*> these;
    for (const Problem& p : found) {
        if (p.kind == kind) {
            these.push_back(&p);
        }
    }
    if (these.empty()) {
        return;
    }
    const FindingText* text = nullptr;
    for (const FindingText& t : kFindingTexts) {
        if (t.kind == kind) {
            text = &t;
        }
    }
    if (text == nullptr || text->one[0] == 0) {
        // Folder-wide findings carry their whole sentence.
        for (const Problem* p : these) {
            err << "tarnpack: " << p->detail << "\n";
        }
        return;
    }
    err << "tarnpack: " << label << these.size() << " " << (these.size() == 1 ? text->one : text->several)
        << " " << text->what << ": ";
    for (std::size_t i = 0; i < these.size() && i < kNamesShown; ++i) {
        err << (i ? ", " : "") << "'" << Shown(these[i]->name) << "'";
        if (!these[i]->detail.empty()) {
            err << " (" << these[i]->detail << ")";
        }
    }
    if (these.size() > kNamesShown) {
        err << " and " << these.size() - kNamesShown << " more";
    }
    err << "\n";
    if (text->remedy[0] != 0) {
        std::string remedy = text->remedy;
        for (std::size_t at; (at = remedy.find("%s")) != std::string::npos;) {
            remedy.replace(at, 2, Quoted(folder.string()));
        }
        err << "tarnpack:   to fix: " << remedy << "\n";
    }
}

// The files called Tarnwhistle.exe in any letter case, nearest the root
// first: what the packager probably meant when the root has none.
std::string NearMainProgram(const std::vector<PackedFile>& files, const fs::path& folder)
{
    const std::string wanted = Narrow(kMainExeName);
    const PackedFile* best = nullptr;
    std::size_t bestDepth = 0;
    for (const PackedFile& file : files) {
        const std::size_t slash = file.name.rfind('/');
        const std::string last = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
        if (AsciiUpper(last) != AsciiUpper(wanted)) {
            continue;
        }
        const std::size_t depth = std::count(file.name.begin(), file.name.end(), '/');
        if (best == nullptr || depth < bestDepth) {
            best = &file;
            bestDepth = depth;
        }
    }
    if (best == nullptr) {
        return "put the game's main program at the folder's root under exactly that name";
    }
    const std::size_t slash = best->shownName.rfind('/');
    if (slash == std::string::npos) {
        return "found '" + Shown(best->shownName) + "': rename it to " + wanted;
    }
    const std::string parent = best->shownName.substr(0, slash);
    std::string remedy = "found '" + Shown(best->shownName) + "': pack the folder that holds it, " +
                         Quoted((folder / parent).string());
    if (best->shownName.substr(slash + 1) != wanted) {
        remedy += ", and rename the file to " + wanted;
    }
    return remedy;
}

// The temporary file being written, for the signal handler: a fixed buffer,
// since a handler may only touch what needs no allocation.
char g_temporary[4096];
volatile sig_atomic_t g_temporarySet = 0;

extern "C" void RemoveTemporaryAndDie(int signalNumber)
{
    if (g_temporarySet) {
        unlink(g_temporary);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

// Interrupted (Ctrl-C in the build, a CI job cancelled), the packer takes its
// half-written temporary file with it.
void HoldTemporary(const fs::path& temp)
{
    const std::string text = temp.string();
    if (text.size() >= sizeof g_temporary) {
        return;
    }
    std::memcpy(g_temporary, text.c_str(), text.size() + 1);
    g_temporarySet = 1;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

void ReleaseTemporary()
{
    g_temporarySet = 0;
}

namespace {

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

bool CheckNameComponent(const std::string& component, std::string* latin1, Finding* kind,
                        std::string* detail)
{
    latin1->clear();
    detail->clear();
    auto refuse = [&](Finding why, const std::string& what) {
        latin1->clear();
        *kind = why;
        *detail = what;
        return false;
    };
    for (std::size_t at = 0; at < component.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(component, at, &codePoint);
        if (length == 0) {
            return refuse(Finding::kNotUtf8, std::string());
        }
        if (codePoint > 0xFF) {
            char text[16];
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
            return refuse(Finding::kBeyondLatin1, text);
        }
        if (codePoint < 0x20) {
            return refuse(Finding::kControlCharacter, std::string());
        }
        if (std::strchr("\\<>:\"|?*", static_cast<int>(codePoint)) != nullptr) {
            return refuse(Finding::kForbiddenCharacter, std::string("'") + static_cast<char>(codePoint) + "'");
        }
        *latin1 += static_cast<char>(codePoint);
        at += length;
    }
    if (latin1->empty()) {
        return refuse(Finding::kOtherType, "empty name");
    }
    const char last = latin1->back();
    if (last == '.' || last == ' ') {
        return refuse(Finding::kTrailingDotOrSpace, std::string());
    }
    if (IsReservedDeviceName(*latin1)) {
        return refuse(Finding::kReservedName, std::string());
    }
    return true;
}

FolderScan ScanFolder(const fs::path& folder, const ScanOptions& options)
{
    Scanner scanner;
    scanner.options = options;
    scanner.Walk(folder, std::string(), std::string(), true);
    FolderScan scan = std::move(scanner.scan);

    const std::string mainName = Narrow(kMainExeName);
    const std::string uninstallerName = AsciiUpper(Narrow(kUninstallerName));
    auto main = std::find_if(scan.files.begin(), scan.files.end(),
                             [&](const PackedFile& f) { return f.name == mainName; });
    if (main == scan.files.end()) {
        scan.problems.push_back({Finding::kNoMainProgram, mainName,
                                 "refused the folder: no file '" + mainName +
                                     "' at its root (the name is matched exactly, letter case "
                                     "included)\ntarnpack:   to fix: " +
                                     NearMainProgram(scan.files, folder)});
    } else {
        const std::string why = WhyNotAProgram(main->source, main->size);
        if (!why.empty()) {
            scan.problems.push_back({Finding::kMainNotAProgram, main->shownName, why});
        }
    }
    // The installer puts its own uninstaller at the root under this name; a
    // file of the archive there would be replaced by it, and an uninstall
    // stops at its own running image, so such an installation stays for good.
    // A folder of that name at the root stops the copy just the same.
    std::string folderSeen;
    for (const PackedFile& file : scan.files) {
        const std::size_t slash = file.name.find('/');
        if (AsciiUpper(file.name.substr(0, slash)) != uninstallerName) {
            continue;
        }
        if (slash == std::string::npos) {
            scan.problems.push_back({Finding::kUninstallerName, file.shownName, std::string()});
        } else if (folderSeen.empty()) {
            folderSeen = file.shownName.substr(0, file.shownName.find('/'));
            scan.problems.push_back({Finding::kUninstallerName, folderSeen, "a folder"});
        }
    }
    // Byte order of the archive names, the main program first: a fixed order
    // that does not depend on how the folder happens to list its entries.
    std::sort(scan.files.begin(), scan.files.end(), [&](const PackedFile& a, const PackedFile& b) {
        const bool aMain = a.name == mainName;
        const bool bMain = b.name == mainName;
        if (aMain != bMain) {
            return aMain;
        }
        return a.name < b.name;
    });
    if (scan.files.size() > kArchiveMaxEntries) {
        scan.problems.push_back({Finding::kTooManyFiles, std::string(),
                                 "refused the folder: it holds " + std::to_string(scan.files.size()) +
                                     " files; the installer takes at most " +
                                     std::to_string(kArchiveMaxEntries) +
                                     "\ntarnpack:   to fix: pack fewer, larger files (the game's own "
                                     "archives, for instance)"});
    }
    const std::uint64_t size = ArchiveSize(scan.files);
    if (size > kMaxArchiveSize) {
        scan.problems.push_back({Finding::kArchiveTooLarge, std::string(),
                                 "refused the folder: the archive would be " + std::to_string(size) +
                                     " bytes; at most 1 GiB (1073741824 bytes) can be embedded in a "
                                     "32-bit program"});
    }
    return scan;
}

void ReportFindings(const FolderScan& scan, const fs::path& folder, std::ostream& err)
{
    for (const FindingText& text : kFindingTexts) {
        ReportKind(scan.warnings, text.kind, "warning: ", folder, err);
    }
    for (const FindingText& text : kFindingTexts) {
        ReportKind(scan.problems, text.kind, "refused: ", folder, err);
    }
}

void RemoveStaleTemporaries(const fs::path& archive)
{
    const fs::path parent = archive.has_parent_path() ? archive.parent_path() : fs::path(".");
    const std::string prefix = archive.filename().string() + ".tmp";
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
            name.size() - prefix.size() > 9 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
            continue;
        }
        const long pid = std::stol(name.substr(prefix.size()));
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::uint64_t ArchiveSize(const std::vector<PackedFile>& files)
{
    std::uint64_t size = kArchiveHeaderSize;
    for (const PackedFile& file : files) {
        size += kArchiveEntryHeaderSize + file.name.size() + file.size;
    }
    return size;
}

bool WriteArchive(const std::vector<PackedFile>& files, const fs::path& archive, bool onlyIfChanged,
                  std::ostream& out, std::ostream& err)
{
    const fs::path temp = archive.string() + ".tmp" + std::to_string(getpid());
    bool ok = true;
    HoldTemporary(temp);
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            ReleaseTemporary();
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
        ReleaseTemporary();
        return false;
    }
    if (onlyIfChanged && SameContent(temp, archive)) {
        fs::remove(temp, error);
        ReleaseTemporary();
        out << "tarnpack: " << archive.string() << " is up to date\n";
        return true;
    }
    fs::rename(temp, archive, error);
    ReleaseTemporary();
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
    ScanOptions options;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--update") {
            update = true;
        } else if (arg == "--listing") {
            listing = true;
        } else if (arg == "--program" && i + 1 < argc && operands.empty()) {
            linked = argv[++i];
        } else if (arg == "--allow-vcs") {
            options.allowVersionControl = true;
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
    if (operands[0].empty()) {
        err << "tarnpack: the folder argument is empty; name the folder to pack\n";
        return 2;
    }
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
        err << "tarnpack: '" << folder.string() << "' is a file, not a folder\n";
        return 1;
    }
    if (!fs::is_directory(folder, error)) {
        err << "tarnpack: '" << folder.string() << "' is not a folder\n";
        return 1;
    }
    if (IsInside(archive, folder)) {
        err << "tarnpack: the archive '" << archive.string()
            << "' would lie inside the folder it packs\n";
        return 1;
    }
    RemoveStaleTemporaries(archive);
    if (listing) {
        return WriteListing(folder, archive, out, err) ? 0 : 1;
    }
    const FolderScan scan = ScanFolder(folder, options);
    ReportFindings(scan, folder, err);
    if (!scan.problems.empty()) {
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
