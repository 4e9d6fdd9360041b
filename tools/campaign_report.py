#!/usr/bin/python3
"""Draws the report of a landing campaign: DIR/report.html from DIR/runs.csv, DIR/summary.json,
DIR/trajectories.csv and DIR/campaign.json (written by `orbhost campaign` and `campaign-merge`).

The page is self-contained: its pictures are PNG images embedded as base64.

Usage: campaign_report.py DIR
"""
import base64
import csv
import html
import io
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

OK_COLOUR = "#1f77b4"
FAIL_COLOUR = "#d62728"
# The overlay of trajectories draws at most this many successful runs (every failed run is drawn).
MAX_TRACKS = 400


def number(text):
    return float(text) if text not in ("", None) else None


def read_runs(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    for r in rows:
        r["index"] = int(r["index"])
        r["ok"] = r["success"] == "1"
    return rows


def read_tracks(path):
    tracks = {}
    if not os.path.exists(path):
        return tracks
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            t = tracks.setdefault(int(r["index"]), ([], []))
            t[0].append(float(r["dist_m"]))
            t[1].append(float(r["alt_m"]))
    return tracks


def png(fig):
    buf = io.BytesIO()
    fig.savefig(buf, format="png", dpi=100, bbox_inches="tight")
    plt.close(fig)
    return base64.b64encode(buf.getvalue()).decode("ascii")


def touchdown_points(runs, target, criteria):
    """All touchdown points, and beside them the 150 m around the target when some land far off."""
    pts = {ok: [(number(r["td_east_m"]), number(r["td_north_m"])) for r in runs
                if r["ok"] == ok and r["td_east_m"] != ""] for ok in (True, False)}
    reach = max((max(abs(x), abs(y)) for p in pts.values() for x, y in p), default=0.0)
    zoom = reach > 200.0
    fig, axes = plt.subplots(1, 2 if zoom else 1, figsize=(13 if zoom else 6.5, 6.5), squeeze=False)
    for k, ax in enumerate(axes[0]):
        for ok, colour, marker, label in ((True, OK_COLOUR, "o", "success"), (False, FAIL_COLOUR, "x", "failed")):
            if pts[ok]:
                ax.scatter([p[0] for p in pts[ok]], [p[1] for p in pts[ok]], s=18, c=colour, marker=marker,
                           label=f"{label} ({len(pts[ok])})", zorder=3)
        for radius, style in ((10.0, "-"), (100.0, "--")):
            ax.add_patch(plt.Circle((0, 0), radius, fill=False, ls=style, color="0.3", zorder=2))
            ax.annotate(f"{radius:g} m", (radius * 0.7071, radius * 0.7071), color="0.3", fontsize=8)
        max_miss = criteria.get("max_miss_m")
        if max_miss and max_miss not in (10.0, 100.0):
            ax.add_patch(plt.Circle((0, 0), max_miss, fill=False, ls=":", color="0.5", zorder=2))
        ax.plot([0], [0], marker="+", color="k", ms=14, zorder=4)
        ax.set_aspect("equal", adjustable="datalim" if k == 0 else "box")
        if k == 1:
            ax.set_xlim(-150, 150)
            ax.set_ylim(-150, 150)
        ax.set_xlabel("east of target (m)")
        ax.set_ylabel("north of target (m)")
        ax.set_title(f"Touchdown points around {target or 'the start position'}" if k == 0
                     else "The 150 m around the target")
        ax.grid(alpha=0.3)
        ax.legend(loc="upper right")
    return png(fig)


def histogram(runs, column, limit, xlabel, title):
    fig, ax = plt.subplots(figsize=(6.5, 4))
    ok = [number(r[column]) for r in runs if r["ok"] and r[column] != ""]
    bad = [number(r[column]) for r in runs if not r["ok"] and r[column] != ""]
    if ok or bad:
        ax.hist([ok, bad], bins=30, stacked=True, color=[OK_COLOUR, FAIL_COLOUR],
                label=[f"success ({len(ok)})", f"failed ({len(bad)})"])
    if limit is not None:
        ax.axvline(limit, color="k", ls="--", lw=1, label=f"limit {limit:g}")
    ax.set_xlabel(xlabel)
    ax.set_ylabel("runs")
    ax.set_title(title)
    ax.grid(alpha=0.3)
    ax.legend()
    return png(fig)


def trajectories(runs, tracks):
    fig, ax = plt.subplots(figsize=(9, 5.5))
    ok_runs = [r["index"] for r in runs if r["ok"]][:MAX_TRACKS]
    failed = [r["index"] for r in runs if not r["ok"]]
    for indices, colour, alpha, lw in ((ok_runs, OK_COLOUR, 0.35, 0.8), (failed, FAIL_COLOUR, 0.9, 1.2)):
        for i in indices:
            if i in tracks:
                ax.plot(tracks[i][0], tracks[i][1], color=colour, alpha=alpha, lw=lw)
    ax.plot([], [], color=OK_COLOUR, label="success")
    ax.plot([], [], color=FAIL_COLOUR, label="failed")
    ax.set_xlabel("distance to target (m)")
    ax.set_ylabel("height above ground (m)")
    ax.set_title("All trajectories" if len(ok_runs) == sum(r["ok"] for r in runs)
                 else f"Trajectories (every failed run, {len(ok_runs)} successful)")
    ax.set_xlim(left=0)
    ax.set_ylim(bottom=0)
    ax.grid(alpha=0.3)
    ax.legend()
    return png(fig)


def figure_table(summary):
    names = (("vspeed_m_s", "vertical speed (m/s)"), ("hspeed_m_s", "horizontal speed (m/s)"),
             ("tilt_deg", "tilt (deg)"), ("miss_m", "miss distance (m)"),
             ("propellant_kg", "propellant left (kg)"), ("flight_time_s", "flight time (s)"))
    rows = []
    for key, label in names:
        f = summary["touchdown"][key]
        cells = "".join(f"<td>{f[k]:.2f}</td>" if f[k] is not None else "<td>-</td>"
                        for k in ("min", "median", "p95", "max"))
        rows.append(f"<tr><th>{label}</th>{cells}</tr>")
    return ("<table><tr><th>touchdown figure</th><th>min</th><th>median</th><th>95th pct</th>"
            "<th>max</th></tr>" + "".join(rows) + "</table>")


def failed_table(runs, campaign, out_dir):
    failed = [r for r in runs if not r["ok"]]
    if not failed:
        return "<p>Every run succeeded.</p>"
    head = ("<tr><th>run</th><th>seed</th><th>outcome</th><th>causes</th><th>vspeed (m/s)</th>"
            "<th>miss (m)</th><th>tilt (deg)</th><th>propellant (kg)</th><th>3D replay</th></tr>")
    rows = []
    for r in failed[:200]:
        replay = f"failed/run_{int(r['index']):06d}.html"
        link = f'<td><a href="{replay}">replay</a></td>' if os.path.exists(os.path.join(out_dir, replay)) else "<td>-</td>"
        rows.append("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in (
            r["index"], r["seed"], r["outcome"], r["fail_reason"], r["td_vspeed_m_s"] or "-",
            r["miss_m"] or "-", r["tilt_deg"] or "-", r["propellant_kg"])) + link + "</tr>")
    more = f"<p>... and {len(failed) - 200} more in runs.csv.</p>" if len(failed) > 200 else ""
    dt = campaign.get("dt_s", 0.02)
    return (f"<table>{head}{''.join(rows)}</table>{more}"
            "<p>Each failed run's scenario, host log and replay page are in <code>failed/run_NNNNNN.scn</code>, "
            "<code>.log</code> and <code>.html</code>. Fly one again alone, with a trace to draw:<br><code>orbhost run "
            f"failed/run_NNNNNN.scn --seed SEED --dt {dt:g} --until landed --duration "
            f"{campaign.get('duration_s', 900):g} --trace run.csv && orbhost plot run.csv --out run.png"
            "</code></p>")


