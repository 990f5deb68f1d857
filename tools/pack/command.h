// tarnpack: the command, apart from the packer's types, so that the program's
// entry compiles without them.
#pragma once

#include <iosfwd>

namespace tarnpack {

// The command: tarnpack [--update] [--allow-vcs] <folder> <archive>.
// Returns the exit code.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarnpack
