#include "installation/program_file.h"

#include "ground/bounded_text.h"
#include "ground/payload_archive.h"
#include "ground/product.h"
#include "ground/program_image.h"

bool MapProgramFile(const wchar_t* path, ProgramFile* program)
{
    program->file = INVALID_HANDLE_VALUE;
    program->mapping = nullptr;
    program->bytes = nullptr;
    program->size = 0;
    // Shared for deleting too: the file may be renamed or removed once it is
    // no longer needed, and another reader is no threat to a read.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    // An empty file cannot be mapped, and no program of ours reaches 4 GiB.
    HANDLE mapping = nullptr;
    if (size != INVALID_FILE_SIZE && size != 0 && sizeHigh == 0) {
        mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    }
    const void* view = mapping == nullptr ? nullptr : MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        if (mapping != nullptr) {
            CloseHandle(mapping);
        }
        CloseHandle(file);
        return false;
    }
    program->file = file;
    program->mapping = mapping;
    program->bytes = static_cast<const unsigned char*>(view);
    program->size = size;
    return true;
}

void UnmapProgramFile(ProgramFile* program)
{
    if (program->bytes != nullptr) {
        UnmapViewOfFile(program->bytes);
        CloseHandle(program->mapping);
        CloseHandle(program->file);
    }
    program->file = INVALID_HANDLE_VALUE;
    program->mapping = nullptr;
    program->bytes = nullptr;
    program->size = 0;
}

static bool s_carriesMainExe;

static bool NoteMainExe(void*, const ArchiveEntry& entry)
{
    if (equalsIgnoringAsciiCase(entry.name, kMainExeName)) {
        s_carriesMainExe = true;
    }
    return true;
}

bool CarriesOurArchive(const ProgramFile& program, PayloadBytes* archive)
{
    archive->bytes = nullptr;
    archive->size = 0;
    const unsigned char* bytes = nullptr;
    unsigned size = 0;
    if (program.bytes == nullptr || !FindPayloadInImage(program.bytes, program.size, &bytes, &size)) {
        return false;
    }
    // Anything else under our names, or an archive cut short, is no
    // installer of ours.
    s_carriesMainExe = false;
    if (WalkArchive(bytes, size, NoteMainExe, nullptr) != kArchiveComplete || !s_carriesMainExe) {
        return false;
    }
    archive->bytes = bytes;
    archive->size = size;
    return true;
}
