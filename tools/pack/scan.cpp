#include "packer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "names.h"
#include "walk.h"

#include "ground/payload_archive.h"
#include "ground/product.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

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
        if (AsciiFolded(last) != AsciiFolded(wanted)) {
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

}  // namespace

static_assert(kMaxArchiveSize == std::uint64_t(1) << 30, "the refusal below says 1 GiB");

// `folded` (a root name, AsciiFolded) is the uninstaller's name or one of the
// names the installer gives it for a moment on the way.
static bool IsUninstallerName(const std::string& folded, const std::string& uninstallerName)
{
    if (folded == uninstallerName) {
        return true;
    }
    for (const wchar_t* suffix : {kUninstallerNewSuffix, kUninstallerOldSuffix, kUninstallerRetiredSuffix}) {
        const std::string side = uninstallerName + AsciiFolded(Narrow(suffix));
        for (unsigned i = 1; i <= kUninstallerSideNames; ++i) {
            if (folded == (i == 1 ? side : side + std::to_string(i))) {
                return true;
            }
        }
    }
    return false;
}

FolderScan ScanFolder(const fs::path& folder, const ScanOptions& options)
{
    FolderScan scan = WalkFolder(folder, options);

    const std::string mainName = Narrow(kMainExeName);
    const std::string uninstallerName = AsciiFolded(Narrow(kUninstallerName));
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
            scan.problems.push_back({Finding::kMainNotAProgram, main->shownName,
                                     "refused: '" + mainName + "' is not a Windows program (" + why +
                                         "); the installer starts it as the game and takes its icon"
                                         "\ntarnpack:   to fix: put the game's own " + mainName +
                                         " (a Windows .exe) at the folder's root"});
        }
    }
    // The installer puts its own uninstaller at the root under this name; a
    // file of the archive there would be replaced by it, and an uninstall
    // stops at its own running image, so such an installation stays for good.
    // A folder of that name at the root stops the copy just the same. On its
    // way the installer copies the new uninstaller beside the old one under
    // that name with a suffix ("Uninstall.exe.new", "Uninstall.exe.old"),
    // which is no name for a file of the game either.
    std::string folderSeen;
    for (const PackedFile& file : scan.files) {
        const std::size_t slash = file.name.find('/');
        if (!IsUninstallerName(AsciiFolded(file.name.substr(0, slash)), uninstallerName)) {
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
        std::vector<const PackedFile*> largest;
        for (const PackedFile& file : scan.files) {
            largest.push_back(&file);
        }
        const std::size_t named = std::min<std::size_t>(largest.size(), 5);
        std::partial_sort(largest.begin(), largest.begin() + named, largest.end(),
                          [](const PackedFile* a, const PackedFile* b) { return a->size > b->size; });
        std::string names;
        for (std::size_t i = 0; i < named; ++i) {
            names += (i ? ", '" : "'") + Shown(largest[i]->shownName) + "' (" + ShownSize(largest[i]->size) + ")";
        }
        scan.problems.push_back({Finding::kArchiveTooLarge, std::string(),
                                 "refused the folder: the archive would be " + ShownSize(size) + ", " +
                                     ShownSize(size - kMaxArchiveSize) +
                                     " too much: at most 1 GiB fits in a 32-bit installer; its largest files: " +
                                     names +
                                     "\ntarnpack:   to fix: leave out of the folder what the game can do "
                                     "without (videos, other languages, tools) and ship it apart, or "
                                     "compress the game's own data"});
    }
    return scan;
}

}  // namespace tarnpack
