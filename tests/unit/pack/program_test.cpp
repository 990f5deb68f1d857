// The packer's installer output (tarnpack --program, pack/program.h): linked
// programs made here byte by byte, and the build's own linked installer,
// packed and then read back with a PE reader of the test's own. The checksum
// and the build's listing have tests of their own (pe_checksum_test.cpp,
// listing_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ground/payload_archive.h"
#include "pack/command.h"
#include "pack/packer.h"
#include "pack/program.h"
#include "pe_bytes.h"
#include "stub_program.h"
#include "temp_files.h"

namespace fs = std::filesystem;

namespace {

using namespace pe_bytes;
using temp_files::Put;
using temp_files::Read;
using temp_files::TempDir;

// ---- a PE reader of the test's own ------------------------------------------

struct PeSection {
    // The header keeps the name in an eight-byte field padded with NULs; ParsePe cuts it at the
    // first one.
    std::string name;
    std::uint32_t virtualSize, address, rawSize, raw, characteristics;
};

// Filled by ParsePe. fileHeader and optional are file offsets, while the directory pairs hold an
// address and a size as the header gives them.
struct Pe {
    std::size_t fileHeader = 0, optional = 0;
    std::uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfImage = 0, sizeOfHeaders = 0;
    std::uint32_t checksum = 0, initializedData = 0;
    std::vector<PeSection> sections;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> directories;

    // Offset 64 in the optional header, the place from which ParsePe reads the checksum field.
    std::size_t ChecksumAt() const { return optional + 64; }
    // File offset of an address that the file holds, or npos.
    std::size_t Offset(std::uint32_t rva, std::uint32_t size) const
    {
        // A virtual size of zero falls back to the raw size, so such a section still covers its
        // addresses. An address in the headers lies in no section and gives npos.
        for (const PeSection& s : sections) {
            const std::uint32_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
            if (rva >= s.address && rva < s.address + extent) {
                // The range has to fit both the section's extent and its raw data, as bytes past
                // the raw size exist in memory but not in the file. With address 0x1000, virtual
                // size 0x1801 and raw size 0x2000, address 0x2800 with size 1 ends at 0x1801 and
                // passes; size 2 gives npos. The 64-bit sum keeps a huge size from wrapping round.
                if (rva - s.address + std::uint64_t(size) > std::min(extent, s.rawSize)) return std::string::npos;
                return s.raw + (rva - s.address);
            }
        }
        return std::string::npos;
    }
    const PeSection* Named(const std::string& name) const
    {
        for (const PeSection& s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }
};

// Reads the headers at the fixed offsets of a 32-bit PE. The signature check is an EXPECT, so a
// mismatch is recorded and the reading goes on.
Pe ParsePe(const std::string& file)
{
    Pe pe;
    // The DOS header holds the file offset of the PE signature at 0x3C; the file header follows
    // the four signature bytes.
    const std::size_t at = U32(file, 0x3C);
    EXPECT_EQ("PE", file.substr(at, 2));
    pe.fileHeader = at + 4;
    const std::uint32_t count = U16(file, pe.fileHeader + 2);
    const std::uint32_t optionalSize = U16(file, pe.fileHeader + 16);
    pe.optional = pe.fileHeader + 20;
    pe.initializedData = U32(file, pe.optional + 8);
    pe.sectionAlignment = U32(file, pe.optional + 32);
    pe.fileAlignment = U32(file, pe.optional + 36);
    pe.sizeOfImage = U32(file, pe.optional + 56);
    pe.sizeOfHeaders = U32(file, pe.optional + 60);
    pe.checksum = U32(file, pe.optional + 64);
    // The file itself says how many directories it has, so directories.at(2) in the callers throws
    // if an image declares fewer than three.
    for (std::uint32_t i = 0; i < U32(file, pe.optional + 92); ++i)
        pe.directories.emplace_back(U32(file, pe.optional + 96 + 8 * i), U32(file, pe.optional + 100 + 8 * i));
    for (std::uint32_t i = 0; i < count; ++i) {
        // The section table starts after the optional header's declared size, not after an assumed
        // one. Each entry takes 40 bytes.
        const std::size_t h = pe.optional + optionalSize + 40 * i;
        PeSection s;
        // Going through c_str() drops the NUL padding. A name that fills all eight bytes stays
        // whole, because substr returns a terminated string.
        s.name = file.substr(h, 8).c_str();
        s.virtualSize = U32(file, h + 8);
        s.address = U32(file, h + 12);
        s.rawSize = U32(file, h + 16);
        s.raw = U32(file, h + 20);
        s.characteristics = U32(file, h + 36);
        pe.sections.push_back(s);
    }
    return pe;
}

struct FoundResource {
    std::size_t offset;  // in the file
    std::string data;
    // Taken as it stands from the data entry, so that a test can tell whether the packer carried
    // it over.
    std::uint32_t codePage;
};

// "type/name/language" -> data; names in quotes.
std::map<std::string, FoundResource> Resources(const std::string& file, const Pe& pe)
{
    // A second leaf with the same path would overwrite the first, so a duplicate shows as a map
    // that is too small.
    std::map<std::string, FoundResource> found;
    // Directory 2 is the resource directory. A zero address there means a program without
    // resources and gives an empty map.
    const std::uint32_t rva = pe.directories.at(2).first;
    if (rva == 0) return found;
    // Offsets of tables and names count from the start of the resource directory, so base is added
    // to each of them. The 16 bytes asked for are the header of the root table.
    const std::size_t base = pe.Offset(rva, 16);
    EXPECT_NE(std::string::npos, base);
    // A std::function, because the lambda calls itself. It returns void, as the ASSERT macros
    // need; a failed ASSERT leaves one call of walk, and the tables above it go on with their next
    // row.
    std::function<void(std::uint32_t, int, std::string)> walk = [&](std::uint32_t dir, int depth, std::string path) {
        // The named rows and the ID rows are counted apart but stored as one array, named ones
        // first, so one loop over the sum reads both.
        const std::uint32_t n = U16(file, base + dir + 12) + U16(file, base + dir + 14);
        std::string previous;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t nameField = U32(file, base + dir + 16 + 8 * i);
            const std::uint32_t target = U32(file, base + dir + 20 + 8 * i);
            std::string key;
            // The high bit marks a name: the other 31 bits are the offset of a 16-bit length
            // followed by that many UTF-16 units.
            if (nameField & 0x80000000u) {
                const std::size_t s = base + (nameField & 0x7FFFFFFFu);
                key = "'";
                // Each unit is cut to a char, which keeps ASCII names intact and would mangle
                // others.
                for (std::uint32_t u = 0; u < U16(file, s); ++u) key += static_cast<char>(U16(file, s + 2 + 2 * u));
                key += "'";
            } else {
                key = std::to_string(nameField);
            }
            const std::string here = path.empty() ? key : path + "/" + key;
            // In the second field the high bit marks a further table; without it the offset leads
            // to a data entry.
            if (target & 0x80000000u) {
                // The tree has three levels: type at depth 0, name at 1, language at 2. Refusing
                // to go deeper also ends the recursion if a table points back to itself.
                ASSERT_LT(depth, 2) << here;
                walk(target & 0x7FFFFFFFu, depth + 1, here);
            } else {
                ASSERT_EQ(2, depth) << here;
                // A data entry holds an image address, unlike the other offsets in the tree, so it
                // has to go through Offset to find the bytes in the file.
                const std::uint32_t dataRva = U32(file, base + target);
                const std::uint32_t size = U32(file, base + target + 4);
                const std::size_t offset = pe.Offset(dataRva, size);
                ASSERT_NE(std::string::npos, offset) << here;
                found[here] = FoundResource{offset, file.substr(offset, size), U32(file, base + target + 8)};
            }
        }
    };
    walk(0, 0, "");
    return found;
}

// What the loader and the signing tools rely on in a whole image.
void ExpectConsistent(const std::string& file, const Pe& pe)
{
    // An ASSERT rather than an EXPECT, as sections.back() below needs at least one section.
    ASSERT_FALSE(pe.sections.empty());
    // Both ends start behind the headers, so a first section that overlaps them fails like one
    // that overlaps its neighbour.
    std::uint64_t rawEnd = pe.sizeOfHeaders;
    std::uint64_t addressEnd = pe.sizeOfHeaders;
    std::uint64_t initialized = 0;
    for (const PeSection& s : pe.sections) {
        EXPECT_EQ(0u, s.address % pe.sectionAlignment) << s.name;
        // A gap between sections passes here, an overlap does not. A section at 0x1000 with size
        // 0x1801 ends at 0x2801, so with an alignment of 0x1000 the next one may start at 0x3000
        // or later.
        EXPECT_GE(s.address, Align(addressEnd, pe.sectionAlignment)) << s.name << " overlaps the one before";
        // An empty section counts as one byte, so the next one still has to start on a later
        // alignment unit.
        addressEnd = s.address + std::max(s.virtualSize, 1u);
        // A section of uninitialised data has no bytes in the file, so its raw offset is not
        // checked and rawEnd stays put.
        if (s.rawSize != 0) {
            EXPECT_EQ(0u, s.raw % pe.fileAlignment) << s.name;
            EXPECT_EQ(0u, s.rawSize % pe.fileAlignment) << s.name;
            EXPECT_GE(s.raw, rawEnd) << s.name << " overlaps the one before in the file";
            rawEnd = std::uint64_t(s.raw) + s.rawSize;
        }
        // 0x40 flags initialised data; the header field compared below is the sum of these raw
        // sizes, padding included.
        if (s.characteristics & 0x40) initialized += s.rawSize;
    }
    EXPECT_EQ(rawEnd, file.size()) << "the file ends with its last section";
    const PeSection& last = pe.sections.back();
    EXPECT_EQ(".rsrc", last.name);
    // The image size is rounded up to the section alignment, while the directory's size below is
    // the exact virtual size.
    EXPECT_EQ(Align(std::uint64_t(last.address) + last.virtualSize, pe.sectionAlignment), pe.sizeOfImage);
    EXPECT_EQ(std::make_pair(last.address, last.virtualSize), pe.directories.at(2))
        << "the resource directory is the whole last section";
    EXPECT_EQ(initialized, pe.initializedData);
    // The format sums a file as if its checksum field were zero, hence the offset of the field
    // goes along.
    EXPECT_EQ(ReferenceChecksum(file, pe.ChecksumAt()), pe.checksum);
}

// ---- linked programs made here ------------------------------------------------

struct Key {
    // Ignored when name is set.
    std::uint32_t id = 0;
    std::string name;  // ASCII; a name when not empty
};

// One resource in one language. Type and name may each be a number or a string, the language is a
// number.
struct Leaf {
    Key type, name;
    std::uint32_t language;
    std::string data;
};

// Gives the same text as the keys built in Resources, so that expected and found maps compare
// directly. The quotes keep a resource named 10 apart from the ID 10.
std::string KeyText(const Key& k) { return k.name.empty() ? std::to_string(k.id) : "'" + k.name + "'"; }

// A resource section for the address `va`, laid out breadth first (all type
// tables, then all name tables), unlike the packer's own layout, with the data
// at 4-byte boundaries. `leaves` come in directory order.
std::string EncodeResources(const std::vector<Leaf>& leaves, std::uint32_t va)
{
    // Each leaf is compared with the one before it alone, so leaves of one type, and of one name
    // within it, have to be adjacent; otherwise the type or name would get a second row.
    std::vector<std::vector<std::vector<std::size_t>>> tree;  // type -> name -> leaf indexes
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const bool newType = i == 0 || KeyText(leaves[i].type) != KeyText(leaves[i - 1].type);
        if (newType) tree.emplace_back();
        // A new type needs a new name table even when the name is the same, as with 14/1 followed
        // by 24/1 in ProgramResources.
        if (newType || KeyText(leaves[i].name) != KeyText(leaves[i - 1].name)) tree.back().emplace_back();
        tree.back().back().push_back(i);
    }
    // A table is a 16-byte header and 8 bytes a row. ProgramResources has five types, so its root
    // table takes 56 bytes and the first type table starts at 56.
    auto tableSize = [](std::size_t n) { return std::uint32_t(16 + 8 * n); };
    std::uint32_t at = tableSize(tree.size());
    std::vector<std::uint32_t> typeTables, nameTables;
    for (const auto& type : tree) {
        typeTables.push_back(at);
        at += tableSize(type.size());
    }
    for (const auto& type : tree)
        for (const auto& name : type) {
            nameTables.push_back(at);
            at += tableSize(name.size());
        }
    // All the offsets are settled before anything is written. For ProgramResources the type tables
    // end at 192 and the seven name tables at 368; eight data entries of 16 bytes then put the
    // first string at 496.
    const std::uint32_t entries = at;
    std::uint32_t strings = entries + std::uint32_t(16 * leaves.size());
    std::string section(strings, '\0');
    // Returns the first field of a row, and for a name appends its string to the section as a side
    // effect. Appending moves none of the offsets worked out above. The first name, TEXTS, lands
    // at 496 and gives 0x800001F0.
    auto key = [&](const Key& k) {
        if (k.name.empty()) return k.id;
        const std::uint32_t offset = std::uint32_t(section.size());
        Add16(section, std::uint32_t(k.name.size()));
        for (char c : k.name) Add16(section, static_cast<unsigned char>(c));
        return offset | 0x80000000u;
    };
    // The header counts named and ID rows apart, so the rows have to come with the named ones
    // first, as the leaves do.
    auto table = [&](std::uint32_t offset, const std::vector<std::pair<const Key*, std::uint32_t>>& rows) {
        std::uint32_t named = 0;
        for (const auto& row : rows) named += row.first->name.empty() ? 0 : 1;
        Put16(section, offset + 12, named);
        Put16(section, offset + 14, std::uint32_t(rows.size()) - named);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Put32(section, offset + 16 + 8 * i, key(*rows[i].first));
            Put32(section, offset + 20 + 8 * i, rows[i].second);
        }
    };
    // The rows point to Key objects owned elsewhere, which have to stay in place until table() has
    // read them.
    std::vector<std::pair<const Key*, std::uint32_t>> rows;
    for (std::size_t t = 0; t < tree.size(); ++t) rows.emplace_back(&leaves[tree[t][0][0]].type, typeTables[t] | 0x80000000u);
    table(0, rows);
    // Runs through the name tables of all types in one sequence. The rows of a type are built from
    // it before the inner loop moves it on.
    std::size_t nameTable = 0;
    for (std::size_t t = 0; t < tree.size(); ++t) {
        rows.clear();
        for (std::size_t n = 0; n < tree[t].size(); ++n)
            rows.emplace_back(&leaves[tree[t][n][0]].name, nameTables[nameTable + n] | 0x80000000u);
        table(typeTables[t], rows);
        for (const auto& name : tree[t]) {
            rows.clear();
            // Sized before the loop, so the addresses put in the rows stay valid; growing the
            // vector row by row could move the keys.
            std::vector<Key> languages(name.size());
            for (std::size_t l = 0; l < name.size(); ++l) {
                languages[l].id = leaves[name[l]].language;
                // No high bit here: the row leads to a data entry, and entries are numbered by the
                // leaf's place in the input.
                rows.emplace_back(&languages[l], entries + std::uint32_t(16 * name[l]));
            }
            table(nameTables[nameTable++], rows);
        }
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        section.resize(Align(section.size(), 4), '\0');
        // The address of the data, not an offset in the section, so the bytes returned are right
        // for a section placed at va and for no other place.
        Put32(section, entries + 16 * i, va + std::uint32_t(section.size()));
        Put32(section, entries + 16 * i + 4, std::uint32_t(leaves[i].data.size()));
        Put32(section, entries + 16 * i + 8, 1252);  // a code page, to be carried over
        section += leaves[i].data;
    }
    return section;
}

