#!/usr/bin/env python3
"""How the browser build plays in headless Chromium (software WebGL) at
640x480: the share of frames shown, the median and 99th percentile of the
time between two frames shown, the same for each scene, and how long
start=9000 takes to show its first frame; then the same frames in the
desktop's 640x480 window on an X server of its own (Xvfb), for
comparison. Prints figures and asserts nothing; run by hand after
tools/build-web and the desktop build:

    tests/webpage_bench.py [FIRST_FRAME [LAST_FRAME]]   (default: the whole demo)

ZIMBO_WEB_BUILD names another web build folder, ZIMBO_BUILD another
desktop build folder."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# The helper is imported from the source tree, which is left as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webpage  # noqa: E402

source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
web = os.environ.get("ZIMBO_WEB_BUILD", os.path.join(source, "build-web"))
if not os.path.isfile(os.path.join(web, "index.html")) or not webpage.chromium():
    sys.exit("webpage_bench: needs build-web/index.html (tools/build-web) and Chromium (tools/install-deps)")
first = int(sys.argv[1]) if len(sys.argv) > 1 else 1
last = int(sys.argv[2]) if len(sys.argv) > 2 else 9010

# The page notes when each frame reaches it; nothing of this is in the page
# itself.
record = """
  Module.benchTimes = [];
  Module.benchFrames = [];
  var shown = Module.webShown;
  Module.webShown = function (frame) {
    Module.benchTimes.push(performance.now());
    Module.benchFrames.push(frame);
    shown(frame);
  };
"""


def median(values):
    return values[len(values) // 2] if values else 0


def percentile(values, share):
    return values[min(len(values) - 1, int(len(values) * share))] if values else 0


def scenes_of(events):
    """(first frame, short name) of each scene, from a log's events."""
    return [(e["frame"], e["name"][:-len("Effect")] if e["name"].endswith("Effect") else e["name"])
            for e in events if e.get("event") == "scene"]


def per_scene(scenes, frames, times, first, last):
    """One line per scene: frames, share shown, median and 99th percentile
    of the time between two of its frames shown."""
    rows = []
    for i, (begin, name) in enumerate(scenes):
        end = scenes[i + 1][0] - 1 if i + 1 < len(scenes) else last
        begin, end = max(begin, first), min(end, last)
        if begin > end:
            continue
        inside = [t for f, t in zip(frames, times) if begin <= f <= end]
        gaps = sorted(b - a for a, b in zip(inside, inside[1:]))
        rows.append("  %-10s %5d-%-5d %5.1f %%  median %5.1f ms, 99th percentile %6.1f ms" % (
            name, begin, end, 100.0 * len(inside) / (end - begin + 1), median(gaps), percentile(gaps, 0.99)))
    return rows


def desktop(first, last):
    """The same frames in the desktop's window: the probe's own lines, and
    the share shown of each scene from its log."""
    build = os.environ.get("ZIMBO_BUILD", os.path.join(source, "build"))
    probe = os.path.join(build, "tests", "demoprobe")
    if not os.access(probe, os.X_OK) or not shutil.which("Xvfb"):
        print("desktop window: skipped, needs %s (the desktop build) and Xvfb" % probe)
        return
    script = ('. "$1/xvfb.sh"; xvfb_start 1280x1024; "$2" trace.json --window "${@:3}" 2>&1 >/dev/null; '
              'status=$?; kill "$XVFB_PID"; exit $status')
    options = (["--start=%d" % first] if first > 1 else []) + ["--last-frame=%d" % last]
    with tempfile.TemporaryDirectory() as work:
        run = subprocess.run(["bash", "-c", script, "bench", os.path.dirname(os.path.abspath(__file__)), probe] +
                             options, cwd=work, capture_output=True, text=True, timeout=(last - first) / 50 + 120)
        print("desktop window, 640x480 on Xvfb (llvmpipe), status %d:" % run.returncode)
        for text in run.stdout.splitlines():
            print("  " + text[len("probe: "):] if text.startswith("probe: ") else "  " + text)
        with open(os.path.join(work, "trace.json")) as trace:
            events = [json.loads(text) for text in trace]
    scenes = scenes_of(events)
    skipped = [e["frame"] for e in events if e.get("event") == "skip"]
    print("  per scene: frames, share shown")
    for i, (begin, name) in enumerate(scenes):
        end = scenes[i + 1][0] - 1 if i + 1 < len(scenes) else last
        begin, end = max(begin, first), min(end, last)
        if begin <= end:
            missed = sum(1 for f in skipped if begin <= f <= end)
            print("  %-10s %5d-%-5d %5.1f %%" % (name, begin, end, 100.0 - 100.0 * missed / (end - begin + 1)))


server = webpage.Server(web)
browser = webpage.Browser(640, 480)
try:
    browser.open(server.url + "index.html?start=9000")
    browser.wait_for('document.readyState === "complete"', 60)
    browser.click(320, 240)
    began = time.monotonic()
    browser.wait_for("(Module.webLastShown || 0) >= 9000", 300)
    print("start=9000: first frame shown %.2f s after the click" % (time.monotonic() - began))

    # The page's log names the scenes and the frames they begin at.
    query = "index.html?trace" + ("&start=%d" % first if first > 1 else "")
    browser.open(server.url + query)
    browser.wait_for('document.readyState === "complete" && !!Module.webShown', 60)
    browser.evaluate(record)
    browser.click(320, 240)
    began = time.monotonic()
    done = ('getComputedStyle(document.getElementById("again")).display !== "none" || '
            '(Module.webLastShown || 0) >= %d' % last)
    browser.wait_for(done, (last - first) / 50 + 120)
    seconds = time.monotonic() - began
    times = browser.evaluate("Module.benchTimes")
    line = browser.evaluate('document.getElementById("line").textContent') or ""
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    frames = browser.evaluate("Module.webLastShown") - first + 1
    said = re.search(r"showed (\d+) of (\d+) frames", line)
    shown = int(said.group(1)) if said else len(times)
    total = int(said.group(2)) if said else frames
    print("frames %d to %d in %.1f s: %d of %d shown (%.1f %%)" % (first, first + frames - 1, seconds, shown, total,
                                                                  100.0 * shown / max(total, 1)))
    if gaps:
        print("time between frames shown: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms" % (
            median(gaps), percentile(gaps, 0.99), gaps[-1]))
    print("per scene: frames, share shown, time between frames shown")
    events = [json.loads(text) for text in browser.evaluate("Module.webTrace") or []]
    for row in per_scene(scenes_of(events), browser.evaluate("Module.benchFrames"), times, first, first + frames - 1):
        print(row)
    print("console errors and warnings: %d%s" % (len(browser.messages),
                                                 "".join("\n  " + m for m in browser.messages[:5])))
finally:
    browser.close()
    server.close()
desktop(first, last)
