#!/usr/bin/python3
"""The replay page in a real browser: flies the default scenario with a trace and a replay, opens the
page in headless chromium from the file and drives it through the DevTools protocol.

Checks: the page makes no request beyond its own file and logs no error; window.orbhostReplay
seeks to trace times and reports the rocket's state as the trace has it (to the trace's rounding);
a screenshot at the touchdown shows the rocket (pixels of its colour in the middle of the view).

Usage: replay_page_test.py ORBHOST SCENARIO WORKDIR
Exit status 0 pass, 1 fail, 77 skipped (chromium absent outside CI).
"""
import base64
import csv
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request
import zlib

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--window-size=1024,768",
                  "--hide-scrollbars", "--remote-debugging-port=0", "--remote-allow-origins=*"]


class WebSocket:
    """The client side of RFC 6455, as much as the DevTools protocol needs (text frames)."""

    def __init__(self, url):
        u = urllib.parse.urlparse(url)
        self.sock = socket.create_connection((u.hostname, u.port), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {u.path} HTTP/1.1\r\nHost: {u.hostname}:{u.port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
                          .encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise ConnectionError("websocket handshake cut off")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise ConnectionError(f"websocket handshake refused: {head[:100]!r}")

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("websocket closed")
            data += chunk
        return data

    def send(self, text):
        data = text.encode()
        n = len(data)
        if n < 126:
            head = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            head = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        mask = os.urandom(4)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def recv(self):
        message = b""
        while True:
            b0, b1 = self._exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._exact(8))[0]
            payload = self._exact(n)
            op = b0 & 0x0F
            if op == 8:
                raise ConnectionError("websocket closed by the browser")
            if op in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()


class DevTools:
    def __init__(self, ws):
        self.ws = ws
        self.next_id = 0
        self.events = []

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            if "method" in msg:
                self.events.append(msg)

    def evaluate(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")


def png_pixels(data):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack("!I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack("!IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), f"PNG depth {depth} colour type {colour}"
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def rocket_coloured(px):
    # The rocket's steel (0xd9dde3 under the lights) is a bright, nearly neutral grey; sky, ground,
    # pad, flames and trajectory are not.
    r, g, b = px
    return min(r, g, b) > 130 and max(r, g, b) - min(r, g, b) < 30


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    orbhost, scenario, work = argv[1:]
    chromium = shutil.which("chromium")
    if chromium is None:
        if os.environ.get("CI"):
            print("replay_page_test: chromium is not installed (scripts/setup.sh installs it); CI needs it")
            return 1
        print("replay_page_test: SKIPPED: chromium is not installed (scripts/setup.sh installs it)")
        return 77
    os.makedirs(work, exist_ok=True)
    trace, page, shot = (os.path.join(work, n) for n in ("trace.csv", "replay.html", "touchdown.png"))
    subprocess.run([orbhost, "run", scenario, "--until", "landed", "--quiet", "--target", "Pad",
                    "--trace", trace, "--replay", page], check=True, stdout=subprocess.DEVNULL)
    with open(trace, newline="") as f:
        rows = list(csv.DictReader(f))

    failures = []
    profile = tempfile.mkdtemp(prefix="orbhost-chromium-")
    browser = subprocess.Popen([chromium, *CHROMIUM_FLAGS, f"--user-data-dir={profile}", "about:blank"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
                break
            if browser.poll() is not None:
                raise RuntimeError(f"chromium ended with status {browser.returncode}")
            time.sleep(0.1)
        port = int(open(port_file).read().split()[0])
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=30))
        target = next(t for t in targets if t.get("type") == "page")
        dt = DevTools(WebSocket(target["webSocketDebuggerUrl"]))
        for domain in ("Network", "Runtime", "Log", "Page"):
            dt.call(f"{domain}.enable")
        url = "file://" + os.path.abspath(page)
        dt.call("Page.navigate", url=url)
        for _ in range(600):
            if dt.evaluate("document.readyState === 'complete' && !!window.orbhostReplay"):
                break
            time.sleep(0.1)
        else:
            failures.append("the page did not load or does not define window.orbhostReplay")

        if not failures:
            duration = dt.evaluate("window.orbhostReplay.duration")
            if not abs(duration - float(rows[-1]["t"])) < 0.5:
                failures.append(f"duration {duration} s, the trace runs {rows[-1]['t']} s")
            # Trace rows across the flight: the glide, the flip, the landing burn and the last one.
            picks = [rows[0]] + [r for r in rows if float(r["t"]) in (30.0, 60.0, 89.5, 91.5, 95.0, 101.5,
                                                                      110.0, 120.0)] + [rows[-1]]
            tolerance = {"alt_m": ("alt_ground", 0.0011), "pitch_deg": ("pitch", 0.0011),
                         "bank_deg": ("bank", 0.0011), "heading_deg": ("heading", 0.0011),
                         "main_level": ("main_level", 0.00011)}
            for r in picks:
                t = float(r["t"])
                s = dt.evaluate(f"window.orbhostReplay.seek({t}), window.orbhostReplay.state()")
                if abs(s["t"] - t) > 1e-6:
                    failures.append(f"seek({t}) shows t={s['t']}")
                for key, (col, tol) in tolerance.items():
                    diff = s[key] - float(r[col])
                    if key in ("heading_deg", "bank_deg"):
                        diff = (diff + 180.0) % 360.0 - 180.0
                    if not abs(diff) <= tol:
                        failures.append(f"t={t}: {key} {s[key]} where the trace has {r[col]}")
            # Playing moves the time on (50x: tens of seconds in a second), pausing stops it.
            before = dt.evaluate("window.orbhostReplay.seek(10), window.orbhostReplay.play(50), "
                                 "window.orbhostReplay.state().t")
            time.sleep(0.5)
            after = dt.evaluate("window.orbhostReplay.pause(), window.orbhostReplay.state().t")
            time.sleep(0.2)
            if not after > before + 5.0 or dt.evaluate("window.orbhostReplay.state().t") != after:
                failures.append(f"playing at 50x from {before} s reached {after} s (or did not pause)")
            # A screenshot at the touchdown, following the rocket.
            td = next((float(r["t"]) for r in rows if r["phase"] == "touchdown"), float(rows[-1]["t"]))
            state = dt.evaluate(f"window.orbhostReplay.camera('follow'), window.orbhostReplay.seek({td})")
            if state["phase"] != "touchdown" or not state["hud"]:
                failures.append(f"at the touchdown the page shows phase {state['phase']!r}, HUD {state['hud'][:2]}")
            png = base64.b64decode(dt.call("Page.captureScreenshot", format="png")["data"])
            with open(shot, "wb") as f:
                f.write(png)
            w, h, pixels = png_pixels(png)
            middle = [pixels[y][x] for y in range(int(0.32 * h), int(0.85 * h))
                      for x in range(int(0.35 * w), int(0.70 * w))]
            rocket = sum(1 for p in middle if rocket_coloured(p))
            print(f"replay_page_test: screenshot {w}x{h} in {shot}: {rocket} rocket-coloured pixels "
                  f"in the middle of {len(middle)}")
            if rocket < 500:
                failures.append(f"the touchdown screenshot shows no rocket ({rocket} pixels of its colour)")

        # What the page asked for and what it logged, over the whole visit.
        dt.call("Runtime.evaluate", expression="1")
        for e in dt.events:
            m, p = e["method"], e.get("params", {})
            if m == "Network.requestWillBeSent" and p["request"]["url"].split("#")[0] != url:
                failures.append(f"request to {p['request']['url'][:120]}")
            elif m == "Runtime.exceptionThrown":
                failures.append(f"exception: {p['exceptionDetails'].get('text')} "
                                f"{p['exceptionDetails'].get('exception', {}).get('description', '')[:300]}")
            elif m == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                failures.append(f"console error: {[a.get('value') for a in p.get('args', [])]}")
            elif m == "Log.entryAdded" and p["entry"].get("level") == "error":
                failures.append(f"log error: {p['entry'].get('text', '')[:200]}")
        try:
            dt.call("Browser.close")
        except (ConnectionError, OSError, RuntimeError):
            pass
    finally:
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        shutil.rmtree(profile, ignore_errors=True)
    for f in failures:
        print("replay_page_test: FAIL:", f)
    if not failures:
        print("replay_page_test: passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