// The content is a function of the address because a resource section has image addresses inside,
// and MakeImage knows the address only once the sections before it are laid out.
struct SectionSpec {
    std::string name;
    std::uint32_t characteristics;
    std::function<std::string(std::uint32_t va)> content;  // empty for uninitialised data
    std::uint32_t virtualSize = 0;  // 0: the content's size
};

// The defaults describe a 32-bit program with equal file and section alignment; the tests change
// single fields of it.
struct ImageSpec {
    std::uint32_t fileAlignment = 0x1000, sectionAlignment = 0x1000;
    std::uint32_t sizeOfHeaders = 0;  // 0: the headers aligned to the file alignment
    std::uint32_t magic = 0x10B;
    std::vector<SectionSpec> sections;
    // Indexes into sections. With -1 no section matches and the directory entry stays zero.
    int resourceSection = -1, relocationSection = -1;
    // Adds a directory entry for a signature of 8 bytes at the end of the sections; the overlay
    // has to supply the bytes.
    bool signedImage = false;
    std::string overlay;
};

// Builds the file front to back: headers first, then each section's bytes and header entry
// together, then the totals that depend on all the sections, and the checksum last.
std::string MakeImage(const ImageSpec& spec)
{
    // 96 bytes of fields and 16 directories of 8 bytes.
    const std::uint32_t optionalSize = 224;
    const std::size_t table = 0x40 + 4 + 20 + optionalSize;
    // The section table starts at 0x138, or 312. Five entries of 40 bytes end at exactly 512,
    // which is rounded up to 0x1000 with the default alignment.
    const std::uint32_t headers =
        spec.sizeOfHeaders ? spec.sizeOfHeaders : std::uint32_t(Align(table + 40 * spec.sections.size(), spec.fileAlignment));
    // Filled with zeros, so each field not set below reads as zero.
    std::string file(headers, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, 0x40);
    // The explicit length keeps the two NULs of the signature, at which a plain literal would end.
    file.replace(0x40, 4, std::string("PE\0\0", 4));
    const std::size_t fh = 0x44, opt = fh + 20;
    Put16(file, fh, 0x14C);
    Put16(file, fh + 2, std::uint32_t(spec.sections.size()));
    Put16(file, fh + 16, optionalSize);
    Put16(file, fh + 18, 0x0102);
    Put16(file, opt, spec.magic);
    Put32(file, opt + 32, spec.sectionAlignment);
    Put32(file, opt + 36, spec.fileAlignment);
    Put32(file, opt + 60, headers);
    Put16(file, opt + 68, 2);
    Put32(file, opt + 92, 16);
    std::uint64_t va = Align(headers, spec.sectionAlignment);
    std::uint32_t initialized = 0;
    for (std::size_t i = 0; i < spec.sections.size(); ++i) {
        const SectionSpec& s = spec.sections[i];
        const std::string content = s.content ? s.content(std::uint32_t(va)) : std::string();
        // For .bss the content is empty and the virtual size is given, so it takes addresses but
        // no space in the file.
        const std::uint32_t vsize = s.virtualSize ? s.virtualSize : std::uint32_t(content.size());
        const std::size_t h = table + 40 * i;
        file.replace(h, s.name.size(), s.name);
        Put32(file, h + 8, vsize);
        Put32(file, h + 12, std::uint32_t(va));
        if (!content.empty()) {
            // The header gets the padded size. The 0x1801 bytes of .text become 0x2000 with a file
            // alignment of 0x1000.
            const std::uint32_t raw = std::uint32_t(Align(content.size(), spec.fileAlignment));
            Put32(file, h + 16, raw);
            Put32(file, h + 20, std::uint32_t(file.size()));
            file += content;
            file.resize(Align(file.size(), spec.fileAlignment), '\0');
            if (s.characteristics & 0x40) initialized += raw;
        }
        Put32(file, h + 36, s.characteristics);
        if (int(i) == spec.resourceSection) {
            Put32(file, opt + 96 + 8 * 2, std::uint32_t(va));
            Put32(file, opt + 100 + 8 * 2, vsize);
        }
        if (int(i) == spec.relocationSection) {
            Put32(file, opt + 96 + 8 * 5, std::uint32_t(va));
            Put32(file, opt + 100 + 8 * 5, vsize);
        }
        // With the default spec .text lies at 0x1000, .bss at 0x3000, .idata at 0x10000 and .rsrc
        // at 0x11000.
        va = Align(va + vsize, spec.sectionAlignment);
    }
    Put32(file, opt + 8, initialized);
    // The address for a next section is already aligned, so it is also the size of the image.
    Put32(file, opt + 56, std::uint32_t(va));
    if (spec.signedImage) {
        // Directory 4 holds a file offset, unlike the others, which hold addresses. It has to be
        // set before the overlay is added, while the file's size is still where the overlay
        // begins.
        Put32(file, opt + 96 + 8 * 4, std::uint32_t(file.size()));
        Put32(file, opt + 100 + 8 * 4, 8);
    }
    file += spec.overlay;
    // Last, as the sum covers every other byte of the file, overlay included.
    Put32(file, opt + 64, ReferenceChecksum(file, opt + 64));
    return file;
}

