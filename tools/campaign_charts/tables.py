"""The report's tables and lines of text: the touchdown figures, the failed runs with their replays
and how to fly one again, the dispersion drawn. Every value from the folder is escaped."""
import html
import os
import re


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


def cell(v):
    return "-" if v is None else f"{v:.3f}"


def replay_pages(out_dir):
    """The indices of the failed runs whose replay page is in out_dir/failed (one listing of the folder,
    however many runs failed)."""
    pages = set()
    try:
        with os.scandir(os.path.join(out_dir, "failed")) as it:
            for e in it:
                m = re.fullmatch(r"run_([0-9]{6,})\.html", e.name)
                if m and e.is_file(follow_symlinks=False):
                    pages.add(int(m.group(1)))
    except OSError:
        pass
    return pages


def failed_table(runs, campaign, out_dir):
    """The failed runs: the first 200, and beyond them those with a replay page (the campaign writes
    the pages of its first failed runs and of the worst run of each cause). A run without a page shows
    the command that writes it."""
    failed = [r for r in runs if not r["ok"]]
    if not failed:
        return "<p>Every run succeeded.</p>"
    pages = replay_pages(out_dir)
    shown = failed[:200] + [r for r in failed[200:] if int(r["index"]) in pages]
    head = ("<tr><th>run</th><th>seed</th><th>outcome</th><th>causes</th><th>vspeed (m/s)</th>"
            "<th>miss (m)</th><th>tilt (deg)</th><th>propellant (kg)</th><th>3D replay</th></tr>")
    rows = []
    for r in shown:
        index = int(r["index"])
        if index in pages:
            link = f'<td><a href="failed/run_{index:06d}.html">replay</a></td>'
        else:
            link = f"<td><code>orbhost campaign-replay DIR {index}</code></td>"
        rows.append("<tr>" + "".join(f"<td>{html.escape(str(v))}</td>" for v in (
            r["index"], r["seed"], r["outcome"], r["fail_reason"], cell(r["td_vspeed_m_s"]),
            cell(r["miss_m"]), cell(r["tilt_deg"]), cell(r["propellant_kg"]))) + link + "</tr>")
    more = f"<p>... and {len(failed) - len(shown)} more in runs.csv.</p>" if len(failed) > len(shown) else ""
    dt = campaign.get("dt_s", 0.02)
    return (f"<table>{head}{''.join(rows)}</table>{more}"
            "<p>Each failed run's scenario and host log are in <code>failed/run_NNNNNN.scn</code> and "
            "<code>.log</code>; the 3D replay pages of the first failed runs and of the worst run of each "
            "failure cause in <code>failed/run_NNNNNN.html</code> (they read <code>failed/replay_scene.js</code> "
            "beside them). The page of any other failed run, into <code>failed/</code> (DIR: the folder of this "
            "report; <code>--out FILE</code> writes a page standing alone elsewhere):<br>"
            "<code>orbhost campaign-replay DIR RUN</code><br>"
            "Fly one again alone, with a trace to draw:<br><code>orbhost run "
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
