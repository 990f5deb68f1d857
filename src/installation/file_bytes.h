// Whether a file holds given bytes: the clean-up asks it of an earlier
// version's file before deleting it, the extraction of a file under a taken
// name before writing it again.
#pragma once

#include <windows.h>

#include "installation/busy_handler.h"

enum Comparison { kSameBytes, kOtherBytes, kUnread };

// Reads `length` bytes of the open `file` from where it stands (the caller
// has checked its size) and compares them with those at `data`: kSameBytes
// or kOtherBytes (other bytes, or the file ends first); kUnread when a read
// failed or `whileBusy` said stop.
Comparison ReadAndCompare(HANDLE file, const unsigned char* data, DWORD length, BusyHandler whileBusy);
