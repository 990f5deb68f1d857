#!/usr/bin/env python3
"""Prints the benchmark's table from the lines bench/run recorded.

  report.py RESULTS

Times are milliseconds as the driver inside Wine measured them, each the
median with the smallest and largest of the counted rounds. Ratios are taken
per round (ours and the limit of the same round, the empty program of the same
round subtracted from the limit) and given as the median of those ratios with
a 95 % interval: the 2.5th and 97.5th percentiles of the medians of 4,000
resamples of the rounds (fixed seed, so the same results print the same
interval). Targets are printed beside the figures; nothing is asserted.
"""
import random
import statistics
import sys

PAYLOADS = ("demo", "large", "small")
# The folder removal waits about two seconds (three echo requests one second
# apart) before it begins; "net of the delay" takes this much off.
REMOVAL_DELAY_MS = 2000.0


def parse(path):
    rows = []
    for line in open(path, encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 3:
            continue
        values = {}
        key = None
        for pair in parts[2].split():
            if "=" not in pair and key is not None and values[key] == "":
                # A tool that pads its figure ("resident=  0") leaves the
                # value apart from its key.
                values[key] = pair
                continue
            key, _, value = pair.partition("=")
            key = key[:-3] if key.endswith("_ms") else key
            values[key] = value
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

    def series(self, key, metric, group="time"):
        return [x for x in (number(v.get(metric)) for v in self.get(group, key)) if x is not None]

    def by_round(self, key, metric, group="time"):
        out = {}
        for v in self.get(group, key):
            x = number(v.get(metric))
            if x is not None and x >= 0 and "round" in v:
                out[v["round"]] = x
        return out

    def median(self, key, metric, group="time"):
        values = self.series(key, metric, group)
        return statistics.median(values) if values else None

    def self_timed(self, key):
        """The work times (ms) a limit that times itself gave as its exit code
        in microseconds, by round; a failure's code (2 to 7) is left out."""
        return {r: x / 1000.0 for r, x in self.by_round(key, "exit").items() if x >= 8}

    def failures(self, key):
        return [v["error"] for v in self.get("time", key) if "error" in v]


def spread(values):
    if not values:
        return "—"
    return "%8.1f  [%.1f–%.1f]" % (statistics.median(values), min(values), max(values))


def interval(ratios):
    """Median of the per-round ratios and a bootstrap 95 % interval of it."""
    rng = random.Random(20261231)
    n = len(ratios)
    medians = sorted(statistics.median(rng.choices(ratios, k=n)) for _ in range(4000))
    return statistics.median(ratios), medians[int(0.025 * 4000)], medians[int(0.975 * 4000) - 1]


def ratio_line(label, ratios, target):
    if not ratios:
        return "  %-58s %22s   %s" % (label, "—", target)
    med, low, high = interval(ratios)
    return "  %-58s %6.3f [%.3f–%.3f]   %s  (%d rounds)" % (label, med, low, high, target, len(ratios))


def per_round(a, b, minus=None, offset=0.0):
    """a[r] − offset over b[r] − minus[r], for the rounds all of them ran."""
    out = []
    for r, x in sorted(a.items()):
        if r not in b or (minus is not None and r not in minus):
            continue
        den = b[r] - (minus[r] if minus is not None else 0.0)
        if den > 0:
            out.append((x - offset) / den)
    return out


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else "—"


def mib(value):
    return "%.1f MiB" % (int(value) / 1024) if value not in (None, "") else "—"


def kib(value):
    return "%.1f KiB" % (int(value) / 1024) if value not in (None, "") else "—"


def report_machine(res, out):
    machine = res.first("machine", "info")
    out.append("Machine: %s, %s cores, %s GiB; Linux %s; %s; mingw-w64 gcc %s" % (
        machine.get("cpu", "?").replace("_", " "), machine.get("cores", "?"),
        machine.get("mem_gib", "?"), machine.get("kernel", "?"),
        machine.get("wine", "?").replace("_", " "), machine.get("mingw", "?")))
    peer = res.first("machine", "peer")
    out.append("Run: %s, commit %s, %s counted rounds%s" % (
        machine.get("date", "?"), res.first("machine", "commit").get("id", "?"),
        machine.get("rounds", "?"), "; peer NSIS %s" % peer["nsis"] if peer else ""))
    for when in ("before", "after-installs", "after"):
        load = res.first("load", when)
        if load:
            out.append("  load average %-15s %s %s %s (1, 5, 15 min)" % (
                when.replace("-", " "), load.get("one"), load.get("five"), load.get("fifteen")))


def report_payloads(res, out):
    names = ["empty", "limit", "limit-records", "delete-limit", "delete-limit-records",
             "ours", "ours-uninstall", "limit-reinstall", "ours-reinstall", "ours-reinstall-uninstall",
             "limit-upgrade", "ours-upgrade", "ours-upgrade-uninstall", "ours-a512",
             "nsis-store", "nsis-ncrc", "nsis-zlib"]
    for payload in PAYLOADS:
        if res.get("build", payload):
            out.append("")
            out.append("%s payload: the installer did not build; left out" % payload)
            continue
        arch = res.first("archive", payload)
        if not arch:
            continue
        out.append("")
        out.append("%s payload: %s files in %s folders, archive %s bytes (%.1f MiB)" % (
            payload, arch.get("files", "?"), arch.get("folders", "?"), arch.get("bytes", "?"),
            int(arch.get("bytes", 0)) / 1048576))
        earlier = res.first("archive", payload + "-earlier")
        if earlier:
            plan = res.first("plan", payload + "/upgrade")
            out.append("  earlier version (the upgrade's start): %s files in %s folders, archive %s bytes;"
                       " the upgrade replaces %s files, adds %s (%s new folders), drops %s (%s folders)" % (
                           earlier.get("files", "?"), earlier.get("folders", "?"), earlier.get("bytes", "?"),
                           plan.get("replaced", "?"), plan.get("new", "?"), plan.get("folders_added", "?"),
                           plan.get("dropped", "?"), plan.get("folders_dropped", "?")))
        out.append("  %-20s %-16s %-28s %s" % ("candidate", "measure", "median [min–max] ms", "check"))
        for name in names:
            key = payload + "/" + name
            if not res.get("time", key) and not res.get("verify", key):
                continue
            check = res.first("verify", key).get("result", "—")
            fails = res.failures(key)
            if fails:
                check += " (failed runs: %s)" % ",".join(sorted(set(fails)))
            if name == "ours-uninstall":
                metrics = (("end", "Yes→end"), ("gone", "Yes→folder gone"), ("box", "start→box"))
            elif name.endswith("-uninstall"):
                # Run after the reinstall or the upgrade to clear it, not timed.
                metrics = (("-", "then uninstall"),)
            elif name.startswith("ours"):
                metrics = (("press", "Install→box"), ("window", "start→window"), ("total", "start→end"))
            elif name.endswith("-records"):
                metrics = (("wall", "start→end"), ("work", "work, inside"))
            else:
                metrics = (("wall", "start→end"),)
            for i, (metric, label) in enumerate(metrics):
                values = (list(res.self_timed(key).values()) if metric == "work"
                          else res.series(key, metric))
                out.append("  %-20s %-16s %-28s %s" % (name, label, spread(values),
                                                      check if i == 0 else ""))
        warm = res.get("warm", payload + "/ours")
        if warm:
            fractions = [int(v["resident"]) / int(v["size"]) for v in warm
                         if number(v.get("size")) and number(v.get("resident")) is not None]
            if fractions:
                out.append("  ours's file resident before each warming: median %.0f %%, least %.0f %%"
                           " (%d runs; every program is read in full before its run)" % (
                               100 * statistics.median(fractions), 100 * min(fractions), len(fractions)))
        settles = [float(v["settle_s"]) for name in names
                   for v in res.get("warm", payload + "/" + name) if number(v.get("settle_s")) is not None]
        if settles:
            bound = number(res.first("machine", "settle").get("max_s")) or 30
            out.append("  the disk's settling before each run (sync, then a quiet second, %.0f s at most):"
                       " median %.1f s, longest %.1f s (%d runs), %d of them ended by the bound" % (
                           bound, statistics.median(settles), max(settles), len(settles),
                           sum(1 for x in settles if x >= bound)))
        low = []
        for name in names:
            for v in res.get("warm", payload + "/" + name):
                if number(v.get("size")) and int(v["resident"]) < int(v["size"]):
                    low.append(name)
        if low:
            out.append("  runs that found their program partly paged out before warming: %s" % ", ".join(
                "%s %d" % (n, low.count(n)) for n in sorted(set(low))))


def report_ratios(res, out):
    out.append("")
    out.append("Ratios, per round, median [95 % interval]                    value                 target")
    for payload in PAYLOADS:
        empty = res.by_round(payload + "/empty", "wall")
        if not empty:
            continue
        limit = res.by_round(payload + "/limit", "wall")
        dlimit = res.by_round(payload + "/delete-limit", "wall")
        press = res.by_round(payload + "/ours", "press")
        end = res.by_round(payload + "/ours-uninstall", "end")
        gone = res.by_round(payload + "/ours-uninstall", "gone")
        out.append(ratio_line("%-5s ours Install→box ÷ write limit (net of launch)" % payload,
                              per_round(press, limit, empty), "≤ 1.05"))
        out.append(ratio_line("%-5s ours uninstall Yes→end ÷ delete limit (net of launch)" % payload,
                              per_round(end, dlimit, empty), "≤ 1.10"))
        out.append(ratio_line("%-5s   Yes→folder gone ÷ delete limit" % payload,
                              per_round(gone, dlimit, empty), ""))
        out.append(ratio_line("%-5s   Yes→folder gone − 2 s delay ÷ delete limit" % payload,
                              per_round(gone, dlimit, empty, REMOVAL_DELAY_MS), "≤ 1.10"))
        # The delay as it is: cmd.exe's start and end around the two seconds
        # of ping, measured alone (the removal pays the same).
        measured = res.series("delay/ping", "wall")
        if measured:
            out.append(ratio_line("%-5s   Yes→folder gone − the delay measured alone ÷ delete limit" % payload,
                                  per_round(gone, dlimit, empty, statistics.median(measured)), "≤ 1.10"))
        # Where the files are few, the entry and the shortcut are most of an
        # install: the limits that also write and delete them, timed inside
        # themselves once their libraries are loaded.
        rlimit = res.self_timed(payload + "/limit-records")
        rdlimit = res.self_timed(payload + "/delete-limit-records")
        if rlimit:
            out.append(ratio_line("%-5s ours Install→box ÷ write limit with entry and shortcut" % payload,
                                  per_round(press, rlimit), ""))
        if rdlimit:
            out.append(ratio_line("%-5s ours uninstall Yes→end ÷ delete limit with entry and shortcut" % payload,
                                  per_round(end, rdlimit), ""))
            if measured:
                out.append(ratio_line("%-5s   Yes→folder gone − the delay measured alone ÷ the same" % payload,
                                      per_round(gone, rdlimit, None, statistics.median(measured)), ""))
        if payload == "large" and res.get("time", "large/ours-a512"):
            out.append(ratio_line("large ours-a512 Install→box ÷ ours",
                                  per_round(res.by_round("large/ours-a512", "press"), press), ""))
        for name, label in (("nsis-store", "NSIS stored"), ("nsis-ncrc", "NSIS stored /NCRC"),
                            ("nsis-zlib", "NSIS default")):
            peer_times = res.by_round(payload + "/" + name, "wall")
            if peer_times:
                out.append(ratio_line("%-5s ours start→end ÷ %s start→end" % (payload, label),
                                      per_round(res.by_round(payload + "/ours", "total"), peer_times),
                                      "< 1" if name == "nsis-zlib" else ""))
    for payload in PAYLOADS:
        e, l, d = (res.median(payload + "/" + n, "wall") for n in ("empty", "limit", "delete-limit"))
        if e is not None:
            out.append("  %-5s medians: empty program %.1f ms (subtracted), write limit net %s ms,"
                       " delete limit net %s ms" % (payload, e, "%.1f" % (l - e) if l else "—",
                                                    "%.1f" % (d - e) if d else "—"))
    for payload in PAYLOADS:
        rl, rd = (res.self_timed(payload + "/" + n) for n in ("limit-records", "delete-limit-records"))
        if rl:
            out.append("  %-5s medians, with entry and shortcut, timed inside: write limit %.1f ms,"
                       " delete limit %s ms" % (payload, statistics.median(rl.values()),
                                                "%.1f" % statistics.median(rd.values()) if rd else "—"))
    delay = res.series("delay/ping", "wall")
    if delay:
        out.append("  the removal's delay alone (cmd.exe running ping -n 3): %s ms" % spread(delay).strip())

    pings = [(k, v) for g, k, v in res.rows if g == "ping"]
    if pings:
        out.append("")
        out.append("The window's answers to a second program (WM_NULL every 50 ms, Install to result box)")
        for payload in PAYLOADS:
            runs = res.get("ping", payload + "/ours")
            if not runs:
                continue
            worst = [x for x in (number(v.get("ping_max")) for v in runs) if x is not None]
            p99 = [x for x in (number(v.get("ping_p99")) for v in runs) if x is not None]
            count = [x for x in (number(v.get("pings")) for v in runs) if x is not None]
            press = [x for x in (number(v.get("press")) for v in runs) if x is not None]
            if not worst:
                out.append("  %-5s failed: %s" % (payload, runs[0].get("error", "?")))
                continue
            out.append("  %-5s worst wait %s ms, 99th percentile %s ms, over %d installs of %s ms"
                       " with %s pings each   target worst < 500 ms" % (
                           payload, "%.1f" % max(worst), "%.1f" % max(p99), len(worst),
                           "%.0f" % statistics.median(press) if press else "?",
                           "%.0f" % statistics.median(count) if count else "?"))


REPLACE_RUNS = (("fresh install", "ours", "limit", "write limit", "≤ 1.05"),
                ("reinstall", "ours-reinstall", "limit-reinstall", "replace limit", "none set"),
                ("upgrade", "ours-upgrade", "limit-upgrade", "upgrade limit", "≤ 1.15"))


def report_replace(res, out):
    """The fresh install, the reinstall and the upgrade, each against its
    own limit of the same round, net of launch; then the limits against the
    fresh one's and ours against ours's fresh install."""
    payloads = [p for p in PAYLOADS if res.get("time", p + "/limit-reinstall") or
                res.get("time", p + "/limit-upgrade")]
    if not payloads:
        return
    out.append("")
    out.append("Fresh install, reinstall, upgrade: ours Install→box ÷ its limit, each limit net of"
               " launch, per round, median [95 % interval]")
    for payload in payloads:
        empty = res.by_round(payload + "/empty", "wall")
        fresh_limit = res.by_round(payload + "/limit", "wall")
        fresh = res.by_round(payload + "/ours", "press")
        for label, ours, limit, limit_label, goal in REPLACE_RUNS:
            out.append(ratio_line("%-5s %-13s ours ÷ %s" % (payload, label, limit_label),
                                  per_round(res.by_round(payload + "/" + ours, "press"),
                                            res.by_round(payload + "/" + limit, "wall"), empty),
                                  "goal " + goal if goal != "none set" else "no goal set"))
        for label, ours, limit, limit_label, _ in REPLACE_RUNS[1:]:
            out.append(ratio_line("%-5s %-13s %s ÷ write limit" % (
                payload, label, limit_label), per_round(
                    {r: x - empty[r] for r, x in res.by_round(payload + "/" + limit, "wall").items()
                     if r in empty}, fresh_limit, empty), ""))
            out.append(ratio_line("%-5s %-13s ours ÷ ours's fresh install" % (payload, label),
                                  per_round(res.by_round(payload + "/" + ours, "press"), fresh), ""))
    for payload in payloads:
        e = res.median(payload + "/empty", "wall")
        parts = []
        for label, ours, limit, _, _ in REPLACE_RUNS:
            o, l = res.median(payload + "/" + ours, "press"), res.median(payload + "/" + limit, "wall")
            parts.append("%s %s / %s" % (label, "%.0f" % o if o is not None else "—",
                                         "%.0f" % (l - e) if l is not None and e is not None else "—"))
        out.append("  %-5s medians, ours Install→box / limit net of launch, ms: %s" % (payload, "; ".join(parts)))
    failed = [(k, v) for g, k, v in res.rows if g == "prepare"]
    for key, v in failed:
        out.append("  preparation failed: %s round %s: %s" % (key, v.get("round", "?"),
                                                             v.get("error", v.get("exit", "?"))))


def report_window(res, out):
    out.append("")
    out.append("Start to window shown, then closed (no install)")
    for name, label in (("window", "empty window program"), ("demo", "demo payload"),
                        ("large", "large payload"), ("small", "small payload"),
                        ("a512", "large, file alignment 512")):
        if res.get("time", "shown/" + name):
            out.append("  %-26s %-26s" % (label, spread(res.series("shown/" + name, "window"))))
    a512 = res.first("variant", "a512")
    if a512:
        out.append("  (the 512 variant's resource section starts at file offset %s, off a page)" %
                   a512.get("rsrc_offset"))
    out.append("  window shown, large ÷ demo payload                  %6s   ≤ 1.2" % ratio(
        res.median("shown/large", "window"), res.median("shown/demo", "window")))
    out.append("  window shown, small ÷ demo payload                  %6s   ≤ 1.2" % ratio(
        res.median("shown/small", "window"), res.median("shown/demo", "window")))


def report_packing(res, out):
    packs = [(k, v) for g, k, v in res.rows if g == "pack"]
    if packs:
        out.append("")
        out.append("Packing: the build into a scratch folder, the packer alone   wall s median [min–max]"
                   "   peak RSS")
        for payload in PAYLOADS:
            for step, label in (("clean", "clean build"), ("unchanged", "unchanged rebuild"),
                                ("one-file", "one file changed"),
                                ("pack-new", "tarnpack --program, new file"),
                                ("pack-over", "tarnpack --program, over old"),
                                ("cat", "I/O floor: cat, new file"),
                                ("cat-over", "I/O floor: cat, over old"),
                                ("nsis-store", "makensis stored (peer)")):
                runs = res.get("pack", "%s/%s" % (payload, step))
                if not runs:
                    continue
                walls = [x for x in (number(v.get("wall")) for v in runs) if x is not None]
                rss = [int(v["maxrss_kib"]) for v in runs if "maxrss_kib" in v]
                errors = [v["error"] for v in runs if "error" in v]
                wall = ("%6.2f [%.2f–%.2f]" % (statistics.median(walls), min(walls), max(walls))
                        if walls else "—")
                out.append("  %-5s %-32s %-24s %s%s" % (
                    payload, label, wall, mib(max(rss)) if rss else "",
                    " (failed: %s)" % ",".join(errors) if errors else ""))
            clean = res.median(payload + "/clean", "wall", "pack")
            one = res.median(payload + "/one-file", "wall", "pack")
            floor = res.median(payload + "/cat", "wall", "pack")
            peer_pack = res.median(payload + "/nsis-store", "wall", "pack")
            if clean is not None and floor:
                out.append("  %-5s packer alone ÷ cat: new file %s, over an old one %s" % (
                    payload, ratio(res.median(payload + "/pack-new", "wall", "pack"), floor),
                    ratio(res.median(payload + "/pack-over", "wall", "pack"),
                          res.median(payload + "/cat-over", "wall", "pack"))))
                out.append("  %-5s clean ÷ I/O floor %s, one file changed ÷ I/O floor %s%s" % (
                    payload, ratio(clean, floor), ratio(one, floor),
                    "; clean ÷ makensis stored %s, one file ÷ makensis stored %s   target ≤ 1" % (
                        ratio(clean, peer_pack), ratio(one, peer_pack)) if peer_pack else
                    "   target: no slower than makensis stored (bench/run --peer nsis)"))
        rss = {p: max([int(v["maxrss_kib"]) for v in res.get("pack", p + "/clean") if "maxrss_kib" in v]
                      or [0]) for p in ("large", "small")}
        arch = {p: int(res.first("archive", p).get("bytes", 0)) for p in ("large", "small")}
        if rss["large"] and rss["small"] and arch["large"] != arch["small"]:
            out.append("  peak RSS grows by %.2f MiB per MiB of payload (clean builds, large against small)"
                       "   target ≈ 0" % ((rss["large"] - rss["small"]) / 1024 /
                                           ((arch["large"] - arch["small"]) / 1048576)))


def report_sizes(res, out):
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
            ("installer, small payload", res.first("size", "TarnwhistleSetup-small").get("file")),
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


def report_memory(res, out):
    out.append("")
    out.append("Memory, one run each, sampled from Linux   RssAnon peak   VmHWM")
    for key in ("shown/window", "shown/demo", "shown/large", "shown/small", "shown/a512", "demo/ours",
                "demo/nsis-store", "demo/nsis-zlib", "large/limit", "large/ours", "large/ours-a512",
                "large/ours-uninstall", "large/nsis-store", "large/nsis-zlib", "small/limit",
                "small/ours", "small/ours-uninstall"):
        m = res.first("memory", key)
        if m:
            note = "   target ≤ 4 MiB" if key in ("large/ours", "small/ours") else ""
            if "error" in m:
                note += " (" + m["error"] + ")"
            out.append("  %-20s %20s %10s%s" % (key, mib(m.get("rss_anon")), mib(m.get("hwm")), note))
    d, l = res.first("memory", "demo/ours"), res.first("memory", "large/ours")
    if d.get("rss_anon") and l.get("rss_anon"):
        out.append("  large − demo payload, ours: %s anonymous" %
                   mib(int(l["rss_anon"]) - int(d["rss_anon"])))


def report_server(res, out):
    server = [(k, v) for g, k, v in res.rows if g == "server"]
    if server:
        out.append("")
        out.append("System calls of the Wine server during one run")
        for key, v in server:
            out.append("  %-22s mkdir %6s, ftruncate %6s, all calls %8s" % (
                key, v.get("mkdir"), v.get("ftruncate"), v.get("syscalls")))


def report_client(res, out):
    client = [(k, v) for g, k, v in res.rows if g == "client"]
    if client:
        out.append("")
        out.append("System calls of the driven programs, one run each (driver included)")
        for key, v in client:
            calls = {k: int(x) for k, x in v.items() if k != "syscalls"}
            top = sorted(calls, key=lambda k: -calls[k])[:8]
            out.append("  %-12s total %8s: %s" % (key, v.get("syscalls"), ", ".join(
                "%s %d" % (k, calls[k]) for k in top)))


def report_scale(res, out):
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


def report_whole_run(res, out):
    phases = [(k, v) for g, k, v in res.rows if g == "phase"]
    elapsed = number(res.first("machine", "elapsed").get("seconds"))
    if elapsed:
        out.append("")
        # The phases that repeat per round, scaled to the default counted
        # rounds of the run's scope (plus the one that is not counted); the
        # rest as it ran.
        only = res.first("machine", "scope").get("only", "all")
        default = 5 if only == "replace" else 30
        scaled = elapsed
        for key, v in phases:
            seconds, ran = number(v.get("seconds")), number(v.get("rounds"))
            if seconds and ran:
                scaled += seconds / ran * (default + 1) - seconds
        out.append("%s: %.0f s (%.1f min); with %d rounds about %.0f min on this machine" % (
            "Benchmark run, fresh install, reinstall and upgrade only (--replace)" if only == "replace"
            else "Whole benchmark run", elapsed, elapsed / 60, default, scaled / 60))
        if phases:
            out.append("  phases: " + ", ".join("%s %.0f s" % (k, number(v.get("seconds")) or 0)
                                               for k, v in phases))


SECTIONS = (report_machine, report_payloads, report_ratios, report_replace, report_window, report_packing, report_sizes, report_memory, report_server, report_client, report_scale, report_whole_run)


def main():
    path = sys.argv[1]
    res = Results(parse(path))
    out = []
    sections = SECTIONS
    if res.first("machine", "scope").get("only") == "replace":
        # bench/run --replace runs the install rounds alone.
        sections = (report_machine, report_payloads, report_ratios, report_replace, report_whole_run)
    for section in sections:
        # A field the tools printed in a form not foreseen costs its section,
        # never the figures of the others.
        try:
            section(res, out)
        except (ArithmeticError, KeyError, LookupError, TypeError, ValueError) as error:
            out.append("  (%s: could not be read, %s: %s; the raw figures are in %s)" % (
                section.__name__[len("report_"):].replace("_", " "), type(error).__name__, error, path))
    print("\n".join(out))


if __name__ == "__main__":
    main()
