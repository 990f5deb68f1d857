#include "packer.h"

#include <ostream>

#include "names.h"

#include "core/payload_archive.h"
#include "core/product.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

// The remedies state these names and limits in words.
static_assert(SameName(kMainExeName, "Tarnwhistle.exe"), "the texts below name Tarnwhistle.exe");
static_assert(SameName(kUninstallerName, "Uninstall.exe"), "the texts below name Uninstall.exe");
static_assert(kArchiveMaxNameLength == 511, "the texts below say 511 bytes");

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

}  // namespace

void ReportFindings(const FolderScan& scan, const fs::path& folder, std::ostream& err)
{
    for (const FindingText& text : kFindingTexts) {
        ReportKind(scan.warnings, text.kind, "warning: ", folder, err);
    }
    for (const FindingText& text : kFindingTexts) {
        ReportKind(scan.problems, text.kind, "refused: ", folder, err);
    }
}

}  // namespace tarnpack
