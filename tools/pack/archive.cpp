#include "packer.h"
#include "names.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

#include "temporary.h"

#include "ground/payload_archive.h"

namespace fs = std::filesystem;

namespace tarnpack {

namespace {

bool SameContent(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const auto sizeA = fs::file_size(a, error);
    if (error) {
        return false;
    }
    const auto sizeB = fs::file_size(b, error);
    if (error || sizeA != sizeB) {
        return false;
    }
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    std::vector<char> bufA(1 << 20), bufB(1 << 20);
    while (inA && inB) {
        inA.read(bufA.data(), bufA.size());
        inB.read(bufB.data(), bufB.size());
        if (inA.gcount() != inB.gcount() ||
            std::memcmp(bufA.data(), bufB.data(), static_cast<std::size_t>(inA.gcount())) != 0) {
            return false;
        }
    }
    return inA.eof() && inB.eof();
}

void PutU16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

}  // namespace

std::uint64_t ArchiveSize(const std::vector<PackedFile>& files)
{
    std::uint64_t size = kArchiveHeaderSize;
    for (const PackedFile& file : files) {
        size += kArchiveEntryHeaderSize + file.name.size() + file.size;
    }
    return size;
}

bool WriteArchive(const std::vector<PackedFile>& files, const fs::path& archive, bool onlyIfChanged,
                  std::ostream& out, std::ostream& err)
{
    const fs::path temp = archive.string() + ".tmp" + std::to_string(getpid());
    bool ok = true;
    HoldTemporary(temp);
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            ReleaseTemporary();
            return false;
        }
        std::string header;
        PutU32(header, static_cast<std::uint32_t>(files.size()));
        file.write(header.data(), static_cast<std::streamsize>(header.size()));
        std::vector<char> buffer(1 << 20);
        for (const PackedFile& entry : files) {
            header.clear();
            PutU16(header, static_cast<unsigned>(entry.name.size()));
            PutU32(header, static_cast<std::uint32_t>(entry.size));
            header += entry.name;
            file.write(header.data(), static_cast<std::streamsize>(header.size()));
            std::ifstream in(entry.source, std::ios::binary);
            std::uint64_t copied = 0;
            while (in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                const auto got = static_cast<std::uint64_t>(in.gcount());
                file.write(buffer.data(), static_cast<std::streamsize>(got));
                copied += got;
                if (copied > entry.size) {
                    break;
                }
            }
            if (!in.eof() || copied != entry.size) {
                err << "tarnpack: refused '" << Shown(entry.shownName)
                    << "': could not be read in full, or changed while being packed\n";
                ok = false;
                break;
            }
        }
        file.flush();
        if (ok && !file) {
            err << "tarnpack: cannot write '" << temp.string() << "': " << std::strerror(errno) << "\n";
            ok = false;
        }
    }
    std::error_code error;
    if (!ok) {
        fs::remove(temp, error);
        ReleaseTemporary();
        return false;
    }
    if (onlyIfChanged && SameContent(temp, archive)) {
        fs::remove(temp, error);
        ReleaseTemporary();
        out << "tarnpack: " << archive.string() << " is up to date\n";
        return true;
    }
    fs::rename(temp, archive, error);
    ReleaseTemporary();
    if (error) {
        err << "tarnpack: cannot replace '" << archive.string() << "': " << error.message() << "\n";
        fs::remove(temp, error);
        return false;
    }
    out << "tarnpack: wrote " << files.size() << (files.size() == 1 ? " file, " : " files, ")
        << ShownSize(ArchiveSize(files)) << ", to " << archive.string() << "\n";
    return true;
}

}  // namespace tarnpack
