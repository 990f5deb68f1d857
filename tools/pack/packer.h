// tarnpack: packs a folder into the installer's payload archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarnpack {

// The largest archive the packer writes. The archive becomes a resource of a
// 32-bit program, and Windows maps the whole image, resource included, into
// one contiguous range of a 2 GiB user address space that the system DLLs,
// the stacks and the process heap already break up; on Windows XP the largest
// free range of a fresh GUI process is typically well under 2 GiB and can be
// below 1.5 GiB. 1 GiB leaves room for that and for the shell libraries the
// installer loads later.
inline constexpr std::uint64_t kMaxArchiveSize = std::uint64_t(1) << 30;
// A file's length is stored in 32 bits.
inline constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFu;

struct PackedFile {
    std::string name;  // archive name: ISO 8859-1 bytes, '/' between levels
    std::string shownName;  // the Linux relative name, for messages
    std::filesystem::path source;
    std::uint64_t size = 0;
};

// Every kind of problem the packer reports. The report gives one line per
// kind, with the count and the first few names, then what to do about it.
enum class Finding {
    // refusals: each one stops the archive from being written
    kNoMainProgram,
    kMainNotAProgram,
    kUninstallerName,
    kSideName,
    kNotUtf8,
    kBeyondLatin1,
    kControlCharacter,
    kForbiddenCharacter,
    kTrailingDotOrSpace,
    kReservedName,
    kSameNameIgnoringCase,
    kNameTooLong,
    kFileTooLarge,
    kSymbolicLink,
    kBrokenLink,
    kDevice,
    kFifo,
    kSocket,
    kOtherType,
    kCannotExamine,
    kCannotRead,
    kCannotList,
    kVersionControl,
    kTooManyFiles,
    kArchiveTooLarge,
    // warnings: reported, but the archive is written
    kEmptyFolder,
    kLongPath,
    kVersionControlPacked,
};

struct Problem {
    Finding kind;
    std::string name;    // the Linux relative name, as shown
    std::string detail;  // what about it, shown after the name; may be empty
};

struct ScanOptions {
    // Pack version-control folders (.git and the like) instead of refusing them.
    bool allowVersionControl = false;
};

struct FolderScan {
    std::vector<PackedFile> files;  // in archive order
    std::vector<Problem> problems;  // each one refuses the folder
    std::vector<Problem> warnings;  // reported, but the archive is written
};

// What the build shows for a name: printable bytes as they are, the rest as
// \xNN, so that a message can name a file whose name is not valid UTF-8.
std::string Shown(const std::string& raw);

// Why a Linux file name (one level, raw bytes) cannot be carried to Windows:
// true when it can, and then `latin1` holds its archive form; otherwise
// `kind` and `detail` say why.
bool CheckNameComponent(const std::string& component, std::string* latin1, Finding* kind,
                        std::string* detail);

// Lists and checks every file under `folder`; reads nothing but metadata,
// except that each file is opened once to be sure it can be read, and the
// main program's first bytes are read to see that it is a Windows program.
FolderScan ScanFolder(const std::filesystem::path& folder, const ScanOptions& options = {});

// Writes the findings, one line per kind, to `err`: first the warnings, then
// the refusals, each kind followed by what to do about it. A kind with more
// names than a line shows has all of them written to `fullList`, one a line,
// and its line names that file; with no such kind `fullList` is not written.
void ReportFindings(const FolderScan& scan, const std::filesystem::path& folder,
                    const std::filesystem::path& fullList, std::ostream& err);

// Where the full list of names goes for the output `output`.
std::filesystem::path FullListPath(const std::filesystem::path& output);

// The size the archive of `files` will have.
std::uint64_t ArchiveSize(const std::vector<PackedFile>& files);

// Writes the archive to a temporary file next to `archive` and renames it into
// place, so a failure leaves no archive behind (and an existing one as it
// was). With `onlyIfChanged`, an existing archive with the same bytes is left
// untouched. Problems go to `err`; false on failure.
bool WriteArchive(const std::vector<PackedFile>& files, const std::filesystem::path& archive,
                  bool onlyIfChanged, std::ostream& out, std::ostream& err);

}  // namespace tarnpack
