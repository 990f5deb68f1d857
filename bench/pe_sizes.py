#!/usr/bin/env python3
"""Prints what a 32-bit PE program's bytes are made of.

  pe_sizes.py PROGRAM

One line of key=value pairs: file (bytes on disk), align (file alignment),
image (SizeOfImage), code_data (the sections' virtual sizes, resources and bss aside),
code_data_raw (the same sections' bytes in the file), headers, rsrc (the
resource section's bytes in the file), bss (zero-initialised statics,
no bytes in the file), payload (resource RCDATA 10: the archive, which the
packer places on a page boundary of the file), payload_at (its file offset;
0 without one), icon
(RT_ICON and RT_GROUP_ICON data), manifest, and stub (file minus payload minus
icon); then one line per section: name, virtual size, bytes in the file.
"""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE file")
    sections_count, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
    opt = pe + 24
    if struct.unpack_from("<H", data, opt)[0] != 0x10B:
        sys.exit("not a 32-bit PE file")
    file_align = struct.unpack_from("<I", data, opt + 36)[0]
    image_size, headers = struct.unpack_from("<II", data, opt + 56)
    rsrc_rva = struct.unpack_from("<I", data, opt + 96 + 2 * 8)[0]
    sections = []
    at = opt + opt_size
    for _ in range(sections_count):
        name = data[at:at + 8].rstrip(b"\0").decode()
        vsize, rva, raw, rawptr = struct.unpack_from("<IIII", data, at + 8)
        sections.append((name, vsize, rva, raw, rawptr))
        at += 40

    def offset(rva):
        for _, vsize, start, raw, rawptr in sections:
            if start <= rva < start + max(vsize, raw):
                return rva - start + rawptr
        raise ValueError("RVA outside every section")

    by_type = {}
    payload_at = [0]

    def walk(dir_off, base, type_id, depth):
        named, ids = struct.unpack_from("<HH", data, dir_off + 12)
        for i in range(named + ids):
            ident, target = struct.unpack_from("<II", data, dir_off + 16 + 8 * i)
            kind = ident if depth == 0 else type_id
            if target & 0x80000000:
                walk(base + (target & 0x7FFFFFFF), base, kind, depth + 1)
            else:
                rva, size = struct.unpack_from("<II", data, base + target)
                if kind == 10:
                    payload_at[0] = offset(rva)
                by_type[kind] = by_type.get(kind, 0) + size

    if rsrc_rva:
        walk(offset(rsrc_rva), offset(rsrc_rva), None, 0)
    payload = by_type.get(10, 0)
    icon = by_type.get(3, 0) + by_type.get(14, 0)
    own = [s for s in sections if s[0] not in (".rsrc", ".bss")]
    print("file=%d align=%d image=%d code_data=%d code_data_raw=%d bss=%d headers=%d "
          "rsrc=%d payload=%d payload_at=%d icon=%d manifest=%d stub=%d" % (
              len(data), file_align, image_size, sum(s[1] for s in own),
              sum(s[3] for s in own), sum(s[1] for s in sections if s[0] == ".bss"), headers,
              sum(s[3] for s in sections if s[0] == ".rsrc"), payload, payload_at[0], icon,
              by_type.get(24, 0), len(data) - payload - icon))
    for name, vsize, _, raw, _ in sections:
        print("section %s %d %d" % (name, vsize, raw))


if __name__ == "__main__":
    main()
