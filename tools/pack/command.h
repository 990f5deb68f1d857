// tarnpack: the command, apart from the packer's types, so that the program's
// entry compiles without them.
#pragma once

#include <iosfwd>

namespace tarnpack {

// The command line in any of its three forms (an archive, an installer with
// --program, a build's listing with --listing; the usage text in packer.cpp
// spells them out). Returns the exit code.
int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace tarnpack
