// Library search order for a program that is usually started from a downloads
// folder.
#pragma once

// Takes the working folder, and where the system allows it the program's own
// folder, out of the search for libraries that are loaded later, on demand
// (the folder picker, the shell's link object and the message box pull in
// several), so that a file planted next to the downloaded program under such
// a name is not loaded into it.
// Call it before any window or COM object exists.
void RestrictLibrarySearch();
