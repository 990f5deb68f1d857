#!/usr/bin/env python3
"""Samples, from the Linux side, the memory of a Windows program running under
Wine, until it ends.

  sample_mem.py NAME PREFIX [SECONDS]

NAME is the program's file name, the end of the first word of the process's
command line as Wine shows it; only processes of the Wine prefix PREFIX count, so that the same
program run by someone else's test is not measured. Prints the largest values
seen, in KiB: rss_anon (anonymous, non-file-backed resident memory, sampled),
hwm (VmHWM, the kernel's own peak of the whole resident set, file-backed
pages included) and rss_file (file-backed resident memory, sampled).
"""
import os
import signal
import sys
import time


def find(name, prefix):
    want = ("WINEPREFIX=" + prefix).encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read()
            # Wine puts the program's own path first; a driver that names the
            # program further along its command line is not the program.
            first = cmd.split(b"\0")[0].replace(b"\\", b"/").lower()
            if not first.endswith(name.lower().encode()):
                continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if want not in f.read().split(b"\0"):
                    continue
        except OSError:
            continue
        return pid
    return None


def status(pid):
    values = {}
    with open("/proc/%s/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("RssAnon", "VmHWM", "RssFile"):
                values[key] = int(rest.split()[0])
    return values


class Stop(Exception):
    pass


def stop(*_):
    raise Stop()


def main():
    # The caller ends the sampling with SIGTERM when the program has ended
    # before it was seen (an empty program lives a few milliseconds).
    signal.signal(signal.SIGTERM, stop)
    try:
        return sample()
    except Stop:
        print("error=not-seen")
        return 1


def sample():
    name, prefix = sys.argv[1], os.path.abspath(sys.argv[2])
    limit = time.time() + (float(sys.argv[3]) if len(sys.argv) > 3 else 300)
    pid = None
    while pid is None and time.time() < limit:
        pid = find(name, prefix)
        if pid is None:
            time.sleep(0.005)
    if pid is None:
        print("error=not-found")
        return 1
    peak = {"RssAnon": 0, "VmHWM": 0, "RssFile": 0}
    samples = 0
    try:
        while time.time() < limit:
            values = status(pid)
            if not values:
                break
            for key, value in values.items():
                peak[key] = max(peak[key], value)
            samples += 1
            time.sleep(0.002)
    except (OSError, Stop):
        pass
    print("rss_anon=%d hwm=%d rss_file=%d samples=%d" %
          (peak["RssAnon"], peak["VmHWM"], peak["RssFile"], samples))
    return 0


if __name__ == "__main__":
    sys.exit(main())