const std::vector<Leaf>& ProgramResources()
{
    // Built once and kept for the whole run, so callers may hold the reference.
    static const std::vector<Leaf> leaves = [] {
        std::vector<Leaf> l;
        // In directory order: named types first, then IDs ascending.
        l.push_back({{0, "TEXTS"}, {0, "README"}, 1033, "a named resource of a named type"});
        l.push_back({{3, ""}, {1, ""}, 1033, "\x89PNG\r\n\x1a\n" + RandomBytes(301, 1)});
        l.push_back({{3, ""}, {2, ""}, 1033, "\x89PNG\r\n\x1a\n" + RandomBytes(5000, 2)});
        // Two languages under one type and name, so that a language table with more than one row
        // is covered.
        l.push_back({{6, ""}, {7, ""}, 1031, "strings, German"});
        l.push_back({{6, ""}, {7, ""}, 1033, "strings, English"});
        // The length is given because the bytes begin with NULs.
        l.push_back({{14, ""}, {0, "MAIN"}, 1033, std::string("\0\0\1\0\2\0", 6) + RandomBytes(28, 3)});
        l.push_back({{14, ""}, {1, ""}, 1033, std::string("\0\0\1\0\2\0", 6) + RandomBytes(28, 4)});
        l.push_back({{24, ""}, {1, ""}, 1033, "<assembly level=\"asInvoker\"/>"});
        return l;
    }();
    return leaves;
}

