// Forced into every unit of the fault-sweep build of the installer (-include):
// each call that changes the disk or the registry, starts a process or tells
// the user something goes through a counting wrapper (fault_seam.cpp) that
// can make the n-th such call fail or end the process there.
//
// The system headers the program uses come first and whole, so that their
// declarations keep the real names; only the calls in the program's own code
// are renamed.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

HANDLE FaultCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                        DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL FaultWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
BOOL FaultDeleteFileW(LPCWSTR name);
BOOL FaultMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL FaultMoveFileW(LPCWSTR from, LPCWSTR to);
BOOL FaultCreateHardLinkW(LPCWSTR link, LPCWSTR existing, LPSECURITY_ATTRIBUTES security);
BOOL FaultReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                       LPVOID reserved);
BOOL FaultFlushFileBuffers(HANDLE file);
BOOL FaultSetEndOfFile(HANDLE file);
BOOL FaultCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
BOOL FaultSetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL FaultCreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
BOOL FaultRemoveDirectoryW(LPCWSTR name);
LONG FaultRegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                          REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG FaultRegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG FaultRegDeleteKeyW(HKEY key, LPCWSTR subKey);
LONG FaultRegDeleteValueW(HKEY key, LPCWSTR name);
HRESULT FaultCoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                              LPVOID* object);
BOOL FaultCreateProcessW(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processSecurity,
                         LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags, LPVOID environment,
                         LPCWSTR workDir, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
HINSTANCE FaultShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR workDir,
                             INT show);
int FaultMessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

#ifndef TW_FAULT_SEAM_ITSELF
#define CreateFileW FaultCreateFileW
#define WriteFile FaultWriteFile
#define DeleteFileW FaultDeleteFileW
#define MoveFileExW FaultMoveFileExW
#define MoveFileW FaultMoveFileW
#define CreateHardLinkW FaultCreateHardLinkW
#define ReplaceFileW FaultReplaceFileW
#define FlushFileBuffers FaultFlushFileBuffers
#define SetEndOfFile FaultSetEndOfFile
#define CopyFileW FaultCopyFileW
#define SetFileAttributesW FaultSetFileAttributesW
#define CreateDirectoryW FaultCreateDirectoryW
#define RemoveDirectoryW FaultRemoveDirectoryW
#define RegCreateKeyExW FaultRegCreateKeyExW
#define RegSetValueExW FaultRegSetValueExW
#define RegDeleteKeyW FaultRegDeleteKeyW
#define RegDeleteValueW FaultRegDeleteValueW
#define CoCreateInstance FaultCoCreateInstance
#define CreateProcessW FaultCreateProcessW
#define ShellExecuteW FaultShellExecuteW
#define MessageBoxW FaultMessageBoxW
#endif
