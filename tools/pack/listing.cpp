#include "program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <utility>

#include "temporary.h"

namespace fs = std::filesystem;

namespace tarnpack {

bool WriteListing(const fs::path& folder, const fs::path& stamp, std::ostream& out, std::ostream& err)
{
    std::vector<std::pair<std::string, std::string>> entries;  // relative name, what was seen
    auto describe = [](const fs::path& path) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            return std::string("? ") + std::strerror(errno);
        }
        char text[160];
        std::snprintf(text, sizeof text, "%o %llu %llu %lld.%09ld %lld.%09ld", unsigned(status.st_mode),
                      static_cast<unsigned long long>(status.st_size), static_cast<unsigned long long>(status.st_ino),
                      static_cast<long long>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                      static_cast<long long>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec);
        return std::string(text);
    };
    auto walk = [&](auto& self, const fs::path& dir, const std::string& prefix) -> void {
        std::error_code error;
        fs::directory_iterator it(dir, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = prefix + it->path().filename().string();
            entries.emplace_back(name, describe(it->path()));
            std::error_code typeError;  // an entry that cannot be examined is listed as such above
            if (it->symlink_status(typeError).type() == fs::file_type::directory) {
                self(self, it->path(), name + "/");
            }
        }
        if (error) {
            entries.emplace_back(prefix, "cannot be listed: " + error.message());
        }
    };
    std::error_code error;
    const fs::path absolute = fs::absolute(folder, error);
    entries.emplace_back("", describe(folder));
    walk(walk, folder, "");
    std::sort(entries.begin(), entries.end());

    std::string listing = "tarnpack listing of " + absolute.string() + "\n";
    for (const auto& [name, seen] : entries) {
        // The name's length first, so that no name can pass for a line end.
        listing += std::to_string(name.size()) + " " + name + " " + seen + "\n";
    }

    bool earlier = false;
    {
        std::ifstream in(stamp, std::ios::binary);
        const std::string seen(std::istreambuf_iterator<char>(in), {});
        // The first line names the folder: a listing of another one is no earlier state of this.
        earlier = seen.compare(0, listing.find('\n') + 1, listing, 0, listing.find('\n') + 1) == 0;
        if (seen == listing) {
            out << "tarnpack: the files of " << folder.string() << " are as the last build saw them\n";
            return true;
        }
    }
    const fs::path temp = stamp.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file << listing;
        file.flush();
        if (!file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            fs::remove(temp, error);
            return false;
        }
    }
    if (!ReplaceWith(temp, stamp, err)) {
        return false;
    }
    if (earlier) {
        out << "tarnpack: the files of " << folder.string() << " have changed since the last build\n";
    } else {
        out << "tarnpack: listed the files of " << folder.string() << "\n";
    }
    return true;
}

}  // namespace tarnpack