// One byte past 0x1800, so the section needs padding with either file alignment used here: 0x1A00
// with 512 and 0x2000 with 4096.
std::string Code() { return RandomBytes(0x1801, 7); }
// Called once to build the image and again to compare, so it has to return the same bytes each
// time.
std::string Relocations() { return RandomBytes(0x29C, 8); }

// .text, .bss, .idata-like data, .rsrc, .reloc: the order the linker gives.
ImageSpec LinkedLikeTheBuild()
{
    ImageSpec spec;
    spec.sections.push_back({".text", 0x60000020, [](std::uint32_t) { return Code(); }});
    // It takes up 0xCC00 of address space and nothing in the file, so file offsets and addresses
    // drift apart from here on.
    spec.sections.push_back({".bss", 0xC0000080, nullptr, 0xCC00});
    spec.sections.push_back({".idata", 0xC0000040, [](std::uint32_t) { return RandomBytes(0x7D8, 9); }});
    spec.sections.push_back({".rsrc", 0xC0000040, [](std::uint32_t va) { return EncodeResources(ProgramResources(), va); }});
    spec.sections.push_back({".reloc", 0x42000040, [](std::uint32_t) { return Relocations(); }});
    // These two indexes have to follow the list above when a section is added or moved.
    spec.resourceSection = 3;
    spec.relocationSection = 4;
    return spec;
}

// After a refusal, program holds whatever was at the output path before the call.
struct Packed {
    bool ok;
    std::string out, err;
    std::string program;  // the written installer's bytes
    std::string archive;  // what the archive path of the packer writes for the same folder
};

// A small game folder whose archive crosses the packer's buffer and ends on an odd byte.
fs::path MakeGame(const fs::path& root)
{
    const fs::path game = root / "game";
    // One byte over 3 MiB of random content.
    Put(game / "Tarnwhistle.exe", StubProgram(RandomBytes(3 * 1024 * 1024 + 1, 11)));
    Put(game / "html/index.html", "<html></html>");
    Put(game / "empty.dat", "");
    Put(game / "data/odd.bin", RandomBytes(4097, 12));
    return game;
}

// Writes linked.exe, setup.exe and payload.bin beside the game folder, not in it, so they do not
// become part of the archive.
Packed PackInto(const fs::path& root, const std::string& linkedImage, const fs::path& game)
{
    Put(root / "linked.exe", linkedImage);
    const tarnpack::FolderScan scan = tarnpack::ScanFolder(game);
    EXPECT_TRUE(scan.problems.empty());
    std::ostringstream out, err, ignored;
    Packed packed;
    packed.ok = tarnpack::WriteProgram(scan.files, root / "linked.exe", root / "setup.exe", out, err);
    packed.out = out.str();
    packed.err = err.str();
    // Read whether or not the packer succeeded: a refusal test compares this with the installer
    // that was there before.
    packed.program = Read(root / "setup.exe");
    // Made from the same scan as the program, so the two archives can be compared byte for byte.
    EXPECT_TRUE(tarnpack::WriteArchive(scan.files, root / "payload.bin", false, ignored, ignored));
    packed.archive = Read(root / "payload.bin");
    return packed;
}

std::map<std::string, std::string> Expected(const std::vector<Leaf>& leaves)
{
    std::map<std::string, std::string> expected;
    for (const Leaf& l : leaves)
        expected[KeyText(l.type) + "/" + KeyText(l.name) + "/" + std::to_string(l.language)] = l.data;
    return expected;
}

// Drops offsets and code pages, which may differ where the data is equal.
std::map<std::string, std::string> DataOf(const std::map<std::string, FoundResource>& found)
{
    std::map<std::string, std::string> data;
    for (const auto& [key, resource] : found) data[key] = resource.data;
    return data;
}

// Includes the padding up to the file alignment, so callers cut it to the content's own length.
std::string SectionBytes(const std::string& file, const PeSection& s) { return file.substr(s.raw, s.rawSize); }

// ---- the cases ----------------------------------------------------------------

