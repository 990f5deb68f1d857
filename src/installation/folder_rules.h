// Which install folders the installer writes to: a pure text rule, no system
// calls. Archive entry names have theirs in ground/contained_name.h.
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

