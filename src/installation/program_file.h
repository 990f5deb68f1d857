// A program file of ours read as plain data: mapped, never loaded or run, so
// that neither its code nor its libraries come into play, and every offset
// in it is checked before it is followed (ground/program_image.h).
#pragma once

#include <windows.h>

#include "system/payload_resource.h"

struct ProgramFile {
    HANDLE file;
    HANDLE mapping;
    const unsigned char* bytes;
    DWORD size;
};

// Maps the file at `path` for reading. False (and nothing held) when it
// cannot be opened, is empty, a folder, 4 GiB or more, or cannot be mapped.
bool MapProgramFile(const wchar_t* path, ProgramFile* program);

// Releases what MapProgramFile took; a program never mapped is left alone.
void UnmapProgramFile(ProgramFile* program);

// True when the mapped file is an installer of ours: it carries a payload
// archive that reads whole, with the main program at its root. *archive
// then views it.
bool CarriesOurArchive(const ProgramFile& program, PayloadBytes* archive);
