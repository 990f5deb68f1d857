#pragma once

// Writes every file of the program's payload archive under `installDir`,
// creating the folders the names need. False when the archive cannot be
// opened, is malformed, or a file cannot be written in full; files written
// before the failure stay on disk.
bool ExtractPayload(const wchar_t* installDir);
