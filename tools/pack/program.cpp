#include "program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

#include "names.h"
#include "pe.h"
#include "temporary.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

// A linked program without its payload is tens of kilobytes; one far larger
// is not what the build links, and reading it whole would cost its size.
constexpr std::uint64_t kMaxLinkedSize = std::uint64_t(64) << 20;
// Everything written goes through one buffer of this size.
constexpr std::size_t kCopyBufferSize = std::size_t(1) << 20;

// The output file, written through one buffer of fixed size; every byte is
// added to the checksum on its way out.
struct Output {
    int fd = -1;
    Bytes buffer = Bytes(kCopyBufferSize);
    std::size_t used = 0;
    PeChecksum checksum;
    int error = 0;  // errno of the first failed write

    bool Flush()
    {
        if (error != 0) {
            return false;
        }
        checksum.Add(buffer.data(), used);
        std::size_t done = 0;
        while (done < used) {
            const ssize_t written = ::write(fd, buffer.data() + done, used - done);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return false;
            }
            done += static_cast<std::size_t>(written);
        }
        used = 0;
        return true;
    }

    bool Put(const unsigned char* bytes, std::size_t count)
    {
        while (count > 0) {
            if (used == buffer.size() && !Flush()) {
                return false;
            }
            const std::size_t part = std::min(count, buffer.size() - used);
            std::memcpy(buffer.data() + used, bytes, part);
            used += part;
            bytes += part;
            count -= part;
        }
        return true;
    }

    bool PutZeros(std::size_t count)
    {
        while (count > 0) {
            if (used == buffer.size() && !Flush()) {
                return false;
            }
            const std::size_t part = std::min(count, buffer.size() - used);
            std::memset(buffer.data() + used, 0, part);
            used += part;
            count -= part;
        }
        return true;
    }

    // Copies exactly `size` bytes from `in`, read straight into the buffer.
    // False with *changed when the file holds fewer or more bytes.
    bool CopyFrom(int in, std::uint64_t size, bool* changed, int* readError)
    {
        while (size > 0) {
            if (used == buffer.size() && !Flush()) {
                return false;
            }
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size() - used));
            const ssize_t got = ::read(in, buffer.data() + used, want);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *readError = errno;
                return false;
            }
            if (got == 0) {
                *changed = true;
                return false;
            }
            used += static_cast<std::size_t>(got);
            size -= static_cast<std::uint64_t>(got);
        }
        unsigned char more;
        ssize_t got;
        do {
            got = ::read(in, &more, 1);
        } while (got < 0 && errno == EINTR);
        if (got != 0) {
            *changed = got > 0;
            *readError = got < 0 ? errno : 0;
            return false;
        }
        return true;
    }
};

bool ReadWhole(const fs::path& path, Bytes* bytes, std::string* problem)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uint64_t(size) > kMaxLinkedSize) {
        *problem = "is " + ShownSize(std::uint64_t(size)) + "; a linked program without its payload is at most " +
                   ShownSize(kMaxLinkedSize) + ": name the program the build links, not a packed installer";
        return false;
    }
    in.seekg(0);
    bytes->resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes->data()), size);
    if (in.gcount() != size) {
        *problem = "could not be read in full";
        return false;
    }
    return true;
}

}  // namespace

bool WriteProgram(const std::vector<PackedFile>& files, const fs::path& linked, const fs::path& program,
                  std::ostream& out, std::ostream& err)
{
    Bytes image;
    std::string problem;
    if (!ReadWhole(linked, &image, &problem)) {
        err << "tarnpack: the linked program '" << linked.string() << "' " << problem << "\n";
        return false;
    }
    const ProgramLayout layout = LayOutProgram(image, ArchiveSize(files));
    if (!layout.problem.empty()) {
        err << "tarnpack: cannot add the payload to '" << linked.string() << "': " << layout.problem << "\n";
        return false;
    }
    image.clear();
    image.shrink_to_fit();

    const fs::path temp = program.string() + ".tmp" + std::to_string(getpid());
    Output output;
    HoldTemporary(temp);
    output.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
    if (output.fd < 0) {
        ReleaseTemporary();
        err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
        return false;
    }
    bool ok = output.Put(layout.head.data(), layout.head.size());
    Bytes header;
    Append32(header, std::uint32_t(files.size()));
    ok = ok && output.Put(header.data(), header.size());
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        const PackedFile& entry = files[i];
        header.clear();
        Append16(header, std::uint32_t(entry.name.size()));
        Append32(header, std::uint32_t(entry.size));
        header.insert(header.end(), entry.name.begin(), entry.name.end());
        if (!output.Put(header.data(), header.size())) {
            ok = false;
            break;
        }
        const int in = ::open(entry.source.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            err << "tarnpack: refused '" << Shown(entry.shownName) << "': cannot be read: " << std::strerror(errno)
                << "\n";
            ok = false;
            break;
        }
        ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
        struct stat status;
        bool changed = ::fstat(in, &status) != 0 || std::uint64_t(status.st_size) != entry.size;
        int readError = 0;
        const bool copied = !changed && output.CopyFrom(in, entry.size, &changed, &readError);
        ::close(in);
        if (!copied) {
            // A failed write is reported once, below.
            if (changed) {
                err << "tarnpack: refused '" << Shown(entry.shownName)
                    << "': could not be read in full, or changed while being packed\n";
            } else if (readError != 0) {
                err << "tarnpack: refused '" << Shown(entry.shownName)
                    << "': cannot be read: " << std::strerror(readError) << "\n";
            }
            ok = false;
        }
    }
    ok = ok && output.PutZeros(layout.tailPadding) && output.Flush();
    if (ok) {
        unsigned char checksum[4];
        const std::uint32_t value = output.checksum.Value();
        for (int i = 0; i < 4; ++i) {
            checksum[i] = static_cast<unsigned char>(value >> (8 * i));
        }
        if (::pwrite(output.fd, checksum, 4, layout.checksumOffset) != 4) {
            output.error = errno;
            ok = false;
        }
    }
    if (::close(output.fd) != 0 && ok) {
        output.error = errno;
        ok = false;
    }
    std::error_code error;
    if (!ok) {
        if (output.error != 0) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(output.error) << "\n";
        }
        fs::remove(temp, error);
        ReleaseTemporary();
        return false;
    }
    const bool replaced = ReplaceWith(temp, program, err);
    ReleaseTemporary();
    if (!replaced) {
        return false;
    }
    out << "tarnpack: wrote " << program.string() << " with " << files.size() << (files.size() == 1 ? " file, " : " files, ")
        << ShownSize(layout.archiveSize) << " of archive\n";
    return true;
}

}  // namespace tarnpack
