"""The report's tables and lines of text: the touchdown figures, the failed runs with their replays
and how to fly one again, the dispersion drawn. Every value from the folder is escaped."""
import html
import os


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
            r["index"], r["seed"], r["outcome"], r["fail_reason"], cell(r["td_vspeed_m_s"]),
            cell(r["miss_m"]), cell(r["tilt_deg"]), cell(r["propellant_kg"]))) + link + "</tr>")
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