TEST(ProgramWriter, RebuildsTheResourcesLastWithTheArchiveAndMovesOnlyTheRelocations)
{
    TempDir dir;
    const std::string linked = MakeImage(LinkedLikeTheBuild());
    const Pe before = ParsePe(linked);
    const Packed packed = PackInto(dir.path(), linked, MakeGame(dir.path()));
    ASSERT_TRUE(packed.ok) << packed.err;
    const Pe after = ParsePe(packed.program);
    ExpectConsistent(packed.program, after);

    std::vector<std::string> names;
    for (const PeSection& s : after.sections) names.push_back(s.name);
    EXPECT_EQ((std::vector<std::string>{".text", ".bss", ".idata", ".reloc", ".rsrc"}), names);
    // Everything before the old resources is where it was, byte for byte.
    const std::size_t oldResources = before.sections[3].raw;
    // Starts at 0x200, where the five section headers end (312 + 5 * 40 = 512). The headers
    // themselves change with the new section order, sizes and checksum.
    EXPECT_EQ(linked.substr(0x200, oldResources - 0x200), packed.program.substr(0x200, oldResources - 0x200));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(before.sections[i].address, after.sections[i].address);
        EXPECT_EQ(before.sections[i].raw, after.sections[i].raw);
    }
    // The relocations take the old resources' place; their content is unchanged.
    const PeSection& reloc = after.sections[3];
    // The blocks of base relocations name the pages to patch and do not depend on their own
    // address, so they can move without a change to their bytes.
    EXPECT_EQ(before.sections[3].address, reloc.address);
    EXPECT_EQ(before.sections[3].raw, reloc.raw);
    EXPECT_EQ(Relocations(), SectionBytes(packed.program, reloc).substr(0, Relocations().size()));
    // Directory 5 has to follow the move, and its size is that of the content without padding.
    EXPECT_EQ(std::make_pair(reloc.address, std::uint32_t(Relocations().size())), after.directories.at(5));
    EXPECT_EQ(before.sections[3].characteristics, after.sections[4].characteristics);
    EXPECT_EQ(after.sections.back().address + after.sections.back().virtualSize,
              after.directories[2].first + after.directories[2].second);

    const auto found = Resources(packed.program, after);
    auto expected = Expected(ProgramResources());
    // Type 10 is RT_RCDATA; the archive is the one resource added to those of the linked program.
    expected["10/10/1033"] = packed.archive;
    EXPECT_EQ(expected, DataOf(found));
    // The archive is the section's last data and starts on a page of its own
    // in the file, like the section itself, so that the image maps from the file.
    const FoundResource& archive = found.at("10/10/1033");
    EXPECT_EQ(0u, archive.offset % 0x1000);
    EXPECT_EQ(0u, after.sections.back().raw % 0x1000);
    // The virtual size ends with the archive's last byte and leaves out the file padding behind
    // it.
    EXPECT_EQ(after.sections.back().raw + after.sections.back().virtualSize, archive.offset + archive.data.size());
    EXPECT_NE(std::string::npos, packed.out.find("4 files"));
}

TEST(ProgramWriter, CarriesTheCodePagesAndWalksLikeTheInstaller)
{
    TempDir dir;
    const Packed packed = PackInto(dir.path(), MakeImage(LinkedLikeTheBuild()), MakeGame(dir.path()));
    ASSERT_TRUE(packed.ok) << packed.err;
    const Pe pe = ParsePe(packed.program);
    const auto found = Resources(packed.program, pe);
    for (const auto& [key, resource] : found) {
        // EncodeResources gives its entries 1252, which shows they were carried over; the packer's
        // own entry has 0.
        EXPECT_EQ(key == "10/10/1033" ? 0u : 1252u, resource.codePage) << key;
    }

    const FoundResource& archive = found.at("10/10/1033");
    std::vector<std::wstring> names;
    // It captures nothing, so that it converts to a plain function pointer; the list of names
    // comes in through the context pointer.
    auto collect = [](void* context, const ArchiveEntry& e) {
        static_cast<std::vector<std::wstring>*>(context)->push_back(e.name);
        return true;
    };
    EXPECT_EQ(kArchiveComplete, WalkArchive(reinterpret_cast<const unsigned char*>(archive.data.data()),
                                            unsigned(archive.data.size()), collect, &names));
    // The expected order is by byte value, with the capital T before the small letters, and the
    // separators are backslashes.
    EXPECT_EQ((std::vector<std::wstring>{L"Tarnwhistle.exe", L"data\\odd.bin", L"empty.dat", L"html\\index.html"}),
              names);
}

