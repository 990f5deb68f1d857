#!/usr/bin/env python3
"""Writes a deterministic payload folder for the benchmark.

  gen_payload.py large DIR        about 400 MiB in about 3,000 files over nested
                                  folders, sizes from a few bytes to 50 MiB,
                                  mostly random (incompressible) bytes
  gen_payload.py small DIR        about 180 MiB in 16,000 files over 600 nested
                                  folders, mostly 1 to 64 KiB with a tail to
                                  4 MiB, as a game's loose data and web pages
  gen_payload.py scale DIR MIB    MIB mebibytes in files of 64 MiB at most, for
                                  finding how large an image still loads
  gen_payload.py earlier KIND NEW DIR
                                  the payload of an earlier version of the
                                  large or small payload in folder NEW, for
                                  the upgrade: most files the same, about one
                                  in ten (the main program among them) with
                                  other bytes and sizes, about one in thirty
                                  of NEW's missing (new in NEW; and one whole
                                  folder of them), and files NEW drops (about
                                  one in twenty more, one whole folder tree
                                  of them)

The same arguments always give the same bytes (fixed seed), so runs on
different days compare. Each payload's Tarnwhistle.exe begins with the headers
of a Windows program (MZ, e_lfanew, PE, an i386 file header with no sections),
which is what the packer checks for; the rest of it is random bytes. A folder that already holds a complete payload of the
same kind is left alone: generating 400 MiB takes longer than a benchmark run.
"""
import os
import random
import sys

MIB = 1 << 20
SEED = 20261231
STAMP = ".bench-payload"
# Part of the stamp: a folder written by an earlier form of this script (a
# main program of random bytes only) is written again.
FORM = "pe-stub"


def pe_stub():
    """The first bytes of a 32-bit Windows program: an MZ header whose e_lfanew
    (at 0x3C) points at 0x40, the "PE\\0\\0" signature there and an i386 file
    header (no sections, no optional header)."""
    mz = bytearray(64)
    mz[0:2] = b"MZ"
    mz[0x3C:0x40] = (0x40).to_bytes(4, "little")
    # Machine i386, 0 sections, no time stamp, no symbols, optional header
    # size 0, characteristics: executable image, 32-bit machine.
    coff = (0x14C).to_bytes(2, "little") + bytes(2) + bytes(12) + bytes(2) + \
        (0x0102).to_bytes(2, "little")
    return bytes(mz) + b"PE\0\0" + coff


def main_program(data):
    """`data` with its first bytes replaced by the program headers."""
    stub = pe_stub()
    return stub + data[len(stub):]

WORDS = (b"tarn whistle moor heath beacon lantern marsh reed heron gale "
         b"<div class=\"page\"> function render(state) { return state; } ").split()


def text_bytes(rng, size):
    out = bytearray()
    while len(out) < size:
        out += rng.choice(WORDS) + b" "
    return bytes(out[:size])


def folder_tree(rng, count=200):
    """About `count` folders, up to five levels below the root."""
    folders = [""]
    top = ["data", "html", "media", "lang", "maps", "scripts", "shaders", "sound"]
    for name in top:
        folders.append(name)
    while len(folders) < count:
        parent = rng.choice(folders)
        if parent.count("/") >= 4:
            continue
        folders.append((parent + "/" if parent else "") + "d%03d" % len(folders))
    return folders


def write_large(root):
    rng = random.Random(SEED)
    folders = folder_tree(rng)
    # A handful of large files carry most of the bytes, as a game's packed
    # assets do; the rest spread log-uniformly from 3 bytes to 1 MiB.
    big = [50, 32, 24, 16, 12, 8, 8, 6, 4, 4]
    plan = [("Tarnwhistle.exe", 2 * MIB, False)]
    for i, mib in enumerate(big):
        plan.append(("%s/pack%02d.bin" % (rng.choice(folders[1:]), i), mib * MIB, False))
    n = 0
    while len(plan) < 3000:
        size = int(round(3 * (MIB / 3) ** rng.random()))
        folder = rng.choice(folders)
        text = rng.random() < 0.1
        ext = ".js" if text else ".dat"
        name = "f%04d%s" % (n, ext)
        n += 1
        plan.append(((folder + "/" if folder else "") + name, size, text))
    total = 0
    for rel, size, text in plan:
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = text_bytes(rng, size) if text else rng.randbytes(size)
        with open(path, "wb") as f:
            f.write(main_program(data) if rel == "Tarnwhistle.exe" else data)
        total += size
    return len(plan), total


