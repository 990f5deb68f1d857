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
// A name's length is stored in 16 bits, and the reader accepts 1 to 511 bytes.
inline constexpr std::size_t kMaxNameLength = 511;
inline constexpr char kMainExeName[] = "Tarnwhistle.exe";

struct PackedFile {
    std::string name;  // archive name: ISO 8859-1 bytes, '/' between levels
    std::string shownName;  // the Linux relative name, for messages
    std::filesystem::path source;
    std::uint64_t size = 0;
};

struct FolderScan {
    std::vector<PackedFile> files;  // in archive order
    std::vector<std::string> problems;  // each one refuses the folder
    std::vector<std::string> warnings;  // reported, but the archive is written
};

// Why a Linux file name (one level, raw bytes) cannot be carried to Windows,
// or empty when it can; on success `latin1` holds its archive form.
std::string CheckNameComponent(const std::string& component, std::string* latin1);

// Lists and checks every file under `folder`; reads nothing but metadata,
// except that each file is opened once to be sure it can be read.
FolderScan ScanFolder(const std::filesystem::path& folder);

// The size the archive of `files` will have.
std::uint64_t ArchiveSize(const std::vector<PackedFile>& files);

// Writes the archive to a temporary file next to `archive` and renames it into
// place, so a failure leaves no archive behind (and an existing one as it
// was). With `onlyIfChanged`, an existing archive with the same bytes is left
// untouched. Problems go to `err`; false on failure.
bool WriteArchive(const std::vector<PackedFile>& files, const std::filesystem::path& archive,
                  bool onlyIfChanged, std::ostream& out, std::ostream& err);

// The command: tarnpack [--update] <folder> <archive>. Returns the exit code.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarnpack
