#include "ground/bounded_text.h"

#include "ground/letter_case.h"

unsigned TextLength(const wchar_t* text)
{
    unsigned length = 0;
    while (text[length] != 0) {
        ++length;
    }
    return length;
}

bool TextStartsWith(const wchar_t* text, const wchar_t* prefix)
{
    for (; *prefix != 0; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

void TextAssign(wchar_t* text, unsigned capacity, const wchar_t* source)
{
    text[0] = 0;
    TextAppend(text, capacity, source);
}

void TextAppend(wchar_t* text, unsigned capacity, const wchar_t* source)
{
    unsigned length = TextLength(text);
    if (source != nullptr) {
        while (length + 1 < capacity && *source != 0) {
            text[length++] = *source++;
        }
    }
    text[length] = 0;
}

void TextAppendSeparator(wchar_t* text, unsigned capacity)
{
    unsigned length = TextLength(text);
    if (length == 0 || length + 1 > capacity - 1) {
        return;
    }
    if (IsPathSeparator(text[length - 1])) {
        return;
    }
    text[length] = L'\\';
    text[length + 1] = 0;
}

int TextLastBackslash(const wchar_t* text)
{
    int found = -1;
    for (int i = 0; text[i] != 0; ++i) {
        if (text[i] == L'\\') {
            found = i;
        }
    }
    return found;
}

int TextCutAtLastBackslash(wchar_t* text)
{
    const int found = TextLastBackslash(text);
    if (found >= 0) {
        text[found] = 0;
    }
    return found;
}

bool equalsIgnoringAsciiCase(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        if (FoldAsciiLetter(*a) != FoldAsciiLetter(*b)) {
            return false;
        }
        if (*a == 0) {
            return true;
        }
    }
}
