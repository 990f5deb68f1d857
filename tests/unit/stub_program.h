// The least the packer takes for a Windows program, for test folders.
#pragma once

#include <string>

// "MZ", the offset of the PE signature at 0x3C, and the signature there;
// `tail` follows it.
inline std::string StubProgram(const std::string& tail = std::string())
{
    std::string exe = "MZ" + std::string(0x3A, '\0') + std::string("\x40\0\0\0", 4) + std::string("PE\0\0", 4);
    return exe + tail;
}