def write_small(root):
    rng = random.Random(SEED + 1)
    folders = folder_tree(rng, 600)
    # Text files are slices of one block of words: generating each word by
    # word would take longer than the rest of the payload.
    block = text_bytes(rng, 8 * MIB)
    plan = [("Tarnwhistle.exe", 2 * MIB, False)]
    # A tail of 40 files from 64 KiB to 4 MiB (textures, music); the rest
    # from 1 to 64 KiB, most of them small (median about 3 KiB).
    for i in range(40):
        size = int(round(64 * 1024 * 64 ** rng.random()))
        plan.append(("%s/asset%02d.bin" % (rng.choice(folders[1:]), i), size, False))
    n = 0
    while len(plan) < 16000:
        size = int(round(1024 * 64 ** (rng.random() ** 2)))
        folder = rng.choice(folders)
        text = rng.random() < 0.25
        name = "f%05d%s" % (n, ".html" if text else ".dat")
        n += 1
        plan.append(((folder + "/" if folder else "") + name, size, text))
    total = 0
    for rel, size, text in plan:
        path = os.path.join(root, *rel.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            if text:
                at = rng.randrange(len(block) - size) if size < len(block) else 0
                f.write(block[at:at + size])
            elif rel == "Tarnwhistle.exe":
                f.write(main_program(rng.randbytes(size)))
            else:
                f.write(rng.randbytes(size))
        total += size
    return len(plan), total


def write_scale(root, mib):
    rng = random.Random(SEED + mib)
    block = rng.randbytes(64 * MIB)
    left = mib * MIB
    files = 0
    with open(os.path.join(root, "Tarnwhistle.exe"), "wb") as f:
        f.write(main_program(block[:MIB]))
    left -= MIB
    files += 1
    i = 0
    while left > 0:
        size = min(left, 64 * MIB)
        # Each file starts with its own number so that no two are alike.
        with open(os.path.join(root, "blob%03d.bin" % i), "wb") as f:
            f.write(i.to_bytes(8, "little"))
            f.write(block[8:size])
        left -= size
        files += 1
        i += 1
    return files, mib * MIB


def listing(root):
    names = []
    for folder, _, files in os.walk(root):
        for f in files:
            names.append(os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/"))
    return sorted(names)


def write_earlier(root, kind, new_root):
    import shutil
    rng = random.Random(SEED + (11 if kind == "large" else 12))
    names = listing(new_root)
    sizes = {n: os.path.getsize(os.path.join(new_root, *n.split("/"))) for n in names}
    # One folder whose files are all new: the first one in name order holding
    # between 5 and 60 files directly, with no subfolder of its own.
    counts = {}
    for n in names:
        counts[n.rsplit("/", 1)[0] if "/" in n else ""] = counts.get(
            n.rsplit("/", 1)[0] if "/" in n else "", 0) + 1
    parents = {f.rsplit("/", 1)[0] for f in counts if "/" in f}
    new_folder = next(f for f in sorted(counts) if f and 5 <= counts[f] <= 60 and f not in parents)
    added = set()
    changed = {"Tarnwhistle.exe"}
    for n in names:
        if n == "Tarnwhistle.exe":
            continue
        if n.startswith(new_folder + "/") or rng.random() < 0.03:
            added.add(n)
        elif rng.random() < 0.1:
            changed.add(n)
    folders = sorted({n.rsplit("/", 1)[0] for n in names if "/" in n})
    dropped = []
    # Files the new version no longer carries: some spread over its folders,
    # and a tree of folders of them that it drops whole.
    for i in range(len(names) // 20):
        dropped.append(("%s/old%05d.dat" % (rng.choice(folders), i), sizes[rng.choice(names)]))
    for i in range(max(10, len(names) // 100)):
        sub = "legacy" + ("/d%02d" % (i % 4) if i % 3 else "")
        dropped.append(("%s/old%05d.dat" % (sub, i), sizes[rng.choice(names)]))
    total = files = 0
    for n in names:
        if n in added:
            continue
        path = os.path.join(root, *n.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if n in changed:
            size = max(1, int(sizes[n] * rng.uniform(0.7, 1.3)))
            data = rng.randbytes(size)
            with open(path, "wb") as f:
                f.write(main_program(data) if n == "Tarnwhistle.exe" else data)
        else:
            shutil.copyfile(os.path.join(new_root, *n.split("/")), path)
            size = sizes[n]
        total += size
        files += 1
    for n, size in dropped:
        path = os.path.join(root, *n.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(rng.randbytes(size))
        total += size
        files += 1
    return files, total


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "earlier" and sys.argv[2] in ("large", "small"):
        kind, new_root, root = sys.argv[2], sys.argv[3], sys.argv[4]
        new_stamp = os.path.join(new_root, "..", os.path.basename(new_root) + STAMP)
        key = "earlier %s %s %s" % (kind, FORM, open(new_stamp).read().split("\n")[0])
        stamp = os.path.join(root, "..", os.path.basename(root) + STAMP)
        if os.path.exists(stamp) and open(stamp).read().split("\n")[0] == key:
            print(open(stamp).read().split("\n")[1])
            return
        if os.path.exists(root):
            import shutil
            shutil.rmtree(root)
        os.makedirs(root)
        files, total = write_earlier(root, kind, new_root)
        summary = "%d files, %d bytes (%.1f MiB)" % (files, total, total / MIB)
        with open(stamp, "w") as f:
            f.write(key + "\n" + summary + "\n")
        print(summary)
        return
    if len(sys.argv) < 3 or sys.argv[1] not in ("large", "small", "scale"):
        sys.exit(__doc__)
    kind, root = sys.argv[1], sys.argv[2]
    key = " ".join(sys.argv[1:2] + sys.argv[3:] + [FORM])
    stamp = os.path.join(root, "..", os.path.basename(root) + STAMP)
    if os.path.exists(stamp) and open(stamp).read().split("\n")[0] == key:
        print(open(stamp).read().split("\n")[1])
        return
    if os.path.exists(root):
        import shutil
        shutil.rmtree(root)
    os.makedirs(root)
    if kind == "large":
        files, total = write_large(root)
    elif kind == "small":
        files, total = write_small(root)
    else:
        files, total = write_scale(root, int(sys.argv[3]))
    summary = "%d files, %d bytes (%.1f MiB)" % (files, total, total / MIB)
    with open(stamp, "w") as f:
        f.write(key + "\n" + summary + "\n")
    print(summary)


if __name__ == "__main__":
    main()
