#include "installation/file_bytes.h"

// Small enough to stay in the processor's cache between the read into it and
// the comparison.
static unsigned char s_compareBuffer[64u << 10];

Comparison ReadAndCompare(HANDLE file, const unsigned char* data, DWORD length, BusyHandler whileBusy)
{
    DWORD compared = 0;
    while (compared < length) {
        if (whileBusy != nullptr && !whileBusy()) {
            return kUnread;
        }
        DWORD got = 0;
        if (!ReadFile(file, s_compareBuffer, sizeof(s_compareBuffer), &got, nullptr)) {
            return kUnread;
        }
        if (got == 0 || got > length - compared) {
            return kOtherBytes;
        }
        for (DWORD i = 0; i < got; ++i) {
            if (s_compareBuffer[i] != data[compared + i]) {
                return kOtherBytes;
            }
        }
        compared += got;
    }
    return kSameBytes;
}
