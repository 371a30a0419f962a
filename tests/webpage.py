"""The browser build's page in headless Chromium, driven over the DevTools
protocol on a pipe (--remote-debugging-pipe: no port, no websocket
library), with the page served from 127.0.0.1 by a small server of its own.
Used by webpage_test.py and webpage_bench.py."""

import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time


def chromium():
    """The Chromium program, or None."""
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    """A static web server for one folder on 127.0.0.1, on a free port."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """Headless Chromium with one page, software WebGL (SwiftShader)."""

    def __init__(self, width=640, height=480, flags=()):
        self.profile = tempfile.mkdtemp(prefix="zimbo-chromium-")
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The protocol's pipe is the browser's descriptors 3 and 4.
        def descriptors():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)
        args = [chromium(), "--headless=new", "--remote-debugging-pipe",
                "--user-data-dir=" + self.profile,
                "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--no-first-run", "--no-default-browser-check", "--disable-gpu-sandbox",
                "--window-size=%d,%d" % (width, height), "--mute-audio",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--allow-file-access-from-files"] + list(flags) + ["about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses its sandbox to root
        self.process = subprocess.Popen(args, preexec_fn=descriptors, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.messages = []  # console errors and warnings, exceptions
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False}, session=True)

    def _read(self, timeout):
        import select
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.from_browser], [], [], timeout)
            if not ready:
                return None
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def _note(self, message):
        method = message.get("method", "")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "warning", "assert"):
            self.messages.append("console %s: %s" % (params["type"], " ".join(
                str(a.get("value", a.get("description", ""))) for a in params.get("args", []))))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.messages.append("exception: %s" % details.get("exception", {}).get("description", details.get("text")))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") in ("error", "warning"):
            self.messages.append("log %s: %s" % (params["entry"]["level"], params["entry"].get("text")))
        self.events.append(message)

    def call(self, method, params=None, session=False, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read(max(0.0, deadline - time.monotonic()))
            if reply is None:
                raise RuntimeError("Chromium did not answer %s within %d s" % (method, timeout))
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            self._note(reply)

    def pump(self, seconds):
        """Takes the browser's events for a while."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            message = self._read(max(0.0, deadline - time.monotonic()))
            if message is not None:
                self._note(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def open(self, url):
        # By way of a blank page: a URL that differs only in its fragment
        # would not load the page again.
        self.call("Page.navigate", {"url": "about:blank"}, session=True)
        self.wait_for('location.href === "about:blank" && document.readyState === "complete"', 30)
        self.messages = []
        self.call("Page.navigate", {"url": url}, session=True)

    def wait_for(self, expression, timeout):
        """Waits for the expression to be true; its value, or None at the timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                value = self.evaluate(expression)
            except RuntimeError:
                value = None  # the page is still loading
            if value:
                return value
            self.pump(0.1)
        return None

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", {"format": "png"}, session=True)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1}, session=True)

    def on_load(self, script):
        """Runs `script` first in every page loaded from now on, until
        forget(its identifier)."""
        return self.call("Page.addScriptToEvaluateOnNewDocument", {"source": script}, session=True)["identifier"]

    def forget(self, identifier):
        self.call("Page.removeScriptToEvaluateOnNewDocument", {"identifier": identifier}, session=True)

    def window_state(self, state):
        """Minimises ("minimized") or restores ("normal") the page's window:
        a minimised page is hidden, and gets no animation frames."""
        window = self.call("Browser.getWindowForTarget", session=True)["windowId"]
        self.call("Browser.setWindowBounds", {"windowId": window, "bounds": {"windowState": state}})

    def choose_file(self, selector, path):
        """Gives a file input a file, as a visitor choosing it would."""
        root = self.call("DOM.getDocument", session=True)["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector}, session=True)["nodeId"]
        self.call("DOM.setFileInputFiles", {"files": [path], "nodeId": node}, session=True)

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def rgb(png, width, height):
    """A PNG's pixels as RGB bytes (decoded by ffmpeg)."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, stdout=subprocess.PIPE).stdout
    if len(out) != width * height * 3:
        raise RuntimeError("%s is not %dx%d" % (png, width, height))
    return out


def difference(a, b):
    """Mean absolute difference per channel, the largest, and the share of
    values that differ by more than 8."""
    import array
    sums = [0, 0, 0]
    largest = 0
    far = 0
    x = array.array("B", a)
    y = array.array("B", b)
    for c in range(3):
        xs, ys = x[c::3], y[c::3]
        diffs = [abs(p - q) for p, q in zip(xs, ys)]
        sums[c] = sum(diffs) / len(diffs)
        largest = max(largest, max(diffs))
        far += sum(1 for d in diffs if d > 8)
    return sums, largest, far / len(a)
