#!/usr/bin/env python3
"""Checks the built installer from outside, the way Windows XP's loader and
the shell will see it:

  check-pe.py <TarnwhistleSetup.exe> <xp-imports.txt>

- every imported function is in the list of functions that Windows XP SP3's
  libraries have (a new import outside the list fails: add it to the list only
  with the documentation that shows XP has it, see docs/xp-imports.md);
- imports by name only, from the six system libraries, no delay-load imports;
- PE32, i386, GUI subsystem, subsystem and OS version 5.01, no TLS directory;
- resources: all under language 1033; icon group 1 of five images, 16, 24,
  32 and 48 pixels as 32-bit DIBs (what Windows XP reads), 256 as PNG;
  RCDATA 10; the manifest asks for asInvoker;
- file alignment 0x1000, every section and the RCDATA 10 data at a
  page-aligned file offset (so that the loader can map the image, payload
  included, straight from the file), and the header checksum right.
Prints one line per failed check and exits 1 if there was any."""

import struct
import sys

ALLOWED_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "ole32.dll", "advapi32.dll"}
ICON_SIZES = [16, 24, 32, 48, 256]
# Icon images from this size up are PNG, the smaller ones DIB.
ICON_PNG_FROM = 256
RT_ICON, RT_GROUP_ICON, RT_RCDATA, RT_MANIFEST = 3, 14, 10, 24
DIR_IMPORT, DIR_RESOURCE, DIR_TLS, DIR_DELAY_IMPORT = 1, 2, 9, 13


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        (self.machine, sections, _, _, _, optional_size, self.characteristics) = \
            struct.unpack_from("<HHIIIHH", data, pe + 4)
        self.optional = pe + 24
        self.magic = struct.unpack_from("<H", data, self.optional)[0]
        o = self.optional
        self.file_alignment = struct.unpack_from("<I", data, o + 36)[0]
        self.checksum_at = o + 64
        self.checksum = struct.unpack_from("<I", data, self.checksum_at)[0]
        (self.major_os, self.minor_os) = struct.unpack_from("<HH", data, o + 40)
        (self.major_subsystem, self.minor_subsystem) = struct.unpack_from("<HH", data, o + 48)
        self.subsystem = struct.unpack_from("<H", data, o + 68)[0]
        count = struct.unpack_from("<I", data, o + 92)[0]
        self.directories = [struct.unpack_from("<II", data, o + 96 + 8 * i) for i in range(count)]
        self.sections = []
        table = o + optional_size
        for i in range(sections):
            name, vsize, va, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0"), va, max(vsize, rsize), raw, rsize))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset(self, rva):
        for _, va, size, raw, rsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rsize:
                    raise ValueError("address 0x%x lies in no file data" % rva)
                return raw + rva - va
        raise ValueError("address 0x%x lies in no section" % rva)

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """[(dll, function or '#ordinal')]"""
        rva, _ = self.directory(DIR_IMPORT)
        result = []
        while rva:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name_rva == 0:
                break
            dll = self.cstring(name_rva)
            entry = lookup or thunks
            while True:
                value = struct.unpack_from("<I", self.data, self.offset(entry))[0]
                if value == 0:
                    break
                if value & 0x80000000:
                    result.append((dll, "#%d" % (value & 0xFFFF)))
                else:
                    result.append((dll, self.cstring(value + 2)))
                entry += 4
            rva += 20
        return result

    def resources(self):
        """{(type, name, language): bytes}; names are integers or texts.
        Their file offsets go to self.resource_offsets."""
        base_rva, _ = self.directory(DIR_RESOURCE)
        found = {}
        self.resource_offsets = {}
        if base_rva == 0:
            return found
        base = self.offset(base_rva)

        def key(value):
            if value & 0x80000000:
                at = base + (value & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return value

        def walk(offset, path):
            named, numbered = struct.unpack_from("<HH", self.data, base + offset + 12)
            for i in range(named + numbered):
                name, target = struct.unpack_from("<II", self.data, base + offset + 16 + 8 * i)
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, path + [key(name)])
                else:
                    data_rva, size = struct.unpack_from("<II", self.data, base + target)
                    at = self.offset(data_rva)
                    found[tuple(path + [key(name)])] = self.data[at:at + size]
                    self.resource_offsets[tuple(path + [key(name)])] = at
        walk(0, [])
        return found

    def computed_checksum(self):
        """The PE checksum: 16-bit words with the carries folded in, plus the length."""
        data = self.data + (b"\0" if len(self.data) % 2 else b"")
        view = memoryview(data)
        chunk = 1 << 20  # a large payload is summed piece by piece
        total = sum(sum(view[at:at + chunk].cast("H")) for at in range(0, len(data), chunk))
        total -= (self.checksum & 0xFFFF) + (self.checksum >> 16)  # the field counts as zero
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return total + len(self.data)


