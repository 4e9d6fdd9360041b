#!/usr/bin/python3
"""Draws one flight from its trace (`orbhost run --trace`): height, speeds, attitude, main engine
level and propellant over time, and the ground track.

Usage: plot_flight.py TRACE.csv --out FILE.png
"""
import csv
import math
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

EARTH_RADIUS_M = 6371010.0


def read_trace(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        raise ValueError("no rows")
    cols = {}
    for key in rows[0]:
        if key == "status":
            continue
        values = []
        for line, r in enumerate(rows, start=2):
            v = float(r[key])
            if not math.isfinite(v):
                raise ValueError(f"line {line}: {key} is {r[key]!r}, not a finite number")
            values.append(v)
        cols[key] = values
    return cols


def plain_text(text):
    """Text shown as it stands: a '$' would start a formula in a title."""
    return text.replace("$", "\\$")


def main(argv):
    if len(argv) != 4 or argv[2] != "--out":
        print(__doc__.strip(), file=sys.stderr)
        return 2
    trace, out = argv[1], argv[3]
    try:
        c = read_trace(trace)
        t = c["t"]
        for key in ("alt_ground", "vspeed", "hspeed", "pitch", "bank", "heading", "main_level", "lon", "lat"):
            c[key]  # noqa: B018 -- a missing column is a bad trace
    except (OSError, ValueError, KeyError, TypeError, csv.Error) as e:
        print(f"plot_flight: {trace}: not a readable trace ({e})", file=sys.stderr)
        return 2

    fig, axes = plt.subplots(3, 2, figsize=(12, 10))
    (a_alt, a_spd), (a_att, a_lvl), (a_prp, a_trk) = axes

    a_alt.plot(t, c["alt_ground"], color="k")
    a_alt.set_ylabel("height above ground (m)")
    a_alt.set_title("Height")

    a_spd.plot(t, c["vspeed"], label="vertical (up +)")
    a_spd.plot(t, c["hspeed"], label="horizontal")
    a_spd.axhline(0, color="0.5", lw=0.8)
    a_spd.set_ylabel("m/s")
    a_spd.set_title("Ground speed")
    a_spd.legend()

    a_att.plot(t, c["pitch"], label="pitch")
    a_att.plot(t, c["bank"], label="bank")
    a_att.plot(t, c["heading"], label="heading", alpha=0.6)
    a_att.set_ylabel("deg")
    a_att.set_title("Attitude")
    a_att.legend()

    a_lvl.plot(t, c["main_level"], color="tab:orange")
    a_lvl.set_ylim(-0.05, 1.05)
    a_lvl.set_ylabel("level")
    a_lvl.set_title("Main engines")

    if "propellant" in c:
        a_prp.plot(t, c["propellant"], color="tab:green")
        a_prp.set_ylabel("propellant (kg)")
        a_prp.set_title("Propellant")
    else:
        a_prp.plot(t, c["mass"], color="tab:green")
        a_prp.set_ylabel("mass (kg)")
        a_prp.set_title("Mass")
    for ax in (a_alt, a_spd, a_att, a_lvl, a_prp):
        ax.set_xlabel("time (s)")
        ax.grid(alpha=0.3)

    # Ground track in metres east and north of where the flight ended.
    lon0, lat0 = math.radians(c["lon"][-1]), math.radians(c["lat"][-1])
    east = [EARTH_RADIUS_M * math.cos(lat0) * math.remainder(math.radians(x) - lon0, 2 * math.pi) for x in c["lon"]]
    north = [EARTH_RADIUS_M * (math.radians(y) - lat0) for y in c["lat"]]
    a_trk.plot(east, north, color="k")
    a_trk.plot(east[0], north[0], "o", color="tab:blue", label="start")
    a_trk.plot(0, 0, "x", color="tab:red", ms=10, label="end")
    a_trk.set_aspect("equal", adjustable="datalim")
    a_trk.set_xlabel("east of the end point (m)")
    a_trk.set_ylabel("north (m)")
    a_trk.set_title("Ground track")
    a_trk.grid(alpha=0.3)
    a_trk.legend()

    fig.suptitle(f"Flight {plain_text(trace)} ({t[-1]:.1f} s)")
    fig.tight_layout()
    try:
        fig.savefig(out, dpi=90)
    except OSError as e:
        print(f"plot_flight: cannot write {out}: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
