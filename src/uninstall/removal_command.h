// The command line of the hidden process that removes the install folder
// once the uninstaller has ended.
#pragma once

#include "core/bounded_text.h"

typedef BoundedText<2048> RemovalCommand;

// True when `text` can stand inside the command's double quotes: it is not
// empty and holds no double quote (which would end the quotes early) and no
// control unit (a line break would end the interpreter's line).
bool IsQuotableInRemovalCommand(const wchar_t* text);

// Composes, for the interpreter started by its full path, one line of two
// rounds of the same three commands:
//
//   cmd.exe /d /v:off /s /c ""<systemDir>\ping.exe" -n 3 127.0.0.1 >nul
//       & del /f /q "<folder>\<uninstallerName>" & rd "<folder>" & <again>"
//
// The ping lets about two seconds pass, by which time the uninstaller has
// ended and its file can be deleted; `rd` without /s removes the folder only
// when nothing is left in it. The second round catches a file that something
// still held open at the first (a virus scanner looking at the program that
// just ended, say); after a first round that succeeded it finds nothing to
// do.
//
// False, with `line` emptied, when an input is empty or holds a double quote
// or a control unit, or when the whole line would not fit: a cut command
// must never run.
bool ComposeRemovalCommand(RemovalCommand& line, const wchar_t* systemDir, const wchar_t* folder,
                           const wchar_t* uninstallerName);
