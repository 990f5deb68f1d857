#include "packer.h"

#include <fstream>
#include <ostream>

#include "names.h"

#include "ground/payload_archive.h"
#include "ground/product.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

// The remedies state these names and limits in words.
static_assert(SameName(kMainExeName, "Tarnwhistle.exe"), "the texts below name Tarnwhistle.exe");
static_assert(SameName(kUninstallerName, "Uninstall.exe"), "the texts below name Uninstall.exe");
static_assert(kArchiveMaxNameLength == 511, "the texts below say 511 bytes");

// How the report words each kind: a noun for one and for several, what is
// wrong with them (for several, `whatSeveral` where it differs), and what to
// do. "%s" in a remedy stands for the folder.
struct FindingText {
    Finding kind;
    const char* one;
    const char* several;
    const char* what;
    const char* remedy;
    const char* whatSeveral = nullptr;
};

const FindingText kFindingTexts[] = {
    {Finding::kNoMainProgram, "", "", "", ""},  // worded on its own, with the near match
    {Finding::kMainNotAProgram, "", "", "", ""},  // there is one main program: worded on its own
    {Finding::kUninstallerName, "name", "names",
     "at the root that is Uninstall.exe, Uninstall.exe.new, .old or .delete (2 to 9 after them too; in any letter case), where "
     "the installer puts its own uninstaller and its copies on the way: a file there would be replaced by it and the installation could never be "
     "removed, a folder there stops the install",
     "rename it, or move it into a subfolder",
     "at the root that are Uninstall.exe, Uninstall.exe.new, .old or .delete (2 to 9 after them too; in any letter case), where "
     "the installer puts its own uninstaller and its copies on the way: a file there would be replaced by it and the installation could never be "
     "removed, a folder there stops the install"},
    {Finding::kSideName, "name", "names",
     "ending in .twnew or .twold (in any letter case), the names the installer gives a file of the game's for "
     "a moment beside it while it replaces it: a file of the archive there would be taken for one",
     "rename them"},
    {Finding::kNotUtf8, "name", "names", "not valid UTF-8, so its characters are unknown",
     "rename them in UTF-8; convmv -r -f <old encoding> -t utf8 --notest %s converts a whole tree"},
    {Finding::kBeyondLatin1, "name", "names",
     "with a character outside ISO 8859-1 (Latin-1), which the archive cannot store (one byte per "
     "character)",
     "rename them with Latin letters, digits, punctuation and Latin-1 accents only, and change "
     "what in the game refers to them"},
    {Finding::kControlCharacter, "name", "names",
     "with a control character in it; Windows file names cannot hold one",
     "rename them without it (ls -bR %s shows it as \\ and digits)"},
    {Finding::kForbiddenCharacter, "name", "names",
     "with a character not allowed in Windows file names",
     "rename them without \\ < > : \" | ? *, and change what in the game refers to them"},
    {Finding::kTrailingDotOrSpace, "name", "names",
     "that ends in a dot or a space, which Windows drops",
     "rename them without the dot or space at the end", "that end in a dot or a space, which Windows drops"},
    {Finding::kReservedName, "name", "names",
     "that is a reserved device name on Windows (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, "
     "LPT0-9, also with an extension)",
     "rename them, and change what in the game refers to them",
     "that are reserved device names on Windows (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, "
     "LPT0-9, also with an extension)"},
    {Finding::kSameNameIgnoringCase, "name", "names",
     "equal to another when letter case is ignored, as Windows does",
     "rename or remove one of each pair"},
    {Finding::kNameTooLong, "name", "names", "too long: at most 511 bytes fit in the archive",
     "shorten them, or the names of the folders they are in"},
    {Finding::kFileTooLarge, "file", "files",
     "too large: a file must be shorter than 4 GiB",
     "split them into parts smaller than 4 GiB, as the game can read them"},
    {Finding::kSymbolicLink, "symbolic link", "symbolic links",
     "(a link's target may lie outside the folder, so links are not packed)",
     "pack a copy that holds the files themselves: cp -rL %s <copy>"},
    {Finding::kBrokenLink, "symbolic link", "symbolic links", "whose target does not exist",
     "delete them with find %s -xtype l -delete, or copy the files they should point to into "
     "their places (cp -rL, which copies what links point to, stops at these)",
     "whose targets do not exist"},
    {Finding::kDevice, "device", "devices", "(not a file)", "remove them from the folder"},
    {Finding::kFifo, "FIFO", "FIFOs", "(not a file)", "remove them from the folder"},
    {Finding::kSocket, "socket", "sockets", "(not a file)", "remove them from the folder"},
    {Finding::kOtherType, "entry", "entries", "that is not a regular file", "remove them from the folder",
     "that are not regular files"},
    {Finding::kCannotExamine, "entry", "entries", "that cannot be examined",
     "make them readable to the build: chmod -R u+rX %s"},
    {Finding::kCannotRead, "file", "files", "that cannot be read",
     "make them readable to the build: chmod -R u+rX %s"},
    {Finding::kCannotList, "folder", "folders", "that cannot be listed",
     "make them readable to the build: chmod -R u+rX %s"},
    {Finding::kVersionControl, "version-control folder", "version-control folders",
     "(a repository's history and settings, not the game's files)",
     "pack a copy without them (mkdir <copy> && tar -C %s --exclude-vcs -cf - . | tar -C <copy> -xf -; "
     "or, of a git work tree's committed files, git -C %s archive HEAD | tar -C <copy> -xf -), "
     "or pass --allow-vcs (./build.sh --allow-vcs) if they belong to the game"},
    {Finding::kTooManyFiles, "", "", "", ""},  // worded on their own
    {Finding::kArchiveTooLarge, "", "", "", ""},
    {Finding::kEmptyFolder, "empty folder", "empty folders",
     "cannot be carried by the archive (it holds files only) and will not exist after an install",
     "put a file in each one the game needs (the game can also create it when it runs)"},
    {Finding::kLongPath, "name", "names",
     "long enough that under the default install folder of a user with a 20-character account "
     "name (C:\\Users\\<account>\\AppData\\Local\\Programs\\Tarnwhistle\\) the path passes "
     "259 characters with the 6 of the side name a reinstall writes it under first (.twnew), which Windows "
     "without long-path support cannot create",
     "shorten them if the game is to install there"},
    {Finding::kVersionControlPacked, "version-control folder", "version-control folders",
     "packed, as --allow-vcs asks", ""},
};

