#!/usr/bin/env python3
"""Reads the setup program's manifest back with Debian's pefile, as the
loader finds it, and parses it as XML:

  check-manifest.py <TarnwhistleSetup.exe>

- one manifest, RT_MANIFEST 1 (the process's own, CREATEPROCESS_MANIFEST_RESOURCE_ID),
  under language 1033, well-formed XML in the asm.v1 namespace;
- the program's own assemblyIdentity (Windows XP refuses a manifest without
  one), win32 and x86;
- exactly one dependency: Microsoft.Windows.Common-Controls 6.0.0.0, win32,
  x86, public key token 6595b64144ccf1df, language *, so that the controls
  take the system's visual style;
- requestedExecutionLevel asInvoker, uiAccess false;
- no DPI awareness declared (dpiAware or dpiAwareness anywhere): the layout
  is in fixed pixels, and a scaled display enlarges the window whole;
- no other settings (no supportedOS list, no longPathAware).
Prints one line per failed check and exits 1 if there was any."""

import sys
import xml.etree.ElementTree as ElementTree

try:
    import pefile
except ImportError:
    sys.exit("check-manifest.py needs Debian's python3-pefile (scripts/ensure-deps test)")

RT_MANIFEST = 24
V1 = "{urn:schemas-microsoft-com:asm.v1}"
V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "x86",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}


def manifests(image):
    found = []
    for kind in getattr(image, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append((name.id, language.id,
                              image.get_data(data.OffsetToData, data.Size)))
    return found


def check(text):
    failures = []

    def expect(condition, message):
        if not condition:
            failures.append(message)

    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return ["the manifest is not well-formed XML: %s" % error]
    expect(root.tag == V1 + "assembly", "the root is %s, not asm.v1's assembly" % root.tag)
    expect(root.get("manifestVersion") == "1.0", "manifestVersion is not 1.0")
    own = root.findall(V1 + "assemblyIdentity")
    expect(len(own) == 1, "%d assemblyIdentity elements of the program's own, not 1" % len(own))
    if own:
        expect(own[0].get("type") == "win32" and own[0].get("processorArchitecture") == "x86"
               and own[0].get("name") and own[0].get("version"),
               "the program's assemblyIdentity is %s" % own[0].attrib)
    dependencies = root.findall(V1 + "dependency/" + V1 + "dependentAssembly/" + V1 + "assemblyIdentity")
    expect([d.attrib for d in dependencies] == [COMMON_CONTROLS],
           "the dependencies are %s, not the common controls 6.0 alone" % [d.attrib for d in dependencies])
    levels = root.findall(V3 + "trustInfo/" + V3 + "security/" + V3 + "requestedPrivileges/"
                          + V3 + "requestedExecutionLevel")
    expect([l.attrib for l in levels] == [{"level": "asInvoker", "uiAccess": "false"}],
           "requestedExecutionLevel is %s, not asInvoker" % [l.attrib for l in levels])
    for element in root.iter():
        local = element.tag.rsplit("}", 1)[-1]
        expect(local not in ("dpiAware", "dpiAwareness", "gdiScaling"),
               "the manifest declares %s" % local)
        expect(local not in ("application", "compatibility", "supportedOS", "longPathAware"),
               "the manifest holds %s" % local)
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    image = pefile.PE(sys.argv[1], fast_load=True)
    image.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = manifests(image)
    failures = []
    if [(name, language) for name, language, _ in found] != [(1, 1033)]:
        failures.append("manifests %s, not just 1 under language 1033"
                        % [(name, language) for name, language, _ in found])
    if found:
        failures += check(found[0][2])
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("manifest: the common controls 6.0 (x86), asInvoker, no DPI awareness")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
