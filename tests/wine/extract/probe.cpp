// extract_probe: runs the installer's own extraction and directory-tree code
// on the archive this program carries as its resource 10, and reports the
// result as its exit code (0 true, 1 false, 2 bad usage).
//
//   extract_probe extract <folder>   ExtractPayload(folder), then
//                                    CommitExtraction and DropReplacedFiles
//                                    as a whole install does
//   extract_probe undo <folder>      the same, and when the extraction or
//                                    the commit fails UndoExtraction(folder),
//                                    as a failed install does
//   extract_probe tree <path>        EnsureDirectoryTree(path)
//   extract_probe hold <file> <flag> <sharing>
//                                    opens <file> and keeps it open until
//                                    <flag>, which it creates once the file is
//                                    open, is deleted (at most two minutes).
//                                    <sharing> "none": read and write access,
//                                    no sharing; "all": read access only,
//                                    sharing read, write and delete.
#include <windows.h>

#include "system/program.h"
#include "install/directory_tree.h"
#include "install/extract.h"

HINSTANCE g_module;

static int Hold(const wchar_t* file, const wchar_t* flag, const wchar_t* sharing)
{
    const bool shareAll = lstrcmpW(sharing, L"all") == 0;
    HANDLE held = CreateFileW(file, shareAll ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                              shareAll ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE : 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 3;
    }
    HANDLE marker = CreateFileW(flag, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
        return 3;
    }
    CloseHandle(marker);
    for (int i = 0; i < 2400 && GetFileAttributesW(flag) != INVALID_FILE_ATTRIBUTES; ++i) {
        Sleep(50);
    }
    CloseHandle(held);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    g_module = GetModuleHandleW(nullptr);
    if (argc == 3 && lstrcmpW(argv[1], L"extract") == 0) {
        if (!ExtractPayload(argv[2]) || !CommitExtraction(argv[2])) {
            return 1;
        }
        DropReplacedFiles(argv[2]);
        return 0;
    }
    if (argc == 3 && lstrcmpW(argv[1], L"undo") == 0) {
        if (ExtractPayload(argv[2]) && CommitExtraction(argv[2])) {
            DropReplacedFiles(argv[2]);
            return 0;
        }
        UndoExtraction(argv[2]);
        return 1;
    }
    if (argc == 3 && lstrcmpW(argv[1], L"tree") == 0) {
        return EnsureDirectoryTree(argv[2]) ? 0 : 1;
    }
    if (argc == 5 && lstrcmpW(argv[1], L"hold") == 0) {
        return Hold(argv[2], argv[3], argv[4]);
    }
    return 2;
}
