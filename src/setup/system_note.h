// The one-line note the setup window shows first, about the display mode the
// product will use on this system. Pure logic: no system calls.
#pragma once

// The note for a system of that major version (GetVersion's low byte).
const wchar_t* SystemNoteForMajorVersion(unsigned majorVersion);
