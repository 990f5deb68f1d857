// Which names an archive carries, looked up in constant time: an upgrade asks
// it once for every entry of the earlier archive, and archives hold thousands.
// Pure logic over the archive's bytes; the table lives in fixed storage.
#pragma once

#include "ground/payload_archive.h"

// Indexes every entry name of the archive at `bytes`, replacing any earlier
// index. False (and an empty index) when the archive is malformed or counts
// more than kArchiveMaxEntries entries. The bytes must stay in place while
// the index is used.
bool IndexArchiveNames(const unsigned char* bytes, unsigned size);

// True when the indexed archive carries a name equal to the `length` stored
// bytes at `name` under FoldNameByte. A name ends at its first 0 byte, as the
// reader cuts it.
bool IndexCarriesName(const unsigned char* name, unsigned length);

// The same question of another archive, the one at `bytes` (`size` bytes),
// without an index: a look over it in memory, for the few names asked about
// while the index holds another archive's, from inside a walk too. An entry
// that breaks the format ends the look.
bool ArchiveCarriesName(const unsigned char* bytes, unsigned size, const unsigned char* name, unsigned length);
