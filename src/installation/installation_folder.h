// Which folder counts as an installation of the product. The installer asks it
// before it writes into a folder, the uninstaller before it deletes from one.
#pragma once

// True when `folder` holds the installed uninstaller and the main program side
// by side, both as files. A folder that merely shares one of the names (the
// player's own "Uninstall.exe" of another program, say) does not count.
bool IsInstallationFolder(const wchar_t* folder);
