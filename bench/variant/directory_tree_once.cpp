// Benchmark variant of the installer's folder creation, linked in place of the
// product's own to measure what the repeated creation of existing folders
// costs. It behaves as the product's does, except that a request for the very
// folder the previous successful call made sure of returns true at once: the
// extraction asks for each entry's parent, and entries of one folder follow
// one another, so all but the first ask for a folder just made or found.
#include "install/directory_tree.h"

#include <windows.h>

#include "core/bounded_text.h"

static BoundedText<1024> s_work;
static BoundedText<1024> s_last;

static bool SameText(const wchar_t* a, const wchar_t* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool EnsureDirectoryTree(const wchar_t* path)
{
    if (path == nullptr || path[0] == 0) {
        return false;
    }
    s_work.assign(path);
    wchar_t* text = s_work.text;
    if (s_last.text[0] != 0 && SameText(text, s_last.text)) {
        return true;
    }
    for (unsigned i = 1; text[i] != 0; ++i) {
        wchar_t unit = text[i];
        if (unit != L'\\' && unit != L'/') {
            continue;
        }
        text[i] = 0;
        if (text[i - 1] != L':') {
            CreateDirectoryW(text, nullptr);
        }
        text[i] = unit;
    }
    if (CreateDirectoryW(text, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        s_last.assign(text);
        return true;
    }
    return false;
}
