#include "uninstall/removal_command.h"

// How the line survives the interpreter (cmd /? and its documented parsing):
//
// - /d: no AutoRun command from the registry runs first.
// - /v:off: delayed expansion stays off even where the registry turns it on,
//   so '!' is an ordinary character.
// - /s /c: the interpreter removes exactly the first and the last double quote
//   of the text after /c and runs what lies between, without its heuristics
//   for keeping quotes. That lets the line start with the quoted ping path.
// - Inside double quotes, & ^ ( ) ; , = < > | and blanks are literal.
// - Percent expansion happens before quotes are looked at, so quotes do not
//   protect '%'. Each '%' of a path is therefore written as "%" (the quotes
//   closed before it and reopened after it): every '%' in the line is then
//   directly followed by a double quote, so any variable name the interpreter
//   could read between two of them begins with a double quote. No variable
//   has such a name, and on the command line (unlike in a batch file) an
//   undefined reference is left exactly as it stands. The quotes then only
//   join the pieces into one argument again: "C:\a"%"PATH"%"b" is C:\a%PATH%b.
//   Passing the path in an environment variable instead would not do: some
//   interpreters (Wine's) expand a variable's value a second time.

namespace {

struct LineWriter {
    RemovalCommand* line;
    unsigned length;
    bool overflow;
};

void PutUnit(LineWriter& writer, wchar_t unit)
{
    if (writer.overflow || writer.length + 1 >= RemovalCommand::kCapacity) {
        writer.overflow = true;
        return;
    }
    writer.line->text[writer.length++] = unit;
    writer.line->text[writer.length] = 0;
}

void PutText(LineWriter& writer, const wchar_t* text)
{
    for (; *text != 0; ++text) {
        PutUnit(writer, *text);
    }
}

// A path inside an open pair of double quotes.
void PutQuotedPath(LineWriter& writer, const wchar_t* path)
{
    for (; *path != 0; ++path) {
        if (*path == L'%') {
            PutText(writer, L"\"%\"");
        } else {
            PutUnit(writer, *path);
        }
    }
}

// One attempt: wait, delete the uninstaller, remove the folder if empty.
void PutRound(LineWriter& writer, const wchar_t* systemDir, const wchar_t* folder,
              const wchar_t* uninstallerName)
{
    PutUnit(writer, L'"');
    PutQuotedPath(writer, systemDir);
    // The ping program named by its full path: the interpreter would look in
    // its working folder before the PATH, and that folder is the temporary
    // folder, where anybody may leave a ping.exe or ping.bat.
    PutText(writer, L"\\ping.exe\" -n 3 127.0.0.1 >nul & del /f /q \"");
    PutQuotedPath(writer, folder);
    PutUnit(writer, L'\\');
    PutQuotedPath(writer, uninstallerName);
    PutText(writer, L"\" & rd \"");
    PutQuotedPath(writer, folder);
    PutUnit(writer, L'"');
}

}  // namespace

bool IsQuotableInRemovalCommand(const wchar_t* text)
{
    if (text == nullptr || text[0] == 0) {
        return false;
    }
    for (; *text != 0; ++text) {
        if (*text == L'"' || *text < 0x20) {
            return false;
        }
    }
    return true;
}

bool ComposeRemovalCommand(RemovalCommand& line, const wchar_t* systemDir, const wchar_t* folder,
                           const wchar_t* uninstallerName)
{
    line.assign(L"");
    if (!IsQuotableInRemovalCommand(systemDir) || !IsQuotableInRemovalCommand(folder) ||
        !IsQuotableInRemovalCommand(uninstallerName)) {
        return false;
    }
    LineWriter writer = {&line, 0, false};
    PutText(writer, L"cmd.exe /d /v:off /s /c \"");
    PutRound(writer, systemDir, folder, uninstallerName);
    PutText(writer, L" & ");
    PutRound(writer, systemDir, folder, uninstallerName);
    PutUnit(writer, L'"');
    if (writer.overflow) {
        line.assign(L"");
        return false;
    }
    return true;
}
