// The running program's own file, as the system names it.
#pragma once

#include "ground/bounded_text.h"

// Reads the path into `path`, terminated even where Windows XP leaves a cut
// result unterminated. True only when it came whole: a path cut to the
// buffer could name some other file. `*reported`, when given, gets what
// GetModuleFileNameW returned (the buffer's size for a cut path).
bool ReadOwnPath(PathText& path, unsigned* reported = nullptr);
