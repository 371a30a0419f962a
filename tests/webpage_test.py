#!/usr/bin/env python3
"""The browser build's page (tools/build-web) in headless Chromium with
software WebGL, served from 127.0.0.1:

- a still of every scene (the page's still=N) against the desktop's
  offscreen still of the same frame;
- the one-file page from a file:// URL, the same;
- a click starts the pictures and an AudioContext that runs;
- a late start catches up a slice at a time, telling how far it has got;
- a late start catches up and plays to the end, then offers to play again,
  which plays it again, its parameters kept, with no further click;
- a page hidden for a while and shown again is in step with its music;
- the page's log of scenes, captions and boxes is the desktop's;
- a bad parameter, and sound the browser will not give, are said on the page;
- and none of it writes an error or a warning to the console.

usage: webpage_test.py BINARY SOURCE_DIR    (build-web in SOURCE_DIR, or
ZIMBO_WEB_BUILD). Skipped (77) without the page or without Chromium."""

import json
import os
import subprocess
import sys
import tempfile
import time

# The helper is imported from the source tree, which is left as it was.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webpage  # noqa: E402

binary, source = sys.argv[1], sys.argv[2]
web = os.environ.get("ZIMBO_WEB_BUILD", os.path.join(source, "build-web"))
for needed in ("index.html", "zimbokvarri.html", "zimbokvarri.js", "zimbokvarri.wasm"):
    if not os.path.isfile(os.path.join(web, needed)):
        print("SKIPPED: no %s in %s (run tools/build-web)" % (needed, web))
        sys.exit(77)
if not webpage.chromium():
    print("SKIPPED: no Chromium (tools/install-deps installs it)")
    sys.exit(77)

failures = 0
began = time.monotonic()


def section(name):
    print("%5.1f s  %s" % (time.monotonic() - began, name))


def fail(message):
    global failures
    failures += 1
    print("FAIL: " + message)


# One frame of every scene, late greetings included. Measured on
# Chromium 156's SwiftShader against Mesa's llvmpipe: the mean difference
# per channel stays below 0.26 of a level but in the greetings and the
# closing, whose clear colours the two turn into bytes one level apart
# (every background pixel off by one in red and green: up to 0.98 there);
# at most 0.1 % of the values differ by more than 8 (edges rasterised a
# pixel apart). The bounds: that one level, a quarter of a level for
# edges and blending, and ten times the edges.
scenes = [
    (1300, "intro"), (2200, "box wave"), (2900, "gears"), (3964, "fade"), (4300, "pipes"),
    (5195, "trails"), (6700, "greetings, first boxes"), (7500, "greetings"),
    (8200, "greetings leaving"), (8700, "closing"),
]
mean_bound = 1.25
far_bound = 0.01

work = tempfile.mkdtemp(prefix="zimbo-webpage-")


def desktop_still(frame):
    shots = os.path.join(work, "desktop")
    f = str(frame)
    subprocess.run([binary, "--offscreen", "--music=none", "--start=" + f, "--last-frame=" + f,
                    "--shots=" + shots, "--at=" + f], check=True, timeout=300)
    return webpage.rgb(os.path.join(shots, "%06d.png" % frame), 640, 480)


def page_still(browser, url, frame):
    """The page's still of `frame`, or None when it never said it was there."""
    browser.open(url)
    if not browser.wait_for('document.title === "frame %d"' % frame, 300):
        fail("%s never showed frame %d (the page says: %r)" % (
            url, frame, browser.evaluate('document.getElementById("line").textContent')))
        return None
    png = os.path.join(work, "page-%d.png" % frame)
    browser.screenshot(png)
    return webpage.rgb(png, 640, 480)


def compare(what, frame, page, desktop):
    means, largest, far = webpage.difference(page, desktop)
    print("%6d  mean %.3f %.3f %.3f  max %3d  >8 %.4f  %s" % (frame, means[0], means[1], means[2], largest, far, what))
    if max(means) > mean_bound or far > far_bound:
        fail("%s, frame %d: the page's still is not the desktop's" % (what, frame))


def quiet(browser, what):
    for message in browser.messages:
        fail("%s: %s" % (what, message))


def line_says(browser, words, what):
    """The page's one line of notice holds `words`."""
    said = browser.evaluate('document.getElementById("line").textContent')
    if words not in said:
        fail("%s: the page says %r, not %r" % (what, said, words))