constexpr std::size_t kNamesShown = 5;

void ReportKind(const std::vector<Problem>& found, Finding kind, const char* label, const fs::path& folder,
                const fs::path& fullListPath, std::string* fullList, std::ostream& err)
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
    const bool several = these.size() != 1;
    err << "tarnpack: " << label << these.size() << " " << (several ? text->several : text->one) << " "
        << (several && text->whatSeveral ? text->whatSeveral : text->what) << ": ";
    auto shown = [](const Problem& p) {
        std::string name = "'" + Shown(p.name) + "'";
        if (!p.detail.empty()) {
            name += " (" + p.detail + ")";
        }
        return name;
    };
    for (std::size_t i = 0; i < these.size() && i < kNamesShown; ++i) {
        err << (i ? ", " : "") << shown(*these[i]);
    }
    if (these.size() > kNamesShown) {
        err << " and " << these.size() - kNamesShown << " more, all of them in " << Quoted(fullListPath.string());
        *fullList += std::string(label) + (several ? text->several : text->one) + " " +
                     (several && text->whatSeveral ? text->whatSeveral : text->what) + ":\n";
        for (const Problem* p : these) {
            *fullList += "  " + shown(*p) + "\n";
        }
    }
    err << "\n";
    if (text->remedy[0] != 0) {
        std::string remedy = text->remedy;
        const std::string quoted = Quoted(folder.string());
        for (std::size_t at = 0; (at = remedy.find("%s", at)) != std::string::npos; at += quoted.size()) {
            remedy.replace(at, 2, quoted);
        }
        err << "tarnpack:   to fix: " << remedy << "\n";
    }
}

}  // namespace

fs::path FullListPath(const fs::path& output)
{
    return output.string() + ".problems.txt";
}

void ReportFindings(const FolderScan& scan, const fs::path& folder, const fs::path& fullListPath,
                    std::ostream& err)
{
    std::string fullList;
    for (const FindingText& text : kFindingTexts) {
        ReportKind(scan.warnings, text.kind, "warning: ", folder, fullListPath, &fullList, err);
    }
    for (const FindingText& text : kFindingTexts) {
        ReportKind(scan.problems, text.kind, "refused: ", folder, fullListPath, &fullList, err);
    }
    if (!fullList.empty()) {
        std::ofstream list(fullListPath, std::ios::binary | std::ios::trunc);
        list << "tarnpack: the findings in " << folder.string() << "\n" << fullList;
        list.flush();
        if (!list) {
            err << "tarnpack: cannot write " << Quoted(fullListPath.string()) << "\n";
        }
    }
}

}  // namespace tarnpack
