#!/usr/bin/python3
"""Draws one flight from its trace (`orbhost run --trace`): height, speeds, attitude, main engine
level and propellant over time, and the ground track. The phases of the flight (trace column
`phase`) are marked on every panel; the attitude shows as tilt from the vertical and angle of attack
(readable when the rocket stands on its tail, where heading and bank jump), and the ground track is
drawn round the target (`orbhost run --target`) when the trace has one, else round the end point.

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
        if key in ("status", "phase"):
            cols[key] = [r[key] for r in rows]
        elif key in ("target_lon", "target_lat"):
            # Empty when the run had no target.
            cols[key] = [finite(r[key], key, line) if r[key] else None for line, r in enumerate(rows, start=2)]
        else:
            cols[key] = [finite(r[key], key, line) for line, r in enumerate(rows, start=2)]
    return cols


def finite(text, key, line):
    """A cell's number; nan (a figure the run could not form) leaves a gap, an infinity cannot be drawn."""
    v = float(text)
    if math.isinf(v):
        raise ValueError(f"line {line}: {key} is {text!r}, an infinite number")
    return v


def plain_text(text):
    """Text shown as it stands: a '$' would start a formula in a title."""
    return text.replace("$", "\\$")


def phase_changes(c):
    """(time, phase) where the trace's phase column changes, the first row's phase included."""
    phases = c.get("phase")
    if not phases:
        return []
    return [(c["t"][i], p) for i, p in enumerate(phases) if i == 0 or p != phases[i - 1]]


def mark_phases(ax, changes, label):
    for i, (t, name) in enumerate(changes):
        ax.axvline(t, color="0.45", lw=0.8, ls="--")
        if label:
            ax.annotate(name, (t, 1.0), xycoords=("data", "axes fraction"), rotation=90, va="top", ha="right",
                        fontsize=7, color="0.3")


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

    if "tilt" in c and "aoa" in c:
        # Tilt from the vertical and angle of attack stay continuous through the vertical.
        a_att.plot(t, c["tilt"], label="tilt from vertical")
        a_att.plot(t, c["aoa"], label="angle of attack")
        a_att.set_ylim(-5, 185)
    else:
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
    changes = phase_changes(c)
    for ax in (a_alt, a_spd, a_att, a_lvl, a_prp):
        ax.set_xlabel("time (s)")
        ax.grid(alpha=0.3)
        mark_phases(ax, changes, label=True)

    # Ground track in metres east and north of the target (where it was at the end), or of where the
    # flight ended.
    target = c.get("target_lon", [None])[-1] is not None and c.get("target_lat", [None])[-1] is not None
    ref_lon, ref_lat = (c["target_lon"][-1], c["target_lat"][-1]) if target else (c["lon"][-1], c["lat"][-1])
    lon0, lat0 = math.radians(ref_lon), math.radians(ref_lat)
    east = [EARTH_RADIUS_M * math.cos(lat0) * math.remainder(math.radians(x) - lon0, 2 * math.pi) for x in c["lon"]]
    north = [EARTH_RADIUS_M * (math.radians(y) - lat0) for y in c["lat"]]
    a_trk.plot(east, north, color="k")
    a_trk.plot(east[0], north[0], "o", color="tab:blue", label="start")
    # Where each phase began along the track.
    for tc, name in changes[1:]:
        i = c["t"].index(tc)
        a_trk.plot(east[i], north[i], ".", color="0.35")
        a_trk.annotate(name, (east[i], north[i]), fontsize=7, color="0.3", xytext=(3, 3), textcoords="offset points")
    if target:
        miss = math.hypot(east[-1], north[-1])
        a_trk.plot(0, 0, "+", color="tab:green", ms=14, mew=2, label="target")
        a_trk.plot(east[-1], north[-1], "x", color="tab:red", ms=10, label=f"end, {miss:.1f} m from the target")
        a_trk.set_xlabel("east of the target (m)")
    else:
        a_trk.plot(0, 0, "x", color="tab:red", ms=10, label="end")
        a_trk.set_xlabel("east of the end point (m)")
    a_trk.set_aspect("equal", adjustable="datalim")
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