TEST(ProgramWriter, ProgramsLinkedOtherwise)
{
    struct Case {
        const char* what;
        std::function<void(ImageSpec&)> change;
        std::vector<std::string> sections;
    };
    const std::vector<Case> cases = {
        {"no resources at all: a section is added", [](ImageSpec& s) {
             // Drops .rsrc and .reloc. relocationSection still says 4, but MakeImage has no
             // section 4 to match it, so that directory stays zero too.
             s.sections.resize(3);
             s.resourceSection = -1;
         }, {".text", ".bss", ".idata", ".rsrc"}},
        {"resources last, no relocations", [](ImageSpec& s) {
             s.sections.pop_back();
             s.relocationSection = -1;
         }, {".text", ".bss", ".idata", ".rsrc"}},
        {"file alignment 512", [](ImageSpec& s) { s.fileAlignment = 0x200; },
         {".text", ".bss", ".idata", ".reloc", ".rsrc"}},
        {"section alignment 64 KiB", [](ImageSpec& s) { s.sectionAlignment = 0x10000; },
         {".text", ".bss", ".idata", ".reloc", ".rsrc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A fresh spec for each case, so that no change carries over to the next.
        ImageSpec spec = LinkedLikeTheBuild();
        c.change(spec);
        const Packed packed = PackInto(dir.path(), MakeImage(spec), MakeGame(dir.path()));
        ASSERT_TRUE(packed.ok) << packed.err;
        const Pe pe = ParsePe(packed.program);
        ExpectConsistent(packed.program, pe);
        std::vector<std::string> names;
        for (const PeSection& s : pe.sections) names.push_back(s.name);
        EXPECT_EQ(c.sections, names);
        const auto found = Resources(packed.program, pe);
        ASSERT_EQ(1u, found.count("10/10/1033"));
        EXPECT_EQ(packed.archive, found.at("10/10/1033").data);
        // Nine resources when the program had its eight, or the archive alone.
        EXPECT_EQ(spec.resourceSection >= 0 ? ProgramResources().size() + 1 : 1u, found.size());
    }
}

TEST(ProgramWriter, RefusesWhatItCannotRebuildAndLeavesTheEarlierProgram)
{
    // change alters the spec before the image is built, patch alters the finished bytes. A case
    // sets one of them and leaves the other null.
    struct Case {
        const char* what;
        std::function<void(ImageSpec&)> change;
        std::function<void(std::string&)> patch;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not a program", nullptr, [](std::string& f) { f[0] = 'X'; }, "no MZ header"},
        {"a 64-bit program", [](ImageSpec& s) { s.magic = 0x20B; }, nullptr, "PE32"},
        {"already signed", [](ImageSpec& s) { s.signedImage = true; s.overlay = std::string(8, 'S'); }, nullptr,
         "sign the installer after packing"},
        {"data after the last section", [](ImageSpec& s) { s.overlay = "trailing"; }, nullptr,
         "data after its last section"},
        {"a section other than the relocations after the resources", [](ImageSpec& s) {
             // Goes behind .reloc, so the resources are followed by something besides the
             // relocations.
             s.sections.push_back({".tls", 0xC0000040, [](std::uint32_t) { return std::string(64, 't'); }});
         }, nullptr, "other than the base relocations"},
        {"an archive already there", [](ImageSpec& s) {
             // Replaces the content of .rsrc, which is section 3 in the spec.
             s.sections[3].content = [](std::uint32_t va) {
                 std::vector<Leaf> leaves = ProgramResources();
                 // Before the icon groups (14), after the string tables (6).
                 leaves.insert(leaves.begin() + 5, Leaf{{10, ""}, {10, ""}, 2052, "an earlier archive"});
                 return EncodeResources(leaves, va);
             };
         }, nullptr, "already has a resource RT_RCDATA 10"},
        {"no room for one more section header", [](ImageSpec& s) {
             s.sections.resize(3);
             s.resourceSection = -1;
             s.fileAlignment = 0x200;
             s.sizeOfHeaders = 0x200;
             // Five headers fill the 512 bytes of headers.
             for (int i = 0; i < 2; ++i) s.sections.push_back({".pad" + std::to_string(i), 0x40000040, [](std::uint32_t) { return std::string(16, 'p'); }});
         }, nullptr, "no room for another section header"},
        {"a resource tree that runs out of its section", nullptr, [](std::string& f) {
             const Pe pe = ParsePe(f);
             // Overwrites the count of ID rows in the root table. 0x4000 rows of 8 bytes would
             // take 128 KiB, far more than the section has.
             Put16(f, pe.sections[3].raw + 14, 0x4000);
         }, "runs past its section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ImageSpec spec = LinkedLikeTheBuild();
        if (c.change) c.change(spec);
        std::string image = MakeImage(spec);
        if (c.patch) c.patch(image);
        // Put there first, to show that a refusal leaves it as it was.
        Put(dir.path() / "setup.exe", "the earlier installer");
        const Packed packed = PackInto(dir.path(), image, MakeGame(dir.path()));
        EXPECT_FALSE(packed.ok);
        EXPECT_NE(std::string::npos, packed.err.find(c.reason)) << packed.err;
        EXPECT_NE(std::string::npos, packed.err.find("linked.exe")) << packed.err;
        EXPECT_EQ("the earlier installer", packed.program);
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
        // A directory iterator gives no fixed order.
        std::sort(files.begin(), files.end());
        // The exact list also shows that no temporary file stays behind. payload.bin comes from
        // PackInto.
        EXPECT_EQ((std::vector<std::string>{"game", "linked.exe", "payload.bin", "setup.exe"}), files);
    }
}

TEST(ProgramWriter, AFileThatChangesAfterTheScanLeavesNoProgram)
{
    for (const char* how : {"grown", "shrunk", "removed"}) {
        SCOPED_TRACE(how);
        TempDir dir;
        const fs::path game = MakeGame(dir.path());
        Put(dir.path() / "linked.exe", MakeImage(LinkedLikeTheBuild()));
        // The scan has to come before the change, so that the packer works from a list that no
        // longer fits the folder.
        const tarnpack::FolderScan scan = tarnpack::ScanFolder(game);
        // One byte more than the 4097 that MakeGame wrote.
        if (std::string(how) == "grown") Put(game / "data/odd.bin", RandomBytes(4098, 12));
        if (std::string(how) == "shrunk") Put(game / "data/odd.bin", "x");
        if (std::string(how) == "removed") fs::remove(game / "data/odd.bin");
        std::ostringstream out, err;
        EXPECT_FALSE(tarnpack::WriteProgram(scan.files, dir.path() / "linked.exe", dir.path() / "setup.exe", out, err));
        EXPECT_NE(std::string::npos, err.str().find("data/odd.bin")) << err.str();
        EXPECT_FALSE(fs::exists(dir.path() / "setup.exe"));
        // The game folder and linked.exe: neither an installer nor a partly written file is left.
        EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
    }
}

TEST(ProgramWriter, SameInputsSameBytes)
{
    TempDir dir;
    const std::string image = MakeImage(LinkedLikeTheBuild());
    const Packed first = PackInto(dir.path(), image, MakeGame(dir.path()));
    // Moves the first result away, so the second run does not find an installer at its output
    // path.
    fs::rename(dir.path() / "setup.exe", dir.path() / "first.exe");
    const fs::path game = dir.path() / "game";
    // Other times and permissions on the same bytes.
    for (const auto& e : fs::recursive_directory_iterator(game)) {
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1000));
        fs::permissions(e.path(), fs::perms::group_write, fs::perm_options::add);
    }
    const Packed second = PackInto(dir.path(), image, game);
    ASSERT_TRUE(first.ok && second.ok);
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both programs of several megabytes on
    // a failure.
    EXPECT_TRUE(first.program == second.program);
}

// The build's own linked installer: its icon group, icons and manifest come
// through unchanged beside the archive.
TEST(ProgramWriter, TheBuildsLinkedInstaller)
{
    const fs::path linkedPath = TARNWHISTLE_LINKED_PROGRAM;
    const std::string linked = Read(linkedPath);
    // Stops here when the file is missing or empty, as ParsePe needs headers to read.
    ASSERT_FALSE(linked.empty()) << linkedPath;
    const Pe before = ParsePe(linked);
    // The linker's own checksum is the one the packer computes.
    tarnpack::PeChecksum checksum;
    // PeChecksum adds up the bytes it is given and is not told where the field lies, so the field
    // is cleared in a copy first.
    std::string zeroed = linked;
    Put32(zeroed, before.ChecksumAt(), 0);
    checksum.Add(reinterpret_cast<const unsigned char*>(zeroed.data()), zeroed.size());
    EXPECT_EQ(before.checksum, checksum.Value());

    TempDir dir;
    const Packed packed = PackInto(dir.path(), linked, MakeGame(dir.path()));
    ASSERT_TRUE(packed.ok) << packed.err;
    const Pe after = ParsePe(packed.program);
    ExpectConsistent(packed.program, after);
    EXPECT_EQ(0x1000u, after.fileAlignment);
    EXPECT_EQ(before.sections.size(), after.sections.size());
    auto expected = DataOf(Resources(linked, before));
    // These checks make sure that the program has the resources in question; without them the
    // final comparison could pass with nothing to carry over.
    ASSERT_EQ(1u, expected.count("14/1/1033")) << "icon group 1";
    ASSERT_EQ(1u, expected.count("24/1/1033")) << "manifest";
    EXPECT_EQ(0u, expected.count("10/10/1033"));
    expected["10/10/1033"] = packed.archive;
    EXPECT_EQ(expected, DataOf(Resources(packed.program, after)));
}

// ---- the command ----------------------------------------------------------------

int RunPacker(std::vector<std::string> args, std::string* err = nullptr)
{
    args.insert(args.begin(), "tarnpack");
    // The pointers are taken after the program name is inserted, since the insertion can move the
    // strings.
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, errors;
    const int code = tarnpack::Run(int(argv.size()), argv.data(), out, errors);
    if (err) *err = errors.str();
    return code;
}

TEST(ProgramWriter, TheCommand)
{
    TempDir dir;
    const fs::path game = MakeGame(dir.path());
    const std::string linked = (dir.path() / "linked.exe").string();
    Put(linked, MakeImage(LinkedLikeTheBuild()));
    const std::string out = (dir.path() / "setup.exe").string();
    // The output path is missing. Wrong usage gives 2, while a run that fails on its input gives
    // 1.
    EXPECT_EQ(2, RunPacker({"--program", linked, game.string()}));
    EXPECT_EQ(2, RunPacker({"--update", "--program", linked, game.string(), out}));
    EXPECT_EQ(2, RunPacker({"--listing", "--program", linked, game.string(), out}));
    EXPECT_FALSE(fs::exists(out));
    std::string err;
    // An installer written into the game folder is refused, and the same holds for the listing's
    // output below.
    EXPECT_EQ(1, RunPacker({"--program", linked, game.string(), (game / "setup.exe").string()}, &err));
    EXPECT_NE(std::string::npos, err.find("inside the folder")) << err;
    EXPECT_EQ(1, RunPacker({"--listing", game.string(), (game / "stamp").string()}, &err));
    EXPECT_EQ(0, RunPacker({"--program", linked, game.string(), out}, &err)) << err;
    const Pe pe = ParsePe(Read(out));
    ExpectConsistent(Read(out), pe);
    // A refused folder writes no program.
    Put(game / "aux.txt", "a device name on Windows");
    // Removes the installer of the successful run, so that the last check shows the refused run
    // wrote none.
    fs::remove(out);
    EXPECT_EQ(1, RunPacker({"--program", linked, game.string(), out}, &err));
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
