// The compiler emits calls to these for structure copies and zero-filled
// locals even in freestanding code; without a C run-time the program supplies
// them. The build compiles this file with loop-to-call rewriting disabled, or
// GCC would turn these very loops into calls to themselves.
#include <stddef.h>

extern "C" void* memset(void* destination, int value, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    while (count-- != 0) {
        *out++ = static_cast<unsigned char>(value);
    }
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    while (count-- != 0) {
        *out++ = *in++;
    }
    return destination;
}
