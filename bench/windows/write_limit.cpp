// The least work an installer of this payload can do: every archive entry
// written with one CreateFileW and one WriteFile straight from the loaded
// resource, folders created only when a file cannot be created for want of
// one, then one CopyFileW of the program itself (an uninstaller that is a copy
// of the whole program writes the payload's bytes a second time). Nothing is
// checked that the outcome does not need.
//
//   write_limit.exe <folder>
#include <windows.h>

namespace {

wchar_t g_path[1200];
unsigned g_rootLength;

unsigned Append(unsigned at, const wchar_t* text)
{
    while (*text && at < 1199) {
        g_path[at++] = *text++;
    }
    g_path[at] = 0;
    return at;
}

// Only reached when CreateFileW reports a missing folder, which happens once
// for each folder of the payload.
void CreateParents(unsigned length)
{
    for (unsigned i = 3; i < length; ++i) {
        if (g_path[i] == L'\\') {
            g_path[i] = 0;
            CreateDirectoryW(g_path, nullptr);
            g_path[i] = L'\\';
        }
    }
}

bool WriteEntry(const unsigned char* name, unsigned nameLength,
                const unsigned char* data, DWORD dataLength)
{
    unsigned at = g_rootLength;
    for (unsigned i = 0; i < nameLength && at < 1199; ++i) {
        g_path[at++] = name[i] == '/' ? L'\\' : static_cast<wchar_t>(name[i]);
    }
    g_path[at] = 0;
    HANDLE file = CreateFileW(g_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        CreateParents(at);
        file = CreateFileW(g_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD done = 0;
    bool ok = dataLength == 0 || (WriteFile(file, data, dataLength, &done, nullptr) &&
                                  done == dataLength);
    CloseHandle(file);
    return ok;
}

unsigned Read16(const unsigned char* p) { return p[0] | p[1] << 8; }
DWORD Read32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

int Run()
{
    const wchar_t* cmd = GetCommandLineW();
    if (*cmd == L'"') {
        for (++cmd; *cmd && *cmd != L'"'; ++cmd) {
        }
        if (*cmd) {
            ++cmd;
        }
    } else {
        while (*cmd && *cmd != L' ') {
            ++cmd;
        }
    }
    while (*cmd == L' ') {
        ++cmd;
    }
    if (!*cmd) {
        return 2;
    }
    g_rootLength = Append(0, cmd);
    g_rootLength = Append(g_rootLength, L"\\");

    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const unsigned char* p = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(self, found) : 0;
    if (!p || size < 4) {
        return 3;
    }
    DWORD count = Read32(p);
    DWORD at = 4;
    for (DWORD i = 0; i < count; ++i) {
        if (size - at < 6) {
            return 3;
        }
        unsigned nameLength = Read16(p + at);
        DWORD dataLength = Read32(p + at + 2);
        if (size - at - 6 < nameLength || size - at - 6 - nameLength < dataLength) {
            return 3;
        }
        if (!WriteEntry(p + at + 6, nameLength, p + at + 6 + nameLength, dataLength)) {
            return 4;
        }
        at += 6 + nameLength + dataLength;
    }
    wchar_t own[1024];
    if (GetModuleFileNameW(nullptr, own, 1024)) {
        Append(g_rootLength, L"Uninstall.exe");
        CopyFileW(own, g_path, FALSE);
    }
    return 0;
}

}  // namespace

extern "C" void __stdcall BenchEntry()
{
    ExitProcess(static_cast<UINT>(Run()));
}
