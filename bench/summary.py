#!/usr/bin/env python3
"""Prints the one table of `make bench`: every ratio the README reports, each figure beside what
it is compared with, all measured in the same run.

Usage: bench/summary.py RESULTS_FOLDER [--readme README]
The folder holds the Google Benchmark outputs (<program>.json) and figures.tsv, the lines that the
benchmark scripts appended (first field: which script). With --readme the same table, as Markdown,
replaces what stands between the summary markers of that file (bench/README.md), so the diary
always shows the latest run; a file without the markers gets them after its first paragraph."""
import argparse
import datetime
import json
import re
import os
import sys

parser = argparse.ArgumentParser(description="Prints the one table of every benchmark ratio.")
parser.add_argument("folder", help="the results of one run")
parser.add_argument("--readme", help="a Markdown file whose summary section is rewritten with the table")
arguments = parser.parse_args()
folder = arguments.folder

BEGIN = "<!-- bench-summary:begin (written by bench/summary.py; not edited by hand) -->"
END = "<!-- bench-summary:end -->"


def load_json(program):
    path = os.path.join(folder, program + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        try:
            return json.load(f)
        except ValueError:
            return None


UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def plain_name(name):
    """A benchmark's name without the settings Google Benchmark appends ("/min_time:2.000")."""
    return re.sub(r"/min_time:[^/]*", "", name or "")


def bench_ms(program, name, field="real_time", aggregate=None):
    """A benchmark's time in milliseconds (the median when it ran in repetitions)."""
    data = load_json(program)
    if not data:
        return None
    for run in data.get("benchmarks", []):
        if run.get("error_occurred"):
            continue
        if aggregate:
            if plain_name(run.get("run_name")) == name and run.get("aggregate_name") == aggregate:
                return run[field] * UNIT_MS[run.get("time_unit", "ns")] if field.endswith("_time") else run[field]
        elif plain_name(run.get("name")) == name and run.get("run_type", "iteration") == "iteration":
            return run[field] * UNIT_MS[run.get("time_unit", "ns")] if field.endswith("_time") else run[field]
    return None


def context(program, key):
    data = load_json(program)
    if not data:
        return None
    value = data.get("context", {}).get(key)
    return float(value) if value is not None else None


figures = {}
path = os.path.join(folder, "figures.tsv")
if os.path.exists(path):
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 3:
                figures[(fields[0], fields[1])] = fields[2:]


def apply_figure(name, column):
    """apply_wallpaper.sh: column 0 visible, 1 end, 2 cpu (ms); None when missing or not set."""
    row = figures.get(("apply", name))
    if not row:
        return None, "not run"
    if row[0] in ("failed", "not installed"):
        return None, row[0]
    try:
        return float(row[column]), None
    except (ValueError, IndexError):
        return None, "no wallpaper set"


rows = []


def add(figure, value, unit, versus, other, target=None, limit=None, why=None, other_why=None):
    """One line: the figure, what it is compared with, their ratio and whether the target holds."""
    if value is None or other is None:
        ratio = None
    else:
        ratio = value / other if other else None
    met = ""
    if limit is not None and ratio is not None:
        met = "yes" if ratio <= limit else "NO"
    rows.append((figure, fmt(value, unit, why), versus, fmt(other, unit, other_why),
                 "%.2f" % ratio if ratio is not None else "-", target or "-", met))


def add_absolute(figure, value, unit, versus, target, ok):
    rows.append((figure, fmt(value, unit), versus, "-", "-", target, ("yes" if ok else "NO") if value is not None else ""))


def fmt(value, unit, why=None):
    if value is None:
        return why or "not measured"
    return "%.1f %s" % (value, unit) if value < 1000 or unit != "ms" else "%.0f %s" % (value, unit)


# Library file.
add("loadLibraryFile, 100,000 entries", bench_ms("bench_library", "readLibraryView"), "ms",
    "plain read of the file", bench_ms("bench_library", "readPlain"), "within 3x", 3)
add("readLibraryFile (a string per text)", bench_ms("bench_library", "readLibrary"), "ms",
    "plain read of the file", bench_ms("bench_library", "readPlain"))
add("writeLibraryFile, 100,000 entries", bench_ms("bench_library", "writeLibrary"), "ms",
    "plain write of the same bytes", bench_ms("bench_library", "writePlain"), "within 3x", 3)

# Main window start-up.
add("Kelvore start-up, 100,000 entries", bench_ms("bench_kelvore_startup", "BM_StartupLargeLibrary"), "ms",
    "readLibraryFile alone", bench_ms("bench_kelvore_startup", "BM_ReadLargeLibraryCopying"))
add("Kelvore start-up, 100,000 entries", bench_ms("bench_kelvore_startup", "BM_StartupLargeLibrary"), "ms",
    "loadLibraryFile alone", bench_ms("bench_kelvore_startup", "BM_ReadLargeLibraryAlone"))
add("Kelvore start-up, empty library", bench_ms("bench_kelvore_startup", "BM_StartupEmptyLibrary"), "ms",
    "start-up, 100,000 entries", bench_ms("bench_kelvore_startup", "BM_StartupLargeLibrary"))

# Library manager.
add("Add Dir, 100,000 pictures", bench_ms("bench_library_manager", "BM_ScanIntoWindow"), "ms",
    "find of the same pictures", bench_ms("bench_library_manager", "BM_FindPictures"), "at most 2", 2)
remove = bench_ms("bench_library_manager", "BM_RemoveEveryOtherRow/100000")
add_absolute("remove 50,000 of 100,000 rows", remove, "ms", "-", "under 1000 ms",
             remove is not None and remove < 1000)
add("Update, 100,000 rows", bench_ms("bench_library_manager", "BM_UpdateLibrary"), "ms",
    "plain write of the same bytes", bench_ms("bench_library_manager", "BM_WriteSameBytesPlainly"), "within 3x", 3)

# Applying a wallpaper.
xw, xw_why = apply_figure("xwallpaper --stretch", 1)
for position, theirs in (("Stretch", "--stretch"), ("Center", "--center"), ("Tile", "--tile")):
    visible, why = apply_figure("vistrel " + position, 0)
    add("apply %s: wallpaper visible" % position, visible, "ms", "xwallpaper --stretch", xw,
        "at most 1.0x", 1.0, why, xw_why)
    if theirs != "--stretch":
        same, same_why = apply_figure("xwallpaper " + theirs, 1)
        add("apply %s: wallpaper visible" % position, visible, "ms", "xwallpaper " + theirs, same, None, None, why,
            same_why)
    whole, why = apply_figure("vistrel " + position, 1)
    add("apply %s: whole, bitmap written" % position, whole, "ms", "xwallpaper --stretch", xw,
        "at most 1.2x", 1.2, why, xw_why)
stretch_whole, stretch_why = apply_figure("vistrel Stretch", 1)
for peer, target, limit in (("feh --bg-scale", None, None), ("hsetroot -fill", None, None),
                            ("nitrogen --set-scaled", None, None),
                            ("ImageMagick convert to BMP", "at most 1.0x", 1.0)):
    theirs, why = apply_figure(peer, 1)
    add("apply Stretch: whole, bitmap written", stretch_whole, "ms", peer, theirs, target, limit, stretch_why, why)
for position, arg in (("Stretch", 2), ("Center", 0), ("Tile", 1)):
    window = bench_ms("bench_apply_window", "BM_ClickApplyToRootPainted/%d/iterations:1/repeats:10/manual_time" % arg,
                      "real_time", "median")
    tool, why = apply_figure("vistrel " + position, 0)
    add("window: click Apply to root painted, %s" % position, window, "ms", "apply_wallpaper, visible", tool,
        "at most 1.0x", 1.0, None, why)

# A picture on one monitor of two, and the re-lay when a monitor comes back.
single = bench_ms("bench_monitors", "BM_StretchOnTheOnlyMonitor/iterations:10/manual_time")
add("Stretch on one of two monitors, root painted", bench_ms(
    "bench_monitors", "BM_StretchOnOneOfTwoMonitors/iterations:10/manual_time"), "ms",
    "the same on the one monitor of the screen", single, "at most 1.1x", 1.1)
add("re-lay when a monitor comes back, root painted", bench_ms(
    "bench_monitors", "BM_RelayWhenAMonitorComesBack/iterations:10/manual_time"), "ms",
    "Stretch on the one monitor of the screen", single, "at most 1.0x", 1.0)

# `vistrel next` against the running program, to the root window's new picture.
def next_figure(name):
    """vistrel_next.sh: the visible time in ms, or why there is none."""
    row = figures.get(("next", name))
    if not row:
        return None, "not run"
    try:
        return float(row[0]), None
    except (ValueError, IndexError):
        return None, row[0] if row[0] in ("failed", "not installed") else "no wallpaper set"


ours_next, ours_why = next_figure("vistrel next")
peers = [(peer,) + next_figure(peer) for peer in ("feh --bg-scale", "xwallpaper --stretch")]
measured_peers = [p for p in peers if p[1] is not None]
if measured_peers:
    fastest = min(measured_peers, key=lambda p: p[1])
    add("vistrel next: start to root painted", ours_next, "ms", fastest[0] + " (fastest peer)", fastest[1],
        "at most 1.0x", 1.0, ours_why)
    for peer, value, why in peers:
        if peer != fastest[0]:
            add("vistrel next: start to root painted", ours_next, "ms", peer, value, None, None, ours_why, why)
else:
    add("vistrel next: start to root painted", ours_next, "ms", "feh / xwallpaper", None, "at most 1.0x", 1.0,
        ours_why, peers[0][2])

# Preview.
for position, arg in (("centre", 0), ("tile", 1), ("stretch", 2)):
    add("preview click to drawn, %s" % position, bench_ms("bench_preview", "BM_ClickToDrawnPreview/%d/real_time" % arg),
        "ms", "preview view alone", bench_ms("bench_preview", "BM_PreviewViewAlone/%d/real_time" % arg))
blank = context("bench_preview", "rss_window_preview_blank_MB")
shown = context("bench_preview", "rss_window_preview_shown_MB")
add("window memory, photograph previewed", shown, "MB", "preview blank", blank, "at most +30 MB")

# Memory against nitrogen.
memory = figures.get(("memory", "1000 pictures"))
if memory and len(memory) >= 2 and memory[0] not in ("failed", "not installed"):
    ours = float(memory[0]) / 1024
    theirs = float(memory[1]) / 1024 if memory[1] not in ("failed", "not installed", "-") else None
    add("Kelvore memory, 1,000 pictures listed", ours, "MB", "nitrogen browsing them", theirs, None, None, None,
        memory[1] if theirs is None else None)
else:
    add("Kelvore memory, 1,000 pictures listed", None, "MB", "nitrogen browsing them", None, None, None,
        memory[0] if memory else "not run")
large = figures.get(("kelvore-memory", "100000"))
if large:
    add("Kelvore memory, 100,000 entries", float(large[0]) / 1024, "MB", "empty library", float(large[1]) / 1024,
        "at most +60 MB")

header = ("Figure", "Measured", "Compared with", "Measured", "Ratio", "Target", "Met")
load = " ".join(open("/proc/loadavg").read().split()[:3])
widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
print()
print("Summary (load average now: %s)" % load)
print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
print("  ".join("-" * w for w in widths))
for r in rows:
    print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))


def markdown_cell(value):
    return str(value).replace("|", "\\|")


def summary_section():
    """The Markdown between the markers: when and where the run was, then the table."""
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = [BEGIN, "",
             "Latest `make bench` (%s; %d processors, load average %s at the end):" % (when, os.cpu_count() or 0,
                                                                                      load),
             "",
             "| " + " | ".join(header) + " |",
             "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(markdown_cell(c) for c in r) + " |" for r in rows]
    lines += ["", END]
    return "\n".join(lines)


def refresh_readme(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    section = summary_section()
    begin = text.find(BEGIN.split(" (")[0])
    end = text.find(END, begin) if begin >= 0 else -1
    if begin >= 0 and end >= 0:
        text = text[:begin] + section + text[end + len(END):]
    else:
        # Not there yet: after the first paragraph that follows the title.
        first = text.find("\n\n", text.find("\n\n") + 2)
        first = len(text) if first < 0 else first + 2
        text = text[:first] + section + "\n\n" + text[first:]
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, path)
    print("Summary written to %s" % path)


if arguments.readme:
    refresh_readme(arguments.readme)
