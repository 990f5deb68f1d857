// Fixed-capacity UTF-16 text. Nothing is ever allocated: text that does not fit
// is cut off, so no operation can fail or overflow.
#pragma once

// The longest path the program takes from the system or from the folder field,
// its terminator included: the running program's own path, a shell or system
// folder, the folder the user typed or chose. A longer one is refused or cut
// where it is read, never used cut.
inline constexpr unsigned kPathCapacity = 1024;

// '/' separates levels for Windows as '\' does.
inline bool IsPathSeparator(wchar_t unit)
{
    return unit == L'\\' || unit == L'/';
}

// The operations work on any buffer of `capacity` units, so that each exists
// once in the program whatever capacities are in use.
void TextAssign(wchar_t* text, unsigned capacity, const wchar_t* source);
void TextAppend(wchar_t* text, unsigned capacity, const wchar_t* source);
void TextAppendSeparator(wchar_t* text, unsigned capacity);
int TextCutAtLastBackslash(wchar_t* text);
// Index of the last '\\', or -1 when there is none.
int TextLastBackslash(const wchar_t* text);
unsigned TextLength(const wchar_t* text);
// True when `text` begins with the whole of `prefix`, unit for unit.
bool TextStartsWith(const wchar_t* text, const wchar_t* prefix);
bool equalsIgnoringAsciiCase(const wchar_t* a, const wchar_t* b);

// A plain structure: static instances are zero-initialised by the loader, so
// they start as empty text with no constructor run.
template <unsigned N>
struct BoundedText {
    wchar_t text[N];

    static constexpr unsigned kCapacity = N;

    void assign(const wchar_t* source) { TextAssign(text, N, source); }
    void append(const wchar_t* source) { TextAppend(text, N, source); }
    void appendSeparator() { TextAppendSeparator(text, N); }
    void join(const wchar_t* folder, const wchar_t* name)
    {
        TextAssign(text, N, folder);
        TextAppendSeparator(text, N);
        TextAppend(text, N, name);
    }
    // Index of the '\' that became the terminator, or -1 when there was none.
    int cutAtLastBackslash() { return TextCutAtLastBackslash(text); }
    unsigned length() const { return TextLength(text); }
};

// A path as the system or the user gives it.
typedef BoundedText<kPathCapacity> PathText;
// A path composed from one of those and a name (an archive entry's, a file of
// the product's), with room for the name.
typedef BoundedText<1200> PathBuffer;
