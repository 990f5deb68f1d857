// Crafted payload archives and what the walk must make of each: the table of
// the walk's unit test, also written out as the fuzzer's seed corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ground/payload_archive.h"

namespace archive_cases {

typedef std::vector<unsigned char> Bytes;

// Builds archives field by field, so that any field can be made to lie.
struct Archive {
    Bytes bytes;

    Archive& u16(unsigned v)
    {
        bytes.push_back(v & 0xFF);
        bytes.push_back((v >> 8) & 0xFF);
        return *this;
    }
    Archive& u32(std::uint32_t v)
    {
        for (int s = 0; s < 32; s += 8) bytes.push_back((v >> s) & 0xFF);
        return *this;
    }
    Archive& raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A well-formed entry.
    Archive& entry(const std::string& name, const std::string& data)
    {
        return u16(static_cast<unsigned>(name.size())).u32(static_cast<std::uint32_t>(data.size())).raw(name).raw(data);
    }
};

struct Seen {
    std::wstring name;
    std::string data;
    bool operator==(const Seen& o) const { return name == o.name && data == o.data; }
};

struct WalkCase {
    const char* label;
    Bytes bytes;
    ArchiveWalkResult result;
    std::vector<Seen> handed;
    std::size_t failAt = SIZE_MAX;  // the entry the handler refuses, if any
};

inline std::string Repeat(char c, std::size_t n) { return std::string(n, c); }
inline std::wstring WRepeat(wchar_t c, std::size_t n) { return std::wstring(n, c); }

inline std::vector<WalkCase> Cases()
{
    std::vector<WalkCase> cases;
    cases.push_back({"count 0 succeeds at once", Archive().u32(0).bytes, kArchiveComplete, {}});
    cases.push_back({"count 0 ignores what follows", Archive().u32(0).raw("\xFF\xFF\xFF\xFF\xFF\xFF").bytes,
                     kArchiveComplete, {}});
    cases.push_back({"empty buffer", Bytes(), kArchiveMalformed, {}});
    cases.push_back({"3-byte buffer", Bytes{0, 0, 0}, kArchiveMalformed, {}});
    cases.push_back({"count 1, no header", Archive().u32(1).bytes, kArchiveMalformed, {}});
    cases.push_back({"count 1, 5 header bytes", Archive().u32(1).u16(1).raw("\0\0\0").bytes,
                     kArchiveMalformed, {}});
    cases.push_back({"count larger than entries present fails at the first missing header",
                     Archive().u32(3).entry("a", "1").entry("b", "22").bytes, kArchiveMalformed,
                     {{L"a", "1"}, {L"b", "22"}}});
    cases.push_back({"name length 0", Archive().u32(1).u16(0).u32(0).raw("x").bytes, kArchiveMalformed, {}});
    cases.push_back({"name length 511 accepted", Archive().u32(1).entry(Repeat('n', 511), "d").bytes,
                     kArchiveComplete, {{WRepeat(L'n', 511), "d"}}});
    cases.push_back({"name length 512",
                     Archive().u32(1).u16(512).u32(0).raw(Repeat('n', 512)).bytes, kArchiveMalformed, {}});
    cases.push_back({"name length 65535", Archive().u32(1).u16(0xFFFF).u32(0).raw(Repeat('n', 600)).bytes,
                     kArchiveMalformed, {}});
    cases.push_back({"fails at the bad entry, after the good one",
                     Archive().u32(2).entry("ok", "x").u16(0).u32(0).bytes, kArchiveMalformed, {{L"ok", "x"}}});
    cases.push_back({"name runs past the end", Archive().u32(1).u16(10).u32(0).raw("short").bytes,
                     kArchiveMalformed, {}});
    cases.push_back({"data runs one byte past the end", Archive().u32(1).u16(1).u32(4).raw("a").raw("abc").bytes,
                     kArchiveMalformed, {}});
    cases.push_back({"data length 0xFFFFFFFF: name + data wraps to 0 in 32 bits",
                     Archive().u32(1).u16(1).u32(0xFFFFFFFFu).raw("a").raw("data").bytes, kArchiveMalformed, {}});
    cases.push_back({"name + data wraps to a small number in 32 bits",
                     Archive().u32(1).u16(3).u32(0xFFFFFFFEu).raw("abc").raw("data").bytes, kArchiveMalformed, {}});
    cases.push_back({"data ending exactly at the end", Archive().u32(1).entry("end", "last bytes").bytes,
                     kArchiveComplete, {{L"end", "last bytes"}}});
    cases.push_back({"empty data is handed over", Archive().u32(2).entry("empty", "").entry("next", "n").bytes,
                     kArchiveComplete, {{L"empty", ""}, {L"next", "n"}}});
    cases.push_back({"empty data as the very last bytes", Archive().u32(1).entry("empty", "").bytes,
                     kArchiveComplete, {{L"empty", ""}}});
    cases.push_back({"trailing bytes are ignored",
                     Archive().u32(1).entry("a", "1").raw("garbage that is no entry").bytes, kArchiveComplete,
                     {{L"a", "1"}}});
    cases.push_back({"'/' becomes '\\', '\\' stays",
                     Archive().u32(1).entry("html/css/a\\b.css", "c").bytes, kArchiveComplete,
                     {{L"html\\css\\a\\b.css", "c"}}});
    cases.push_back({"bytes 0x80 and above keep their value",
                     Archive().u32(1).entry("\x80\xA0\xE9\xFF", "hi").bytes, kArchiveComplete,
                     {{std::wstring{wchar_t(0x80), wchar_t(0xA0), wchar_t(0xE9), wchar_t(0xFF)}, "hi"}}});
    cases.push_back({"a 0 byte ends the name; the rest of the name is skipped with the entry",
                     Archive().u32(2).entry(std::string("ab\0cd", 5), "data").entry("next", "").bytes,
                     kArchiveComplete, {{L"ab", "data"}, {L"next", ""}}});
    cases.push_back({"binary data passes through unchanged",
                     Archive().u32(1).entry("bin", std::string("\0\x01\xFF\0", 4)).bytes, kArchiveComplete,
                     {{L"bin", std::string("\0\x01\xFF\0", 4)}}});
    {
        WalkCase c{"caller failure stops the walk", Archive().u32(3).entry("a", "1").entry("b", "2").entry("c", "3").bytes,
                   kArchiveCallerFailed, {{L"a", "1"}, {L"b", "2"}}};
        c.failAt = 1;
        cases.push_back(c);
    }
    {
        WalkCase c{"caller failure wins over a malformed entry after it",
                   Archive().u32(2).entry("a", "1").u16(0).bytes, kArchiveCallerFailed, {{L"a", "1"}}};
        c.failAt = 0;
        cases.push_back(c);
    }
    return cases;
}

}  // namespace archive_cases