def dispersion_text(campaign):
    labels = {"alt_m": ("start height", "m"), "offset_m": ("offset", "m"),
              "vspeed_m_s": ("descent speed", "m/s"), "wind_m_s": ("wind", "m/s")}
    parts = []
    for key, (label, unit) in labels.items():
        r = campaign.get("dispersion", {}).get(key)
        if r is not None:
            parts.append(f"{label} {r[0]:g}&ndash;{r[1]:g} {unit}")
    return ", ".join(parts) if parts else "none"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    d = argv[1]
    try:
        runs = read_runs(os.path.join(d, "runs.csv"))
        with open(os.path.join(d, "summary.json")) as f:
            summary = json.load(f)
        with open(os.path.join(d, "campaign.json")) as f:
            campaign = json.load(f)
        tracks = read_tracks(os.path.join(d, "trajectories.csv"))
    except (OSError, ValueError, KeyError) as e:
        print(f"campaign_report: {d}: {e}", file=sys.stderr)
        return 2
    criteria = summary.get("criteria", {})
    target = summary.get("target", "")

    pictures = [
        ("Touchdown points", touchdown_points(runs, target, criteria)),
        ("Vertical speed at touchdown", histogram(runs, "td_vspeed_m_s", criteria.get("max_vspeed_m_s"),
                                                  "descent speed at touchdown (m/s)", "Vertical speed at touchdown")),
        ("Miss distance", histogram(runs, "miss_m", criteria.get("max_miss_m"), "miss distance (m)",
                                    "Miss distance")),
        ("Trajectories", trajectories(runs, tracks)),
    ]
    outcomes = ", ".join(f"{k} {v}" for k, v in summary["outcomes"].items() if v)
    causes = ", ".join(f"{html.escape(k)} {v}" for k, v in summary["failures"].items()) or "none"
    title = f"Landing campaign: {html.escape(summary.get('scenario', ''))}"
    body = [
        f"<h1>{title}</h1>",
        f"<p class='big'>{summary['successes']} of {summary['runs']} runs succeeded "
        f"({100.0 * summary['success_rate']:.1f}&nbsp;%).</p>",
        f"<p>Target: {html.escape(target) or 'the focus vessel&rsquo;s scenario position'}. "
        f"Success: touchdown vertical speed under {criteria.get('max_vspeed_m_s', 0):g} m/s, miss under "
        f"{criteria.get('max_miss_m', 0):g} m, tilt under {criteria.get('max_tilt_deg', 0):g}&deg;, "
        "no non-finite value handed to the host.</p>",
        f"<p>Dispersion: {dispersion_text(campaign)}. Seeds {campaign.get('seed', 0)} to "
        f"{campaign.get('seed', 0) + campaign.get('runs', 1) - 1}; time limit {campaign.get('duration_s', 0):g} s.</p>",
        f"<p>Outcomes: {outcomes}. Failure causes: {causes}.</p>",
        figure_table(summary),
    ]
    for caption, data in pictures:
        body.append(f"<figure><img alt='{caption}' src='data:image/png;base64,{data}'>"
                    f"<figcaption>{caption}</figcaption></figure>")
    body.append("<h2>Failed runs</h2>")
    body.append(failed_table(runs, campaign, d))
    page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title><style>"
            "body{font-family:sans-serif;max-width:1000px;margin:2em auto;color:#222}"
            "table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #ccc;padding:3px 8px;"
            "text-align:right}th{background:#f3f3f3}.big{font-size:1.4em}figure{display:inline-block;margin:1em}"
            "img{max-width:100%}figcaption{text-align:center;color:#555}</style></head><body>"
            + "\n".join(body) + "</body></html>\n")
    out = os.path.join(d, "report.html")
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write(page)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
