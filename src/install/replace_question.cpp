#include "install/replace_question.h"

#include "ground/texts.h"
#include "install/extract.h"
#include "installation/earlier_version.h"
#include "installation/stopped_run.h"

// The rerun after a stopped run does not ask about that run's own files: the
// names a whole copy it left carries are left out.
static bool ForeignPayloadFileExists(const wchar_t* installDir, BusyHandler whileBusy)
{
    BeginStoppedCopies(installDir);
    const bool found = PayloadFileExists(installDir, whileBusy, StoppedCopiesCarry);
    EndStoppedCopies();
    return found;
}

bool MayReplaceFiles(const InstallPaths& paths, bool overInstallation, const InstallReport& report)
{
    const wchar_t* folder = paths.installDir.text;
    if (GetFileAttributesW(folder) == INVALID_FILE_ATTRIBUTES) {
        return true;
    }
    if (overInstallation) {
        // Only what the earlier version wrote is the installer's own.
        if (!NewNameTaken(folder, paths.uninstallerPath.text, report.keepAnswering)) {
            return true;
        }
    } else if (!ForeignPayloadFileExists(folder, report.keepAnswering)) {
        // Another program's uninstaller would be replaced as well (and
        // deleted by our uninstall later).
        const DWORD attributes = GetFileAttributesW(paths.uninstallerPath.text);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return true;
        }
    }
    // A look that Cancel stopped asks nothing: the caller ends the run.
    if (report.stopRequested()) {
        return true;
    }
    return MessageBoxW(report.boxOwner, kInstallQuestionReplace, kSetupCaption,
                       MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}
