// Which install folders and archive names the installer writes to: pure
// text rules, no system calls.
#pragma once

// True when `folder`, used exactly as typed, names one folder whatever the
// current folder or drive is, and one that can be uninstalled again:
//   - "X:" then '\' or '/' (X a letter A to Z), or "\\server\share" then a
//     separator ('/' counts as '\' throughout);
//   - at least one level after that, so neither a drive root nor a share root;
//   - no level ending in a blank or a dot (Windows drops them, so the folder
//     would be made under another name, and "." and ".." are such levels);
//   - no double quote and no control unit (the uninstaller refuses a folder
//     with them, and Windows names cannot hold them).
// Doubled separators are taken as one, as Windows takes them. The long-path
// and device forms "\\?\" and "\\.\" are refused: '/' is no separator there,
// and the folder goes into shortcuts and the uninstall command as typed.
bool IsUsableInstallFolder(const wchar_t* folder);

// True when every level of an archive entry's converted name ('\' between
// levels) is a name of its own: not empty (a leading, doubled or trailing
// separator) and not made only of dots and blanks ("." and ".." above all,
// which Windows turns into the folder itself or its parent). Only such names
// stay below the install folder, and only their folders nest the way the
// installer's clean-up after a failed run relies on.
bool IsPlainEntryName(const wchar_t* name);
