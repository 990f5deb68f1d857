#include "setup/system_note.h"

#include "ground/texts.h"

const wchar_t* SystemNoteForMajorVersion(unsigned majorVersion)
{
    // The product's WebView2 window needs Windows 7 (6.1); the note goes by the
    // major version alone, so 6 and up, Vista included, get the WebView2 text.
    return majorVersion < 6 ? kStatusNoteBrowser : kStatusNoteWebView2;
}
