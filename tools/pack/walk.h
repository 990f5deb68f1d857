// tarnpack: the walk through the folder to pack.
#pragma once

#include <filesystem>

#include "packer.h"

namespace tarnpack {

// Every entry under `folder`, each folder's entries in the byte order of
// their names: the regular files (not yet in archive order), and the
// problems and warnings of each entry and name on its own. What concerns the
// folder as a whole (its main program, the archive's order and size) is left
// to ScanFolder.
FolderScan WalkFolder(const std::filesystem::path& folder, const ScanOptions& options);

}  // namespace tarnpack