def load_list(path):
    allowed = set()
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.split("#", 1)[0].strip()
            if line:
                dll, function = line.split()[0].split("!")
                allowed.add((dll.lower(), function))
    return allowed


def check(image, allowed):
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    expect(image.magic == 0x10B, "not PE32 (optional header magic 0x%x)" % image.magic)
    expect(image.machine == 0x14C, "not i386 (machine 0x%x)" % image.machine)
    expect(image.subsystem == 2, "not the GUI subsystem (%d)" % image.subsystem)
    expect((image.major_subsystem, image.minor_subsystem) == (5, 1),
           "subsystem version %d.%02d, not 5.01" % (image.major_subsystem, image.minor_subsystem))
    expect((image.major_os, image.minor_os) == (5, 1),
           "OS version %d.%02d, not 5.01" % (image.major_os, image.minor_os))
    expect(image.directory(DIR_TLS) == (0, 0), "has a TLS directory")
    expect(image.directory(DIR_DELAY_IMPORT) == (0, 0), "has delay-load imports")

    imports = image.imports()
    expect(imports, "imports nothing: the import table was not read")
    for dll, function in imports:
        expect(dll.lower() in ALLOWED_DLLS, "imports from %s" % dll)
        expect(not function.startswith("#"), "imports %s!%s by ordinal" % (dll, function))
        expect((dll.lower(), function) in allowed,
               "imports %s!%s, which is not in the list of Windows XP functions" % (dll, function))

    resources = image.resources()
    for path in resources:
        expect(len(path) == 3 and path[2] == 1033,
               "resource %s is not under language 1033" % (path,))
    groups = {p: d for p, d in resources.items() if p[0] == RT_GROUP_ICON}
    expect(list(p[1] for p in groups) == [1], "icon groups %s, not just 1" % [p[1] for p in groups])
    group = groups.get((RT_GROUP_ICON, 1, 1033))
    if group is not None:
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        expect(kind == 1 and count == len(ICON_SIZES),
               "icon group 1 has %d images, not %d" % (count, len(ICON_SIZES)))
        sizes = []
        for i in range(count):
            width, height, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            image_data = resources.get((RT_ICON, icon_id, 1033), b"")
            pixels = width or 256
            if pixels >= ICON_PNG_FROM:
                expect(image_data[:8] == b"\x89PNG\r\n\x1a\n", "icon image %d is not PNG" % icon_id)
            else:
                # BITMAPINFOHEADER: its size, width, twice the height (colour
                # rows and mask), one plane, 32 bits, BI_RGB.
                header = struct.unpack_from("<IiiHHI", image_data, 0) if len(image_data) >= 20 else None
                expect(header == (40, pixels, 2 * pixels, 1, 32, 0),
                       "icon image %d (%d px) is not a 32-bit DIB: %s" % (icon_id, pixels, header))
            expect(bits == 32, "icon image %d has %d bits per pixel, not 32" % (icon_id, bits))
            expect(len(image_data) == size, "icon image %d: size %d in the group, %d stored"
                   % (icon_id, size, len(image_data)))
            sizes.append(width or 256)
        expect(sorted(sizes) == ICON_SIZES, "icon sizes %s, not %s" % (sorted(sizes), ICON_SIZES))
    expect((RT_RCDATA, 10, 1033) in resources, "no RCDATA 10")
    expect(image.file_alignment == 0x1000, "file alignment 0x%x, not 0x1000" % image.file_alignment)
    for name, _, _, raw, rsize in image.sections:
        expect(rsize == 0 or raw % 0x1000 == 0,
               "section %s at file offset 0x%x, off a page" % (name.decode("ascii", "replace"), raw))
    payload_at = image.resource_offsets.get((RT_RCDATA, 10, 1033))
    expect(payload_at is None or payload_at % 0x1000 == 0,
           "RCDATA 10 at file offset 0x%x, off a page" % (payload_at or 0))
    expect(image.checksum == image.computed_checksum(),
           "header checksum 0x%x, the image's is 0x%x" % (image.checksum, image.computed_checksum()))
    manifest = resources.get((RT_MANIFEST, 1, 1033))
    expect(manifest is not None, "no manifest resource 1")
    if manifest is not None:
        text = manifest.decode("utf-8", "replace")
        expect('level="asInvoker"' in text, "the manifest does not ask for asInvoker")
    return failures, imports


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as program:
        image = Image(program.read())
    failures, imports = check(image, load_list(sys.argv[2]))
    for failure in failures:
        print("FAIL: " + failure)
    print("%d imports from %d libraries checked" % (len(imports), len({d.lower() for d, _ in imports})))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
