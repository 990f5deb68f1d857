#include "installation/removal_command.h"

// How the line survives the interpreter (cmd /? and its documented parsing):
//
// - /d: no AutoRun command from the registry runs first.
// - /e:on: the command extensions (for /l, if defined, set "name=") stay on
//   even where the registry turns them off.
// - /v:off: delayed expansion stays off even where the registry turns it on,
//   so '!' is an ordinary character.
// - /s /c: the interpreter removes exactly the first and the last double quote
//   of the text after /c and runs what lies between, without its heuristics
//   for keeping quotes. That lets quoted paths stand anywhere in the line.
// - Inside double quotes, & ^ ( ) ; , = < > | and blanks are literal, a ')'
//   inside the loop's parentheses too.
// - Percent expansion happens before quotes are looked at, so quotes do not
//   protect '%'. Each '%' of a path is therefore written as "%" (the quotes
//   closed before it and reopened after it): every '%' in the line is then
//   directly followed by a double quote, so any variable name the interpreter
//   could read between two of them begins with a double quote. No variable
//   has such a name, and on the command line (unlike in a batch file) an
//   undefined reference is left exactly as it stands. The quotes then only
//   join the pieces into one argument again: "C:\a"%"PATH"%"b" is C:\a%PATH%b.
//   The one other '%', the loop's "%i", could only open a reference whose
//   name runs from that 'i' over the loop's own words to the first '%' of a
//   path, which no variable has; and no path's '%' is followed by an 'i', so
//   the loop's substitution of "%i" reaches none of them.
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

// "<folder>\<name>" as one argument.
void PutFilePath(LineWriter& writer, const wchar_t* folder, const wchar_t* name)
{
    PutUnit(writer, L'"');
    PutQuotedPath(writer, folder);
    PutUnit(writer, L'\\');
    PutQuotedPath(writer, name);
    PutUnit(writer, L'"');
}

// The wait, the deletion and the removal of the folder once it is empty.
// The loop cannot be left early: two variables of the interpreter's own (set
// and tested at run time, which needs no delayed expansion) tell the rounds
// that the file has been seen under its retired name, and that the work is
// over: the file has been seen gone, or never came (the uninstaller renames
// itself right after it has started the removal, so one that has not within
// the first rounds was stopped before); every round after that does nothing. Both are emptied first:
// the interpreter inherits the uninstaller's environment. Each step of a
// round is a single command in parentheses of its own: where an "if" with a
// block, or one followed by '&', ends is read differently by different
// interpreters (Wine's runs nothing of an "if ... (block)" inside a loop),
// while these read the same everywhere. The for variable is the one '%'
// not followed by a double quote (see above), written only as "%i".
void PutLoop(LineWriter& writer, const wchar_t* systemDir, const wchar_t* folder,
             const wchar_t* uninstallerName, const wchar_t* alsoName)
{
    PutText(writer, L"set \"TWGONE=\" & set \"TWSEEN=\" & for /l %i in (1,1,");
    PutText(writer, kRemovalRoundsText);
    PutText(writer, L") do ((if not defined TWGONE \"");
    PutQuotedPath(writer, systemDir);
    // The ping program named by its full path: the interpreter would look in
    // its working folder before the PATH, and that folder is the temporary
    // folder, where anybody may leave a ping.exe or ping.bat.
    PutText(writer, L"\\ping.exe\" -n 2 127.0.0.1 >nul) & (if not defined TWSEEN if %i geq ");
    PutText(writer, kRemovalGraceRoundsText);
    PutText(writer, L" set \"TWGONE=1\") & (if not defined TWGONE if exist ");
    PutFilePath(writer, folder, uninstallerName);
    PutText(writer, L" set \"TWSEEN=1\") & (if not defined TWGONE if defined TWSEEN del /f /q ");
    PutFilePath(writer, folder, uninstallerName);
    if (alsoName != nullptr) {
        PutUnit(writer, L' ');
        PutFilePath(writer, folder, alsoName);
    }
    PutText(writer, L") & (if not defined TWGONE if defined TWSEEN if not exist ");
    PutFilePath(writer, folder, uninstallerName);
    PutText(writer, L" set \"TWGONE=1\")) & rd \"");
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
                           const wchar_t* uninstallerName, const wchar_t* alsoName)
{
    line.assign(L"");
    if (!IsQuotableInRemovalCommand(systemDir) || !IsQuotableInRemovalCommand(folder) ||
        !IsQuotableInRemovalCommand(uninstallerName) ||
        (alsoName != nullptr && !IsQuotableInRemovalCommand(alsoName))) {
        return false;
    }
    LineWriter writer = {&line, 0, false};
    PutText(writer, L"cmd.exe /d /e:on /v:off /s /c \"");
    PutLoop(writer, systemDir, folder, uninstallerName, alsoName);
    PutUnit(writer, L'"');
    if (writer.overflow) {
        line.assign(L"");
        return false;
    }
    return true;
}
