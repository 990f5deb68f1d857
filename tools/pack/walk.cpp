#include "walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "names.h"

#include "ground/payload_archive.h"
#include "ground/product.h"
#include "ground/side_suffix.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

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
            case fs::file_type::symlink: {
                // cp -rL, the way out for links, stops at a link whose
                // target is missing: those are named apart, with the target.
                std::error_code targetError;
                if (fs::exists(child, targetError)) {
                    Problem(Finding::kSymbolicLink, shownName);
                } else {
                    const std::string target = fs::read_symlink(child, targetError).string();
                    Problem(Finding::kBrokenLink, shownName, "to '" + Shown(target) + "'");
                }
                break;
            }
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
            Problem(Finding::kFileTooLarge, shownName, ShownSize(size));
        }
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            Problem(Finding::kCannotRead, shownName, std::strerror(errno));
        }
        // A reinstall writes the new file under the name with a side suffix
        // first, beside the file there; a file of the game's under such a
        // name would be taken for one.
        if (nameUsable && EndsInAnySideSuffix(name.data(), static_cast<unsigned>(name.size()))) {
            Problem(Finding::kSideName, shownName);
        }
        // The side name is the longest path the installer makes for the file.
        const std::size_t longest = LongestDefaultFolderLength() + name.size() + kSideSuffixLength;
        if (nameUsable && name.size() > kArchiveMaxNameLength) {
            Problem(Finding::kNameTooLong, shownName, std::to_string(name.size()) + " bytes");
        } else if (nameUsable && longest > kMaxPathLength) {
            Warning(Finding::kLongPath, shownName, std::to_string(longest) + " characters");
        }
        PackedFile file;
        file.name = name;
        file.shownName = shownName;
        file.source = path;
        file.size = size;
        scan.files.push_back(file);
    }
};

}  // namespace

FolderScan WalkFolder(const fs::path& folder, const ScanOptions& options)
{
    Scanner scanner;
    scanner.options = options;
    scanner.Walk(folder, std::string(), std::string(), true);
    return std::move(scanner.scan);
}

}  // namespace tarnpack
