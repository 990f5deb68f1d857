#!/usr/bin/env python3
"""Prints the benchmark's table from the lines bench/run recorded.

  report.py RESULTS

Times are milliseconds as the driver inside Wine measured them, each the
median with the smallest and largest of the counted runs. Targets are printed
beside the figures; nothing is asserted.
"""
import statistics
import sys


def parse(path):
    rows = []
    for line in open(path, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 3:
            continue
        values = {}
        for pair in parts[2].split():
            key, _, value = pair.partition("=")
            values[key[:-3] if key.endswith("_ms") else key] = value
        rows.append((parts[0], parts[1], values))
    return rows


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


class Results:
    def __init__(self, rows):
        self.rows = rows

    def get(self, group, key):
        return [v for g, k, v in self.rows if g == group and k == key]

    def first(self, group, key):
        found = self.get(group, key)
        return found[0] if found else {}

    def series(self, key, metric):
        return [x for x in (number(v.get(metric)) for v in self.get("time", key)) if x is not None]

    def median(self, key, metric):
        values = self.series(key, metric)
        return statistics.median(values) if values else None

    def failures(self, key):
        return [v["error"] for v in self.get("time", key) if "error" in v]


def spread(values):
    if not values:
        return "—"
    return "%8.1f  [%.1f–%.1f]" % (statistics.median(values), min(values), max(values))


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else "—"


def mib(value):
    return "%.1f MiB" % (int(value) / 1024) if value not in (None, "") else "—"


def kib(value):
    return "%.1f KiB" % (int(value) / 1024) if value not in (None, "") else "—"


def main():
    res = Results(parse(sys.argv[1]))
    out = []
    machine = res.first("machine", "info")
    out.append("Machine: %s, %s cores, %s GiB; Linux %s; %s; mingw-w64 gcc %s; NSIS %s" % (
        machine.get("cpu", "?").replace("_", " "), machine.get("cores", "?"),
        machine.get("mem_gib", "?"), machine.get("kernel", "?"),
        machine.get("wine", "?").replace("_", " "), machine.get("mingw", "?"),
        machine.get("nsis", "?")))
    for payload in ("demo", "large"):
        if res.get("build", payload):
            out.append("")
            out.append("%s payload: the installer did not build; left out" % payload)
            continue
        arch = res.first("archive", payload)
        out.append("")
        out.append("%s payload: %s files, archive %s bytes (%.1f MiB)" % (
            payload, arch.get("files", "?"), arch.get("bytes", "?"),
            int(arch.get("bytes", 0)) / 1048576))
        out.append("  %-12s %-16s %-26s %s" % ("candidate", "measure", "median [min–max] ms", "check"))
        names = ["empty", "limit", "ours", "ours-before", "ours-a512", "nsis-store", "nsis-ncrc", "nsis-zlib"]
        for name in names:
            key = payload + "/" + name
            if not res.get("time", key) and not res.get("verify", key):
                continue
            check = res.first("verify", key).get("result", "—")
            fails = res.failures(key)
            if fails:
                check += " (failed runs: %s)" % ",".join(fails)
            if name.startswith("ours"):
                for metric, label in (("press", "Install→box"), ("window", "start→window"),
                                      ("total", "start→end")):
                    out.append("  %-12s %-16s %-26s %s" % (name, label, spread(res.series(key, metric)),
                                                         check if metric == "press" else ""))
            else:
                out.append("  %-12s %-16s %-26s %s" % (name, "start→end", spread(res.series(key, "wall")),
                                                     check))

    out.append("")
    out.append("Start to window shown, then closed (no install)")
    for name, label in (("window", "empty window program"), ("demo", "demo payload"), ("large", "large payload"),
                        ("a512", "large, file alignment 512")):
        if res.get("time", "shown/" + name):
            out.append("  %-26s %-26s" % (label, spread(res.series("shown/" + name, "window"))))
    a512 = res.first("variant", "a512")
    if a512:
        out.append("  (the 512 variant's resource section starts at file offset %s, off a page)" %
                   a512.get("rsrc_offset"))

    out.append("")
    out.append("Ratios (of medians)                                   value   target")
    empty = res.median("large/empty", "wall") or res.median("demo/empty", "wall") or 0.0
    for payload in ("demo", "large"):
        limit = res.median(payload + "/limit", "wall")
        net = limit - empty if limit is not None else None
        press = res.median(payload + "/ours", "press")
        total = res.median(payload + "/ours", "total")
        target = "≤ 1.10" if payload == "large" else ""
        out.append("  %-5s ours ÷ write limit (net of launch)            %6s   %s" % (
            payload, ratio(press, net), target))
        out.append("  %-5s ours start→end ÷ NSIS stored start→end         %6s" % (
            payload, ratio(total, res.median(payload + "/nsis-store", "wall"))))
        out.append("  %-5s ours start→end ÷ NSIS stored /NCRC start→end   %6s" % (
            payload, ratio(total, res.median(payload + "/nsis-ncrc", "wall"))))
        out.append("  %-5s ours start→end ÷ NSIS default start→end        %6s   < 1" % (
            payload, ratio(total, res.median(payload + "/nsis-zlib", "wall"))))
    out.append("  window shown, large ÷ demo payload                  %6s   ≤ 1.2" % ratio(
        res.median("shown/large", "window"), res.median("shown/demo", "window")))
    out.append("  window shown, large: file alignment 512 ÷ 4096      %6s" % ratio(
        res.median("shown/a512", "window"), res.median("shown/large", "window")))
    out.append("  large Install→box: before ÷ now                     %6s" % ratio(
        res.median("large/ours-before", "press"), res.median("large/ours", "press")))
    out.append("  empty program start→end: %.1f ms (subtracted from the limit)" % empty)

    out.append("")
    out.append("Sizes                               bytes      KiB")
    large = res.first("size", "TarnwhistleSetup-large")
    setup = res.first("size", "TarnwhistleSetup-demo") or large
    for label, value in (
            ("installer, demo payload", setup.get("file")),
            ("  its archive (RCDATA 10)", setup.get("payload")),
            ("  its icon", setup.get("icon")),
            ("  stub (installer − archive − icon)", setup.get("stub")),
            ("installer, large payload", large.get("file")),
            ("  stub (installer − archive − icon)", large.get("stub")),
            ("NSIS empty payload, stored", res.first("size", "nsis-store-empty").get("file")),
            ("NSIS empty payload, default", res.first("size", "nsis-zlib-empty").get("file")),
            ("NSIS large payload, stored", res.first("size", "nsis-store-large").get("file")),
            ("NSIS large payload, default", res.first("size", "nsis-zlib-large").get("file"))):
        if value:
            out.append("  %-34s %10s %8.1f" % (label, value, int(value) / 1024))
    out.append("  own code and data (sections' virtual sizes, resources and bss aside): %s"
               "   target ≤ 8 KiB" % kib(setup.get("code_data")))
    sec = {k: int(v.get("vsize", 0)) for g, k, v in res.rows if g == "section"}
    if sec:
        out.append("    of which code and constants (.text .rdata .data) %s, import tables (.idata)"
                   " %s, relocations (.reloc) %s" % (
                       kib(sec.get(".text", 0) + sec.get(".rdata", 0) + sec.get(".data", 0)),
                       kib(sec.get(".idata", 0)), kib(sec.get(".reloc", 0))))
    out.append("  zero-initialised statics (bss, no file bytes): %s" % kib(setup.get("bss")))
    out.append("  sections: " + ", ".join("%s %s" % (k, v.get("vsize")) for g, k, v in res.rows
                                           if g == "section"))

    out.append("")
    out.append("Memory, one run each, sampled from Linux   RssAnon peak   VmHWM")
    for key in ("shown/window", "shown/demo", "shown/large", "shown/a512", "demo/ours", "demo/nsis-store", "demo/nsis-zlib",
                "large/limit", "large/ours", "large/ours-a512", "large/nsis-store", "large/nsis-zlib"):
        m = res.first("memory", key)
        if m:
            note = "   target ≤ 4 MiB" if key == "large/ours" else ""
            if "error" in m:
                note += " (" + m["error"] + ")"
            out.append("  %-20s %20s %10s%s" % (key, mib(m.get("rss_anon")), mib(m.get("hwm")), note))
    d, l = res.first("memory", "demo/ours"), res.first("memory", "large/ours")
    if d.get("rss_anon") and l.get("rss_anon"):
        out.append("  large − demo payload, ours: %s anonymous" %
                   mib(int(l["rss_anon"]) - int(d["rss_anon"])))

    server = {k: v for g, k, v in res.rows if g == "server"}
    if server:
        out.append("")
        out.append("Folder creation on the large payload (system calls of the Wine server, one run)")
        for key in ("ours", "ours-before"):
            if key in server:
                out.append("  %-10s mkdir calls %7s, all calls %8s" % (
                    key, server[key].get("mkdir"), server[key].get("syscalls")))
        if "expected" in server:
            out.append("  CreateDirectoryW calls the earlier extraction makes by its rule: %s" %
                       server["expected"].get("mkdir"))
        a, b = res.median("large/ours-before", "press"), res.median("large/ours", "press")
        if a is not None and b is not None:
            out.append("  Install→box before − now: %.1f ms (medians)" % (a - b))

    client = {k: v for g, k, v in res.rows if g == "client"}
    if client:
        out.append("")
        out.append("System calls of the driven programs, large payload, one run each (driver included)")
        base = client.get("limit", {})
        for key in ("limit", "ours", "ours-before"):
            if key not in client:
                continue
            calls = {k: int(v) for k, v in client[key].items() if k != "syscalls"}
            top = sorted(calls, key=lambda k: -calls[k])[:8]
            out.append("  %-10s total %8s: %s" % (key, client[key].get("syscalls"), ", ".join(
                "%s %d%s" % (k, calls[k], "" if key == "limit" else " (%+d)" % (
                    calls[k] - int(base.get(k, 0)))) for k in top)))

    scale = [(k, v) for g, k, v in res.rows if g == "scale"]
    if scale:
        out.append("")
        out.append("Size trials (one install each)")
        for size, v in scale:
            if "error" in v:
                out.append("  %5s MiB: fails (%s)" % (size, v["error"]))
            else:
                out.append("  %5s MiB: image %s bytes, window %s ms, Install→box %s ms, ok=%s" % (
                    size, v.get("image"), v.get("window"), v.get("press"), v.get("ok")))
    elapsed = res.first("machine", "elapsed").get("seconds")
    if elapsed:
        out.append("")
        out.append("Whole benchmark run: %s s" % elapsed)
    print("\n".join(out))


if __name__ == "__main__":
    main()
