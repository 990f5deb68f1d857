#include "names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "packer.h"

#include "ground/letter_case.h"
#include "ground/payload_archive.h"

namespace tarnpack {

std::string Shown(const std::string& raw)
{
    std::string shown;
    for (unsigned char c : raw) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string ShownSize(std::uint64_t bytes)
{
    const double mib = double(bytes) / (1 << 20);
    char text[48];
    if (bytes < 10 * 1024) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    } else if (mib < 10) {
        std::snprintf(text, sizeof text, "%.2f MiB", mib);
    } else if (mib < 1024) {
        std::snprintf(text, sizeof text, "%.1f MiB", mib);
    } else {
        std::snprintf(text, sizeof text, "%.2f GiB", mib / 1024);
    }
    return text;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

namespace {

// Decodes one UTF-8 sequence at `at`; returns its length, or 0 when the bytes
// are not a valid, shortest-form sequence.
std::size_t DecodeUtf8(const std::string& text, std::size_t at, std::uint32_t* codePoint)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    std::size_t length;
    std::uint32_t value;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *codePoint = value;
    return length;
}

// Device names that Windows resolves in every folder, with or without an
// extension and trailing blanks before it ("nul.txt", "CON .log").
bool IsReservedDeviceName(const std::string& latin1)
{
    std::string base = latin1.substr(0, latin1.find('.'));
    while (!base.empty() && base.back() == ' ') {
        base.pop_back();
    }
    base = AsciiFolded(base);
    static const char* const kPlain[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* name : kPlain) {
        if (base == name) {
            return true;
        }
    }
    if (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)) {
        const unsigned char digit = static_cast<unsigned char>(base[3]);
        // Windows counts the superscript digits one to three as digits here.
        return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

}  // namespace

std::string FoldedKey(const std::string& latin1)
{
    std::string key = latin1;
    for (char& c : key) {
        c = static_cast<char>(FoldNameByte(static_cast<unsigned char>(c)));
    }
    return key;
}

std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text != 0; ++text) {
        narrow += static_cast<char>(*text);
    }
    return narrow;
}

std::string AsciiFolded(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(FoldAsciiLetter(static_cast<unsigned char>(c)));
    }
    return text;
}

bool IsVersionControlName(const std::string& component)
{
    static const char* const kNames[] = {".git", ".svn", ".hg", ".bzr", "CVS", "_darcs"};
    for (const char* name : kNames) {
        if (component == name) {
            return true;
        }
    }
    return false;
}

bool CheckNameComponent(const std::string& component, std::string* latin1, Finding* kind,
                        std::string* detail)
{
    latin1->clear();
    detail->clear();
    auto refuse = [&](Finding why, const std::string& what) {
        latin1->clear();
        *kind = why;
        *detail = what;
        return false;
    };
    for (std::size_t at = 0; at < component.size();) {
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(component, at, &codePoint);
        if (length == 0) {
            return refuse(Finding::kNotUtf8, std::string());
        }
        if (codePoint > 0xFF) {
            char text[16];
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
            return refuse(Finding::kBeyondLatin1, text);
        }
        if (codePoint < 0x20) {
            return refuse(Finding::kControlCharacter, std::string());
        }
        if (std::strchr("\\<>:\"|?*", static_cast<int>(codePoint)) != nullptr) {
            return refuse(Finding::kForbiddenCharacter, std::string("'") + static_cast<char>(codePoint) + "'");
        }
        *latin1 += static_cast<char>(codePoint);
        at += length;
    }
    if (latin1->empty()) {
        return refuse(Finding::kOtherType, "empty name");
    }
    const char last = latin1->back();
    if (last == '.' || last == ' ') {
        return refuse(Finding::kTrailingDotOrSpace, std::string());
    }
    if (IsReservedDeviceName(*latin1)) {
        return refuse(Finding::kReservedName, std::string());
    }
    return true;
}

}  // namespace tarnpack
