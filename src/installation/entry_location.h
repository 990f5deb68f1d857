// Whose uninstall entry it is: the one per-user key names a single folder in
// its "InstallLocation", written as the user typed it. The file system is
// asked first (NameSameFolder); this comparison of the texts is what is left
// where it cannot tell.
#pragma once

// True when `location` (the stored value) and `folder` (this uninstaller's
// folder) name the same folder as far as the text can tell: the letters A to
// Z compared without case, '/' taken as '\', and one trailing separator on
// either side ignored. Every other unit must agree exactly; an empty
// location names no folder.
bool LocationNamesFolder(const wchar_t* location, const wchar_t* folder);
