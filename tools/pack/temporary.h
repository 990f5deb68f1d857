// tarnpack: the temporary file beside each output, renamed into place when
// it is complete.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace tarnpack {

// While a temporary file is being written, an interrupt (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE) deletes it before the packer ends; ReleaseTemporary once
// it has been renamed into place or removed.
void HoldTemporary(const std::filesystem::path& temp);
void ReleaseTemporary();

// The packer's temporary files are `<archive>.tmp<pid>`. Removes those of
// processes that no longer run (left by a packer that was killed outright).
void RemoveStaleTemporaries(const std::filesystem::path& archive);

// Renames `temp` over `target`; on failure says so on `err` and removes `temp`.
bool ReplaceWith(const std::filesystem::path& temp, const std::filesystem::path& target, std::ostream& err);

}  // namespace tarnpack
