// libFuzzer target: the payload archive walk on arbitrary bytes, and the
// same bytes taken as a program file whose payload resource is looked for
// (an earlier version's uninstaller, read as data). Besides the sanitizers'
// checks, every entry handed over must keep the walk's promises, and a
// payload found must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ground/payload_archive.h"
#include "ground/program_image.h"

namespace {

struct Bounds {
    const unsigned char* begin;
    const unsigned char* end;
    const unsigned char* lastData;
    unsigned handed;
    unsigned stopAt;
};

bool Check(void* context, const ArchiveEntry& entry)
{
    Bounds& b = *static_cast<Bounds*>(context);
    // The view lies inside the input, after the previous entry's.
    if (entry.data < b.begin || entry.data > b.end ||
        entry.dataLength > static_cast<std::size_t>(b.end - entry.data) || entry.data <= b.lastData) {
        std::abort();
    }
    b.lastData = entry.data;
    // The name is terminated within its buffer, holds single-byte units
    // only, and carries no '/'.
    unsigned length = 0;
    while (length <= kArchiveMaxNameLength && entry.name[length] != 0) {
        if (entry.name[length] == L'/' || entry.name[length] > 0xFF) {
            std::abort();
        }
        ++length;
    }
    if (length > kArchiveMaxNameLength) {
        std::abort();
    }
    // Touch every data byte, so that a bad view is a sanitizer report.
    volatile unsigned char sink = 0;
    for (unsigned i = 0; i < entry.dataLength; ++i) {
        sink = sink ^ entry.data[i];
    }
    return ++b.handed != b.stopAt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    // The last byte, when there is one, also picks the entry at which the
    // handler says stop (0: never), so caller failure is explored as well.
    Bounds bounds{data, data + size, nullptr, 0, size == 0 ? 0u : data[size - 1] % 8u};
    ArchiveWalkResult result = WalkArchive(size == 0 ? nullptr : data, static_cast<unsigned>(size), Check, &bounds);
    if (result == kArchiveCallerFailed && (bounds.stopAt == 0 || bounds.handed != bounds.stopAt)) {
        std::abort();
    }
    if (result == kArchiveUnreadable) {
        std::abort();
    }

    const unsigned char* payload = nullptr;
    unsigned payloadSize = 0;
    if (FindPayloadInImage(size == 0 ? nullptr : data, static_cast<unsigned>(size), &payload, &payloadSize)) {
        if (payload < data || payload > data + size || payloadSize > static_cast<std::size_t>(data + size - payload)) {
            std::abort();
        }
        Bounds inner{payload, payload + payloadSize, nullptr, 0, 0};
        WalkArchive(payloadSize == 0 ? nullptr : payload, payloadSize, Check, &inner);
    } else if (payload != nullptr || payloadSize != 0) {
        std::abort();
    }
    return 0;
}
