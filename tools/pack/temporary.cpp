/*
 * Keeps an output's temporary file from outliving a failed or interrupted run. A path and a flag
 * in static storage are shared between the normal code and a signal handler, which unlinks the
 * file while the flag is set. Leftovers of dead processes are found by the pid in their names, and
 * a finished file is renamed over its target.
 */
#include "temporary.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

// The temporary file being written, for the signal handler: a fixed buffer,
// since a handler may only touch what needs no allocation.
char g_temporary[4096];
volatile sig_atomic_t g_temporarySet = 0;

extern "C" void RemoveTemporaryAndDie(int signalNumber)
{
    if (g_temporarySet) {
        unlink(g_temporary);
    }
    // The signal is blocked while its handler runs, so the raised one takes effect on return, and
    // the parent sees a death by signal.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

// Interrupted (Ctrl-C in the build, a CI job cancelled), the packer takes its
// half-written temporary file with it.
void HoldTemporary(const fs::path& temp)
{
    const std::string text = temp.string();
    // A path that does not fit with its terminator is not registered.
    if (text.size() >= sizeof g_temporary) {
        return;
    }
    std::memcpy(g_temporary, text.c_str(), text.size() + 1);
    g_temporarySet = 1;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

void ReleaseTemporary()
{
    // The handlers stay installed; a later signal then ends the process without unlinking
    // anything.
    g_temporarySet = 0;
}

void RemoveStaleTemporaries(const fs::path& archive)
{
    const fs::path parent = archive.has_parent_path() ? archive.parent_path() : fs::path(".");
    const std::string prefix = archive.filename().string() + ".tmp";
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // One to nine digits must follow the prefix, so std::stol cannot overflow: for `a.bin`,
        // `a.bin.tmp1234` gives 1234, while `a.bin.tmpold` is skipped.
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size() ||
            name.size() - prefix.size() > 9 ||
            name.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
            continue;
        }
        const long pid = std::stol(name.substr(prefix.size()));
        // Signal 0 only probes; a failure such as EPERM means the process exists, so its file
        // stays.
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

bool ReplaceWith(const fs::path& temp, const fs::path& target, std::ostream& err)
{
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) {
        err << "tarnpack: cannot replace '" << target.string() << "': " << error.message() << "\n";
        // The message is already written, so `error` can be reused here.
        fs::remove(temp, error);
        return false;
    }
    return true;
}

}  // namespace tarnpack
