// The command line of the hidden process that removes the install folder
// once the uninstaller has ended.
#pragma once

#include "ground/bounded_text.h"

typedef BoundedText<2048> RemovalCommand;

// True when `text` can stand inside the command's double quotes: it is not
// empty and holds no double quote (which would end the quotes early) and no
// control unit (a line break would end the interpreter's line).
bool IsQuotableInRemovalCommand(const wchar_t* text);

// How many rounds the removal waits at most, about a second each: long
// enough for an uninstaller whose last box is still open for a while, short
// enough that a removal whose uninstaller was stopped before it renamed
// itself does not linger.
inline constexpr wchar_t kRemovalRoundsText[] = L"60";
// The round by which the uninstaller's file must have been seen under its
// retired name: one that has not renamed itself by then was stopped, and the
// removal has nothing to do.
inline constexpr wchar_t kRemovalGraceRoundsText[] = L"10";

// Composes, for the interpreter started by its full path, one line of one
// loop (shown here over several lines; R is "<folder>\<uninstallerName>",
// A "<folder>\<alsoName>"):
//
//   cmd.exe /d /e:on /v:off /s /c "set "TWGONE=" & set "TWSEEN=" &
//     for /l %i in (1,1,60) do (
//       (if not defined TWGONE "<systemDir>\ping.exe" -n 2 127.0.0.1 >nul)
//       & (if not defined TWSEEN if %i geq 10 set "TWGONE=1")
//       & (if not defined TWGONE if exist "R" set "TWSEEN=1")
//       & (if not defined TWGONE if defined TWSEEN del /f /q "R" ["A"])
//       & (if not defined TWGONE if defined TWSEEN if not exist "R" set "TWGONE=1"))
//     & rd "<folder>""
//
// Each round lets about a second pass, then deletes the uninstaller's file
// under `uninstallerName` once it has been there (the uninstaller renames
// itself only after it has started the removal), and another name of the
// same file with it (`alsoName`, or none when null). Until the uninstaller's process
// has ended its file cannot be deleted, and the next round tries again; so
// does a round that found the file held by something else (a virus scanner
// looking at the program that just ended, say). Once the file is seen gone,
// or when it has not come by the tenth round, the remaining rounds do
// nothing. `rd` without /s removes the folder only
// when nothing is left in it.
//
// False, with `line` emptied, when an input is empty or holds a double quote
// or a control unit, or when the whole line would not fit: a cut command
// must never run.
bool ComposeRemovalCommand(RemovalCommand& line, const wchar_t* systemDir, const wchar_t* folder,
                           const wchar_t* uninstallerName, const wchar_t* alsoName = nullptr);
