#include "packer.h"

#include <ostream>

#include "command.h"
#include "names.h"
#include "program.h"
#include "temporary.h"

#include "ground/payload_archive.h"
#include "ground/product.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

// The usage text states these names and limits in words.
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
    "with its count and first names (all of them in <output>.problems.txt when\n"
    "there are more than five), then what to do:\n"
    "  - no regular file Tarnwhistle.exe at the folder's root, or one that is\n"
    "    not a Windows program (MZ header and PE signature); Uninstall.exe at\n"
    "    the root in any letter case (the installer's own uninstaller);\n"
    "  - names that are not UTF-8 for characters of ISO 8859-1 (U+0001-U+00FF),\n"
    "    that hold a control character, \\ < > : \" | ? *, end in a dot or a space,\n"
    "    are a reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,\n"
    "    COM0-9, LPT0-9, also with an extension), or equal another name when\n"
    "    letter case is ignored; relative names longer than 511 bytes; file\n"
    "    names ending in .twnew or .twold (the installer's side names);\n"
    "  - symbolic links, devices, FIFOs and sockets; files that cannot be read;\n"
    "  - version-control folders, unless --allow-vcs;\n"
    "  - more than 1048576 files, a file of 4 GiB or more, or an archive over\n"
    "    1 GiB: the installer is a 32-bit program whose whole image must fit in\n"
    "    one free range of a 2 GiB address space that the system libraries\n"
    "    already divide.\n"
    "Warned about: empty folders (the archive carries files only), and names\n"
    "long enough to pass 259 characters under the default install folder of a\n"
    "user with a long account name (with the 6 of a reinstall's side name).\n";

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
        err << "tarnpack: '" << folder.string() << "' is a file, not a folder\n"
            << "tarnpack:   to fix: name the folder that holds Tarnwhistle.exe (unpack an archive of the game first)\n";
        return 1;
    }
    if (!fs::is_directory(folder, error)) {
        err << "tarnpack: '" << folder.string() << "' is not a folder\n"
            << "tarnpack:   to fix: name the folder that holds Tarnwhistle.exe\n";
        return 1;
    }
    if (IsInside(archive, folder)) {
        // As the build runs it, the output is in the build folder: the
        // folder named holds the build, most likely the checkout itself.
        err << "tarnpack: refused the folder " << Quoted(folder.string()) << ": the file this run writes, "
            << Quoted(archive.string()) << ", would lie inside the folder it packs\n"
            << "tarnpack:   to fix: name the folder of the game's files alone; it must not hold the build folder "
               "(so not the checkout itself, nor a folder above it)\n";
        return 1;
    }
    RemoveStaleTemporaries(archive);
    if (listing) {
        return WriteListing(folder, archive, out, err) ? 0 : 1;
    }
    const FolderScan scan = ScanFolder(folder, options);
    const fs::path fullList = FullListPath(archive);
    fs::remove(fullList, error);
    ReportFindings(scan, folder, fullList, err);
    if (!scan.problems.empty()) {
        err << "tarnpack: " << scan.problems.size() << (scan.problems.size() == 1 ? " problem" : " problems")
            << " in '" << folder.string() << "'; no archive written\n";
        return 1;
    }
    if (!linked.empty()) {
        return WriteProgram(scan.files, linked, archive, out, err) ? 0 : 1;
    }
    return WriteArchive(scan.files, archive, update, out, err) ? 0 : 1;
}

}  // namespace tarnpack
