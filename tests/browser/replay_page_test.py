#!/usr/bin/python3
"""The replay page in a real browser: flies the default scenario with a trace and a replay, opens the
page in headless chromium from the file and drives it through the DevTools protocol.

Checks: the page makes no request beyond its own file and logs no error; window.orbhostReplay
seeks to trace times and reports the rocket's state as the trace has it (to the trace's rounding);
a screenshot at the touchdown shows the rocket (pixels of its colour in the middle of the view).
A failed campaign run's page, which reads its folder's shared script, plays as its page standing
alone does, and says what it misses when copied out alone.

Usage: replay_page_test.py ORBHOST SCENARIO WORKDIR
Exit status 0 pass, 1 fail, 77 skipped (chromium absent outside CI).
"""
import csv
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

from devtools import Chromium, find_chromium, navigate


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


def campaign_page_failures(browser, orbhost, scenario, work):
    """A failed campaign run's page, which reads the script the pages of its folder share: it opens from
    the file, asks for nothing beyond that script, and shows the flight as the same run's page standing
    alone (campaign-replay --out) does; copied out of its folder alone, it says what it misses."""
    camp = os.path.join(work, "campaign")
    shutil.rmtree(camp, ignore_errors=True)
    subprocess.run([orbhost, "campaign", scenario, "--runs", "1", "--jobs", "1", "--quiet", "--out", camp,
                    "--target", "Pad", "--max-miss", "0.001"], check=True, stdout=subprocess.DEVNULL)
    page = os.path.join(camp, "failed", "run_000000.html")
    alone = os.path.join(work, "alone.html")
    subprocess.run([orbhost, "campaign-replay", camp, "0", "--out", alone], check=True,
                   stdout=subprocess.DEVNULL)
    failures = []
    shared, single = browser.new_page(), browser.new_page()
    urls = ["file://" + os.path.abspath(p) for p in (page, os.path.join(camp, "failed", "replay_scene.js"))]
    if not navigate(shared, urls[0], "window.orbhostReplay"):
        return ["the campaign's page did not load or does not define window.orbhostReplay"]
    if not navigate(single, "file://" + os.path.abspath(alone), "window.orbhostReplay"):
        return ["the page campaign-replay --out wrote did not load"]
    for t in (0.0, 30.0, 95.0, 110.0):
        a, b = (tab.evaluate(f"window.orbhostReplay.seek({t}), window.orbhostReplay.state()")
                for tab in (shared, single))
        for key in ("t", "alt_m", "pitch_deg", "heading_deg", "main_level", "phase"):
            if a[key] != b[key]:
                failures.append(f"t={t}: the campaign's page shows {key} {a[key]}, the page alone {b[key]}")
    shared.call("Runtime.evaluate", expression="1")
    failures += [f"campaign page: {e}" for e in shared.errors(urls)]
    # Copied out of its folder, the page finds no script and says so.
    lost = os.path.join(work, "lost")
    os.makedirs(lost, exist_ok=True)
    shutil.copy(page, lost)
    tab = browser.new_page()
    navigate(tab, "file://" + os.path.join(os.path.abspath(lost), "run_000000.html"), "true")
    said = tab.wait_for("document.getElementById('err') && document.getElementById('err').textContent", 10)
    if not said or "replay_scene.js" not in said:
        failures.append(f"a campaign page copied alone says {said!r}, not that it misses replay_scene.js")
    return failures


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    orbhost, scenario, work = argv[1:]
    chromium, status = find_chromium("replay_page_test")
    if chromium is None:
        return status
    os.makedirs(work, exist_ok=True)
    trace, page, shot = (os.path.join(work, n) for n in ("trace.csv", "replay.html", "touchdown.png"))
    subprocess.run([orbhost, "run", scenario, "--until", "landed", "--quiet", "--target", "Pad",
                    "--trace", trace, "--replay", page], check=True, stdout=subprocess.DEVNULL)
    with open(trace, newline="") as f:
        rows = list(csv.DictReader(f))

    failures = []
    with Chromium(chromium, 1024, 768) as browser:
        dt = browser.page()
        url = "file://" + os.path.abspath(page)
        if not navigate(dt, url, "window.orbhostReplay"):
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
            png = dt.screenshot()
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
        failures += dt.errors([url])
        failures += campaign_page_failures(browser, orbhost, scenario, work)
    for f in failures:
        print("replay_page_test: FAIL:", f)
    if not failures:
        print("replay_page_test: passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