server = webpage.Server(web)
browser = webpage.Browser()
try:
    print("frame  difference from the desktop's still, per channel in levels of 255")
    desktop = {}
    for frame, what in scenes:
        desktop[frame] = desktop_still(frame)
        page = page_still(browser, server.url + "index.html?still=%d" % frame, frame)
        if page:
            compare(what, frame, page, desktop[frame])
        quiet(browser, "still %d" % frame)

    section("the trace")
    # The log of scenes, captions and boxes up to a late frame, run unseen
    # in slices on the page, is the desktop's.
    frame = 9000
    log = os.path.join(work, "trace.jsonl")
    subprocess.run([binary, "--offscreen", "--music=none", "--start=%d" % frame, "--last-frame=%d" % frame,
                    "--trace=" + log], check=True, timeout=300)
    with open(log) as f:
        desktop_trace = f.read().splitlines()
    browser.open(server.url + "index.html?still=%d&trace" % frame)
    if browser.wait_for('document.title === "frame %d"' % frame, 300):
        page_trace = browser.evaluate("Module.webTrace") or []
        if page_trace != desktop_trace:
            at = next((i for i, (a, b) in enumerate(zip(page_trace, desktop_trace)) if a != b),
                      min(len(page_trace), len(desktop_trace)))
            fail("the page's trace (%d lines) parts from the desktop's (%d) at line %d: %r against %r" % (
                len(page_trace), len(desktop_trace), at + 1, page_trace[at:at + 1], desktop_trace[at:at + 1]))
        else:
            print("trace to frame %d: %d lines, the desktop's" % (frame, len(page_trace)))
    else:
        fail("still=%d&trace never showed its frame" % frame)
    quiet(browser, "the trace")

    section("the one file from disk")
    # The one file, from disk, the parameter in the fragment.
    frame = 8700
    page = page_still(browser, "file://" + os.path.abspath(os.path.join(web, "zimbokvarri.html")) + "#still=%d" % frame,
                      frame)
    if page:
        compare("one file from disk", frame, page, desktop[frame])
    quiet(browser, "file:// still")

    section("a click")
    # Nothing moves before the gesture; a click starts the pictures and
    # the sound, and a late start plays on to its end.
    browser.open(server.url + "index.html?start=8950")
    browser.wait_for('document.readyState === "complete"', 60)
    browser.pump(2)
    if browser.evaluate("Module.webLastShown || 0"):
        fail("frames were shown before the page was clicked")
    if "click" not in browser.evaluate('document.getElementById("prompt").textContent'):
        fail("the page does not ask for a click")
    # The frames before the start are run a slice per animation frame,
    # each telling how far it has got: a page that answers meanwhile.
    browser.evaluate("Module.slices = []; var told = Module.webProgress;"
                     "Module.webProgress = function (done, start) { Module.slices.push(done); told(done, start); };")
    browser.click(320, 240)
    if not browser.wait_for("Module.webAudio && Module.webAudio.state === 'running' && "
                            "Module.webAudio.currentTime > 0.5", 60):
        fail("a click started no running AudioContext (state %r)" % browser.evaluate(
            "Module.webAudio && Module.webAudio.state"))
    if not browser.wait_for("(Module.webLastShown || 0) >= 8950", 120):
        fail("start=8950 showed no frame from 8950 on")
    slices = [done for done in browser.evaluate("Module.slices") if 0 < done < 8950]
    print("start=8950: caught up in %d slices" % len(slices))
    if len(slices) < 3 or slices != sorted(slices):
        fail("start=8950 did not catch up a slice at a time: %r" % slices[:20])
    if not browser.wait_for('getComputedStyle(document.getElementById("again")).display !== "none"', 120):
        fail("the end of the demo offers no play again (last frame shown %r)" % browser.evaluate("Module.webLastShown"))
    quiet(browser, "a run from a click")

    section("play again")
    # Play again loads the page with its parameters and starts it with no
    # further click: the browser remembers the gesture.
    where = browser.evaluate('JSON.stringify(document.querySelector("#again a").getBoundingClientRect())')
    if where:
        box = json.loads(where)
        browser.evaluate("window.before = true")
        browser.click(box["x"] + box["width"] / 2, box["y"] + box["height"] / 2)
        if not browser.wait_for("!window.before && (Module.webLastShown || 0) >= 8950 && Module.webAudio && "
                                "Module.webAudio.state === 'running'", 120):
            fail("play again did not start start=8950 again with its sound (page at %r, title %r)" % (
                browser.evaluate("location.href"), browser.evaluate("Module.webLastShown")))
        quiet(browser, "play again")

    section("hidden and shown again")
    # A hidden page gets no animation frames while its music plays on:
    # shown again, it catches up unseen and is where the music is.
    browser.open(server.url + "index.html?start=300")
    browser.wait_for('document.readyState === "complete" && !!Module.webShown', 60)
    browser.click(320, 240)
    if not browser.wait_for("(Module.webLastShown || 0) >= 330 && Module.webAudio.state === 'running'", 60):
        fail("start=300 did not start with its sound")
    sound = "Module.webSoundFrame(60)"
    browser.window_state("minimized")
    if not browser.wait_for('document.visibilityState === "hidden"', 30):
        fail("the minimised page is not hidden")
    hidden_at = browser.evaluate(sound)
    browser.pump(3)
    missed = browser.evaluate(sound) - hidden_at
    browser.window_state("normal")
    # Back in step: the frame shown is the music's, give or take what a
    # loaded machine takes to draw one frame (a quarter of a second).
    behind = None
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        shown, playing = browser.evaluate("[Module.webLastShown, %s]" % sound)
        behind = playing - shown
        if shown > hidden_at + missed and abs(behind) <= 15:
            break
        browser.pump(0.2)
    print("hidden for %.0f frames of music; shown again, %.1f frames behind it" % (missed, behind))
    if missed < 60:
        fail("the music did not play on while the page was hidden (%.0f frames)" % missed)
    if behind is None or abs(behind) > 15:
        fail("shown again, the page is %r frames away from its music" % behind)
    quiet(browser, "hidden and shown again")

    section("a soundtrack of the visitor's")
    # A soundtrack of the visitor's: an MP3 is played; a file that is no
    # audio is said, and the built-in music plays instead.
    tone = os.path.join(work, "tone.mp3")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-ar", "44100",
                    "-ac", "2", "-c:a", "libmp3lame", tone], check=True)
    text = os.path.join(work, "notes.mp3")
    with open(text, "w") as f:
        f.write("no sound in here\n" * 100)
    for given, words, what in ((tone, "tone.mp3 will be the soundtrack", "an MP3"),
                               (text, "not audio the browser can play", "a file that is no audio")):
        browser.open(server.url + "index.html?start=100")
        browser.wait_for('document.readyState === "complete" && !!document.getElementById("file")', 60)
        browser.choose_file("#file", given)
        browser.pump(0.5)
        browser.click(320, 240)
        if not browser.wait_for("(Module.webLastShown || 0) >= 110 && Module.webAudio.state === 'running'", 60):
            fail("%s: the demo did not start with its sound" % what)
        line_says(browser, words, what)
        quiet(browser, what)

    section("no sound to be had")
    # A browser that gives the page no sound: the pictures play on, and a
    # line says why there is no music. A page from a plain-http server
    # elsewhere than this computer has no worklets; some browsers refuse
    # an AudioContext outright.
    for script, words, what in (
            ("Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', {get: function () {}});",
             "plays only on a secure page", "no worklets"),
            ("window.AudioContext = function () { throw new Error('sound is off'); };",
             "gives the page no sound (sound is off)", "no AudioContext")):
        identifier = browser.on_load(script)
        browser.open(server.url + "index.html?start=100")
        browser.wait_for('document.readyState === "complete" && !!Module.webShown', 60)
        browser.click(320, 240)
        if not browser.wait_for("(Module.webLastShown || 0) >= 130", 60):
            fail("%s: the pictures did not play" % what)
        line_says(browser, words, what)
        browser.forget(identifier)
        quiet(browser, what)

    section("bad parameters")
    # A bad parameter is said, not met with a blank page.
    for query, words in (("?bogus=1", "unknown parameter bogus=1"), ("#start=abc", "start needs a frame number"),
                         ("?music=song.mp3", "music takes only none")):
        browser.open(server.url + "index.html" + query)
        said = browser.wait_for('document.getElementById("line").textContent', 30) or ""
        if words not in said:
            fail("index.html%s says %r, not %r" % (query, said, words))

    section("a start past the end")
    # A start past the end is known only once the chain has ended.
    browser.open(server.url + "index.html?start=99999")
    browser.wait_for('document.readyState === "complete"', 60)
    browser.click(320, 240)
    said = browser.wait_for('document.getElementById("line").textContent', 120) or ""
    if "start=99999 is past the end of the demo" not in said:
        fail("start=99999 says %r" % said)
finally:
    browser.close()

section("without WebGL")
# Without WebGL the page says what it needs.
browser = webpage.Browser(flags=["--disable-webgl"])
try:
    browser.open(server.url + "index.html")
    said = browser.wait_for('document.getElementById("line").textContent', 60) or ""
    if "needs WebGL 2" not in said:
        fail("without WebGL the page says %r" % said)
finally:
    browser.close()
    server.close()
    subprocess.run(["rm", "-rf", work])

print("webpage failures: %d" % failures)
sys.exit(1 if failures else 0)
