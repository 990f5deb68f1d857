#!/usr/bin/env python3
"""Reads the setup program's version resource back with Debian's pefile, a
PE parser of its own, the way a file's Properties page reads it:

  check-version.py <TarnwhistleSetup.exe> <version as given to the build>

- one version resource, number 1, under language 1033;
- its fixed part: file and product version the build's version as four
  numbers (the missing ones 0), no flags, no date, an application for
  32-bit Windows NT;
- one string table, 040904B0 (English (United States), UTF-16), holding
  exactly the six texts below, and the matching translation 0x0409 0x04b0.
Prints one line per failed check and exits 1 if there was any."""

import sys

try:
    import pefile
except ImportError:
    sys.exit("check-version.py needs Debian's python3-pefile (scripts/ensure-deps test)")

RT_VERSION = 16
PRODUCT_NAME = "塔恩维斯尔"
DESCRIPTION = "塔恩维斯尔 安装程序"
PUBLISHER = "Pel Vantrax"
FILE_NAME = "TarnwhistleSetup.exe"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, version = sys.argv[1], sys.argv[2]
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    numbers = [int(part) for part in version.split(".")]
    numbers += [0] * (4 - len(numbers))
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    places = [(kind.id, name.id, language.id)
              for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if kind.id == RT_VERSION
              for name in kind.directory.entries for language in name.directory.entries]
    expect(places == [(RT_VERSION, 1, 1033)], "version resources %s, not just 1 under 1033" % places)

    fixed = getattr(pe, "VS_FIXEDFILEINFO", None)
    expect(fixed is not None and len(fixed) == 1, "no fixed version part")
    if fixed:
        f = fixed[0]
        file_version = [f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF,
                        f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF]
        product_version = [f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF,
                           f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF]
        expect(f.Signature == 0xFEEF04BD, "fixed part signature 0x%x" % f.Signature)
        expect(file_version == numbers, "file version %s, not %s" % (file_version, numbers))
        expect(product_version == numbers, "product version %s, not %s" % (product_version, numbers))
        expect(f.FileFlags == 0, "file flags 0x%x" % f.FileFlags)
        expect(f.FileOS == 0x40004, "file OS 0x%x, not VOS_NT_WINDOWS32" % f.FileOS)
        expect(f.FileType == 1 and f.FileSubtype == 0, "file type %d.%d, not an application"
               % (f.FileType, f.FileSubtype))
        expect(f.FileDateMS == 0 and f.FileDateLS == 0, "the fixed part carries a date")

    tables = []
    translations = []
    for info in getattr(pe, "FileInfo", [[]])[0] if getattr(pe, "FileInfo", None) else []:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            translations += [var.entry for var in info.Var]
    expect(len(tables) == 1, "%d string tables, not 1" % len(tables))
    if tables:
        table = tables[0]
        expect(table.LangID == b"040904B0", "string table %r, not 040904B0" % table.LangID)
        texts = {key.decode("utf-8"): value.decode("utf-8") for key, value in table.entries.items()}
        expected = {
            "CompanyName": PUBLISHER,
            "FileDescription": DESCRIPTION,
            "FileVersion": version,
            "OriginalFilename": FILE_NAME,
            "ProductName": PRODUCT_NAME,
            "ProductVersion": version,
        }
        for key in sorted(set(texts) | set(expected)):
            expect(texts.get(key) == expected.get(key),
                   "%s is %r, not %r" % (key, texts.get(key), expected.get(key)))
    expect(translations == [{b"Translation": "0x0409 0x04b0"}],
           "translations %s, not 0x0409 0x04b0" % translations)

    for failure in failures:
        print("FAIL: " + failure)
    print("version resource of %s checked against %s" % (path, version))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
