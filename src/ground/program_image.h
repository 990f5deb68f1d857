// The payload archive inside a program file's bytes, found without loading
// the program: an earlier version's uninstaller, or a copy of ours left
// behind, is read as plain data. Pure logic over the bytes; every offset and
// size the file declares is checked against the bytes there are, since a
// file cut short (a copy that was stopped) still declares its whole size.
#pragma once

// True when `file` (`size` bytes) is a 32-bit Windows program whose
// resources hold RT_RCDATA IDR_PAYLOAD, with every byte of the resource
// directory walked and of the resource itself inside the file; *archive and
// *archiveSize then view the resource's bytes. False for anything else, with
// *archive null and *archiveSize 0.
bool FindPayloadInImage(const unsigned char* file, unsigned size, const unsigned char** archive,
                        unsigned* archiveSize);
