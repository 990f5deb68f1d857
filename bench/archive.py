#!/usr/bin/env python3
"""Reads and writes the installer's payload archive (a count, then per entry a
name length, a data length, the name and the bytes, all little-endian).

  archive.py unpack ARCHIVE FOLDER   write out the files an archive carries, so
                                     that a peer installer is built from exactly
                                     the files ours carries
  archive.py pack FOLDER ARCHIVE     pack a folder, main program first, for the
                                     size trials, which go past what the
                                     project's packer accepts
  archive.py levels ARCHIVE DIR      how many CreateDirectoryW calls the
                                     earlier extraction made into the install
                                     folder DIR (one per level of each entry's parent)
  archive.py plan NEW EARLIER DIR    the replace limit's plan for going from
                                     the installation of archive EARLIER to
                                     that of NEW (EARLIER "-": a reinstall):
                                     DIR/plan.bin, one byte per entry of NEW
                                     ('R' a name EARLIER has, 'N' a new one),
                                     and DIR/ops.bin, UTF-16LE lines "+folder"
                                     (added, outermost first), "-file"
                                     (dropped) and "/folder" (dropped,
                                     innermost first); prints the counts
"""
import os
import shutil
import struct
import sys


def entries(archive):
    with open(archive, "rb") as f:
        data = memoryview(f.read())
    count = struct.unpack_from("<I", data, 0)[0]
    at = 4
    for _ in range(count):
        name_len, data_len = struct.unpack_from("<HI", data, at)
        name = bytes(data[at + 6:at + 6 + name_len]).decode("latin-1")
        yield name, data[at + 6 + name_len:at + 6 + name_len + data_len]
        at += 6 + name_len + data_len


def unpack(archive, root):
    if os.path.exists(root):
        shutil.rmtree(root)
    os.makedirs(root)
    count = total = 0
    for name, data in entries(archive):
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        count += 1
        total += len(data)
    print("%d files, %d bytes" % (count, total))


def pack(root, archive):
    names = []
    for folder, _, files in os.walk(root):
        for f in files:
            names.append(os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/"))
    names.sort(key=lambda n: (n != "Tarnwhistle.exe", n))
    with open(archive, "wb") as out:
        out.write(struct.pack("<I", len(names)))
        for name in names:
            with open(os.path.join(root, *name.split("/")), "rb") as f:
                data = f.read()
            out.write(struct.pack("<HI", len(name), len(data)) + name.encode("latin-1"))
            out.write(data)


def levels(archive, install_dir):
    # Every separator of the parent path from the second unit on is a level,
    # except the one right after a drive's colon, plus the whole parent.
    calls = 0
    for name, _ in entries(archive):
        parent = (install_dir.rstrip("\\/") + "\\" + name.replace("/", "\\")).rsplit("\\", 1)[0]
        calls += 1 + sum(1 for i in range(1, len(parent))
                         if parent[i] in "\\/" and parent[i - 1] != ":")
    print(calls)


def folders_of(names):
    out = set()
    for name in names:
        parts = name.split("/")[:-1]
        for i in range(1, len(parts) + 1):
            out.add("/".join(parts[:i]))
    return out


def plan(new, earlier, out_dir):
    # Names compare as Windows compares them (letter case aside); the bench's
    # payloads use one case throughout, so lower() is enough here.
    new_names = [name for name, _ in entries(new)]
    old_names = new_names if earlier == "-" else [name for name, _ in entries(earlier)]
    old_keys = {n.lower() for n in old_names}
    new_keys = {n.lower() for n in new_names}
    new_folders, old_folders = folders_of(new_names), folders_of(old_names)
    old_folder_keys = {f.lower() for f in old_folders}
    new_folder_keys = {f.lower() for f in new_folders}
    depth = lambda f: (f.count("/"), f)
    added = sorted((f for f in new_folders if f.lower() not in old_folder_keys), key=depth)
    dropped = sorted(n for n in old_names if n.lower() not in new_keys)
    emptied = sorted((f for f in old_folders if f.lower() not in new_folder_keys),
                     key=lambda f: (-f.count("/"), f))
    os.makedirs(out_dir, exist_ok=True)
    marks = bytes(ord("R") if n.lower() in old_keys else ord("N") for n in new_names)
    with open(os.path.join(out_dir, "plan.bin"), "wb") as f:
        f.write(marks)
    win = lambda x: x.replace("/", "\\")
    lines = (["+" + win(x) for x in added] + ["-" + win(x) for x in dropped] +
             ["/" + win(x) for x in emptied])
    with open(os.path.join(out_dir, "ops.bin"), "wb") as f:
        # One line at least: a resource compiler may refuse an empty file.
        f.write(("\n".join(lines) + "\n").encode("utf-16-le"))
    print("replaced=%d new=%d dropped=%d folders_added=%d folders_dropped=%d" % (
        marks.count(b"R"), marks.count(b"N"), len(dropped), len(added), len(emptied)))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "plan":
        plan(sys.argv[2], sys.argv[3], sys.argv[4])
        return
    if len(sys.argv) != 4 or sys.argv[1] not in ("unpack", "pack", "levels"):
        sys.exit(__doc__)
    {"unpack": unpack, "pack": pack, "levels": levels}[sys.argv[1]](sys.argv[2], sys.argv[3])


if __name__ == "__main__":
    main()
