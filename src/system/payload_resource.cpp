#include "system/payload_resource.h"

#include "ground/resource.h"

// The resource script's LANGUAGE statement and the packer store every
// resource under this one language.
static_assert(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US) == RESOURCE_LANGUAGE,
              "resources are English (United States)");

bool OpenPayload(HMODULE module, PayloadBytes* payload)
{
    payload->bytes = nullptr;
    payload->size = 0;
    // Looked up without naming a language: the one stored copy is found
    // whatever the user's language is.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDR_PAYLOAD), RT_RCDATA);
    if (found == nullptr) {
        return false;
    }
    DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr || size < kArchiveHeaderSize) {
        return false;
    }
    // The resource stays mapped for the module's lifetime; there is nothing
    // to unlock or free afterwards.
    const void* bytes = LockResource(loaded);
    if (bytes == nullptr) {
        return false;
    }
    payload->bytes = static_cast<const unsigned char*>(bytes);
    payload->size = size;
    return true;
}

ArchiveWalkResult WalkPayload(HMODULE module, ArchiveEntryHandler handler, void* context)
{
    PayloadBytes payload;
    if (!OpenPayload(module, &payload)) {
        return kArchiveUnreadable;
    }
    return WalkArchive(payload.bytes, payload.size, handler, context);
}
