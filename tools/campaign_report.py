#!/usr/bin/python3
"""Draws the report of a landing campaign: DIR/report.html from DIR/runs.csv, DIR/summary.json,
DIR/trajectories.csv and DIR/campaign.json (written by `orbhost campaign` and `campaign-merge`).

The page is self-contained: its pictures are SVG drawn here, in the page (no plotting library to
import, every name shown as plain text).

Usage: campaign_report.py DIR
"""
import csv
import html
import itertools
import json
import math
import os
import sys

OK_COLOUR = "#1f77b4"
FAIL_COLOUR = "#d62728"
# The overlay of trajectories draws at most this many successful runs (every failed run is drawn).
MAX_TRACKS = 400
# The quantities a campaign disperses, as runs.csv names them, with their labels.
DISPERSED = (("alt_m", "start height (m)"), ("offset_m", "offset (m)"), ("vspeed_m_s", "descent speed (m/s)"),
             ("wind_m_s", "wind (m/s)"))
# Chi-squared quantile of 2 degrees of freedom at 99 %: -2 ln(1 - 0.99). The points of a
# two-dimensional normal distribution fall inside the ellipse of this Mahalanobis radius squared
# with probability 0.99.
CHI2_2DOF_99 = -2.0 * math.log(0.01)
Z95 = 1.959963984540054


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
    with open(path) as f:
        next(f, None)  # header
        for line in f:
            i, _, alt, dist = line.split(",")
            t = tracks.get(i)
            if t is None:
                t = tracks[i] = []
            t.append((float(dist), float(alt)))
    return {int(k): v for k, v in tracks.items()}


def wilson(successes, n):
    """The 95 % Wilson score interval of a success rate (as summary.json gives it)."""
    if n <= 0:
        return 0.0, 1.0
    p, z2 = successes / n, Z95 * Z95
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z95 / (1 + z2 / n) * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n))
    return max(0.0, centre - half), min(1.0, centre + half)


def dispersion_ellipse(points):
    """Centre, axes (full lengths, m) and angle (deg) of the 99 % ellipse of the points' normal fit."""
    n = len(points)
    if n < 3:
        return None
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points) / (n - 1)
    syy = sum((p[1] - my) ** 2 for p in points) / (n - 1)
    sxy = sum((p[0] - mx) * (p[1] - my) for p in points) / (n - 1)
    # Eigenvalues of the 2x2 covariance, and the direction of the larger one.
    mean, diff = 0.5 * (sxx + syy), math.hypot(0.5 * (sxx - syy), sxy)
    big, small = mean + diff, max(0.0, mean - diff)
    angle = 0.5 * math.degrees(math.atan2(2 * sxy, sxx - syy))
    return (mx, my), 2 * math.sqrt(big * CHI2_2DOF_99), 2 * math.sqrt(small * CHI2_2DOF_99), angle


def nice_ticks(lo, hi, count=6):
    """Round tick values (1, 2 or 5 times a power of ten apart) covering [lo, hi]."""
    if not hi > lo:
        lo, hi = lo - 1.0, hi + 1.0
    raw = (hi - lo) / count
    power = 10.0 ** math.floor(math.log10(raw))
    step = next(m * power for m in (1, 2, 5, 10) if m * power >= raw)
    first = math.ceil(lo / step - 1e-9)
    ticks = []
    k = first
    while k * step <= hi + 1e-9 * step:
        ticks.append(k * step)
        k += 1
    return ticks, step


def tick_text(v, step):
    decimals = max(0, -int(math.floor(math.log10(step)))) if step < 1 else 0
    return f"{v:.{decimals}f}" if abs(v) > 1e-12 * step else "0"


def padded(lo, hi, fraction=0.05):
    if not hi > lo:
        return lo - 1.0, hi + 1.0
    pad = (hi - lo) * fraction
    return lo - pad, hi + pad


class Panel:
    """One chart drawn as SVG: data coordinates mapped onto a box of pixels, axes with round
    ticks, and marks. Every text is escaped plain text."""

    LEFT, RIGHT, TOP, BOTTOM = 62, 14, 28, 44
    ids = itertools.count()

    def __init__(self, width, height, xlim, ylim, equal=False):
        self.w, self.h = width, height
        self.pw, self.ph = width - self.LEFT - self.RIGHT, height - self.TOP - self.BOTTOM
        (x0, x1), (y0, y1) = xlim, ylim
        if equal:  # one metre is as long east as north: widen the narrower range
            scale = max((x1 - x0) / self.pw, (y1 - y0) / self.ph)
            cx, cy = 0.5 * (x0 + x1), 0.5 * (y0 + y1)
            x0, x1 = cx - 0.5 * scale * self.pw, cx + 0.5 * scale * self.pw
            y0, y1 = cy - 0.5 * scale * self.ph, cy + 0.5 * scale * self.ph
        self.x0, self.x1, self.y0, self.y1 = x0, x1, y0, y1
        self.sx, self.sy = self.pw / (x1 - x0), self.ph / (y1 - y0)
        self.marks, self.legend_items = [], []
        self.clip = f"clip{next(Panel.ids)}"  # unique in the page

    def px(self, x, y):
        return self.LEFT + (x - self.x0) * self.sx, self.TOP + (self.y1 - y) * self.sy

    def polyline(self, points, colour, width=1.0, opacity=1.0, dash=None):
        pts = " ".join(f"{self.LEFT + (x - self.x0) * self.sx:.1f},{self.TOP + (self.y1 - y) * self.sy:.1f}"
                       for x, y in points)
        extra = f" stroke-dasharray='{dash}'" if dash else ""
        self.marks.append(f"<polyline points='{pts}' fill='none' stroke='{colour}' stroke-width='{width}' "
                          f"stroke-opacity='{opacity}'{extra}/>")

    def points(self, points, colour, marker="o"):
        out = []
        for x, y in points:
            u, v = self.px(x, y)
            if marker == "o":
                out.append(f"<circle cx='{u:.1f}' cy='{v:.1f}' r='3'/>")
            else:
                out.append(f"<path d='M{u - 3:.1f},{v - 3:.1f}l6,6m0,-6l-6,6'/>")
        style = f"fill='{colour}'" if marker == "o" else f"stroke='{colour}' stroke-width='1.5'"
        self.marks.append(f"<g {style}>{''.join(out)}</g>")

    def ellipse(self, centre, semi_a, semi_b, angle_deg, colour, dash=None):
        u, v = self.px(*centre)
        extra = f" stroke-dasharray='{dash}'" if dash else ""
        # The y axis of the picture points down: an angle counter-clockwise in the data turns the
        # other way on the screen.
        self.marks.append(f"<ellipse cx='{u:.1f}' cy='{v:.1f}' rx='{semi_a * self.sx:.1f}' "
                          f"ry='{semi_b * self.sy:.1f}' transform='rotate({-angle_deg:.2f} {u:.1f} {v:.1f})' "
                          f"fill='none' stroke='{colour}' stroke-width='1.3'{extra}/>")

    def bar(self, x0, x1, y0, y1, colour):
        u0, v1 = self.px(x0, y1)
        u1, v0 = self.px(x1, y0)
        self.marks.append(f"<rect x='{u0:.1f}' y='{v1:.1f}' width='{max(0.0, u1 - u0):.1f}' "
                          f"height='{max(0.0, v0 - v1):.1f}' fill='{colour}'/>")

    def text(self, x, y, words, colour="#555", anchor="start"):
        u, v = self.px(x, y)
        self.marks.append(f"<text x='{u:.1f}' y='{v:.1f}' fill='{colour}' text-anchor='{anchor}' "
                          f"font-size='11'>{html.escape(words)}</text>")

    def legend(self, label, colour, kind="line"):
        self.legend_items.append((label, colour, kind))

    def svg(self, title, xlabel, ylabel):
        L, T, pw, ph = self.LEFT, self.TOP, self.pw, self.ph
        parts = [f"<svg xmlns='http://www.w3.org/2000/svg' width='{self.w}' height='{self.h}' "
                 f"viewBox='0 0 {self.w} {self.h}' font-family='sans-serif' font-size='11'>",
                 f"<clipPath id='{self.clip}'><rect x='{L}' y='{T}' width='{pw}' height='{ph}'/></clipPath>",
                 f"<rect x='{L}' y='{T}' width='{pw}' height='{ph}' fill='white' stroke='#444'/>"]
        xt, xstep = nice_ticks(self.x0, self.x1)
        yt, ystep = nice_ticks(self.y0, self.y1)
        grid = []
        for v in xt:
            u = L + (v - self.x0) * self.sx
            grid.append(f"<line x1='{u:.1f}' y1='{T}' x2='{u:.1f}' y2='{T + ph}'/>")
            parts.append(f"<text x='{u:.1f}' y='{T + ph + 14}' text-anchor='middle'>{tick_text(v, xstep)}</text>")
        for v in yt:
            w = T + (self.y1 - v) * self.sy
            grid.append(f"<line x1='{L}' y1='{w:.1f}' x2='{L + pw}' y2='{w:.1f}'/>")
            parts.append(f"<text x='{L - 4}' y='{w + 4:.1f}' text-anchor='end'>{tick_text(v, ystep)}</text>")
        parts.append(f"<g stroke='#ddd'>{''.join(grid)}</g>")
        parts.append(f"<g clip-path='url(#{self.clip})'>{''.join(self.marks)}</g>")
        parts.append(f"<text x='{L + pw / 2:.0f}' y='{T - 10}' text-anchor='middle' font-size='13'>"
                     f"{html.escape(title)}</text>")
        parts.append(f"<text x='{L + pw / 2:.0f}' y='{self.h - 8}' text-anchor='middle'>{html.escape(xlabel)}</text>")
        parts.append(f"<text transform='translate(14 {T + ph / 2:.0f}) rotate(-90)' text-anchor='middle'>"
                     f"{html.escape(ylabel)}</text>")
        for k, (label, colour, kind) in enumerate(self.legend_items):
            y = T + 14 + 16 * k
            x = L + pw - 190
            mark = (f"<circle cx='{x + 9}' cy='{y - 4}' r='3' fill='{colour}'/>" if kind == "o" else
                    f"<rect x='{x + 2}' y='{y - 9}' width='14' height='9' fill='{colour}'/>" if kind == "bar" else
                    f"<line x1='{x}' y1='{y - 4}' x2='{x + 18}' y2='{y - 4}' stroke='{colour}' stroke-width='2'/>")
            parts.append(f"<rect x='{x - 4}' y='{y - 13}' width='190' height='16' fill='white' fill-opacity='0.8'/>"
                         f"{mark}<text x='{x + 24}' y='{y}'>{html.escape(label)}</text>")
        parts.append("</svg>")
        return "".join(parts)


def touchdown_points(runs, target, criteria):
    """All touchdown points with the 99 % ellipse of their spread, and beside them the 150 m
    around the target when some land far off."""
    pts = {ok: [(number(r["td_east_m"]), number(r["td_north_m"])) for r in runs
                if r["ok"] == ok and r["td_east_m"] != ""] for ok in (True, False)}
    every = pts[True] + pts[False]
    ellipse = dispersion_ellipse(every)
    reach = max((max(abs(x), abs(y)) for x, y in every), default=0.0)
    views = [(max(120.0, reach * 1.08), f"Touchdown points around {target or 'the start position'}")]
    if reach > 200.0:
        views.append((150.0, "The 150 m around the target"))
    max_miss = criteria.get("max_miss_m")
    out = []
    for half, title in views:
        p = Panel(480, 460, (-half, half), (-half, half), equal=True)
        for radius, dash in ((10.0, None), (100.0, "6 4")):
            p.ellipse((0, 0), radius, radius, 0, "#555", dash)
            p.text(radius * 0.7071, radius * 0.7071, f"{radius:g} m")
        if max_miss and max_miss not in (10.0, 100.0):
            p.ellipse((0, 0), max_miss, max_miss, 0, "#999", "2 3")
        if ellipse:
            centre, width, height, angle = ellipse
            p.ellipse(centre, width / 2, height / 2, angle, "#2ca02c")
            p.legend(f"99 % ellipse ({width / 2:.0f} x {height / 2:.0f} m)", "#2ca02c")
        for ok, colour, marker, label in ((True, OK_COLOUR, "o", "success"), (False, FAIL_COLOUR, "x", "failed")):
            if pts[ok]:
                p.points(pts[ok], colour, marker)
                p.legend(f"{label} ({len(pts[ok])})", colour, "o")
        if not every:
            p.text(0, half * 0.4, "no touchdown", anchor="middle")
        p.polyline([(-half * 0.04, 0), (half * 0.04, 0)], "#000", 1.5)
        p.polyline([(0, -half * 0.04), (0, half * 0.04)], "#000", 1.5)
        out.append(p.svg(title, "east of target (m)", "north of target (m)"))
    return "".join(out)


def histogram(runs, column, limit, xlabel, title):
    ok = [number(r[column]) for r in runs if r["ok"] and r[column] != ""]
    bad = [number(r[column]) for r in runs if not r["ok"] and r[column] != ""]
    values = ok + bad
    lo, hi = (min(values), max(values)) if values else (0.0, 1.0)
    if limit is not None:
        lo, hi = min(lo, limit), max(hi, limit)
    if not hi > lo:
        lo, hi = lo - 0.5, hi + 0.5
    bins = 30
    width = (hi - lo) / bins
    counts = [[0, 0] for _ in range(bins)]
    for group, vs in ((0, ok), (1, bad)):
        for v in vs:
            counts[min(bins - 1, int((v - lo) / width))][group] += 1
    top = max((a + b for a, b in counts), default=0)
    p = Panel(480, 300, padded(lo, hi, 0.03), (0, max(1.0, top * 1.1)))
    for k, (a, b) in enumerate(counts):
        x0, x1 = lo + k * width, lo + (k + 1) * width
        if a:
            p.bar(x0, x1, 0, a, OK_COLOUR)
        if b:
            p.bar(x0, x1, a, a + b, FAIL_COLOUR)
    p.legend(f"success ({len(ok)})", OK_COLOUR, "bar")
    p.legend(f"failed ({len(bad)})", FAIL_COLOUR, "bar")
    if limit is not None:
        p.polyline([(limit, 0), (limit, top * 2 + 1)], "#000", 1, dash="5 3")
        p.legend(f"limit {limit:g}", "#000")
    if not values:
        p.text(0.5 * (lo + hi), 0.5, "no touchdown", anchor="middle")
    return p.svg(title, xlabel, "runs")


def trajectories(runs, tracks):
    """Every trajectory, height over distance to the target."""
    ok_runs = [r["index"] for r in runs if r["ok"]][:MAX_TRACKS]
    failed = [r["index"] for r in runs if not r["ok"]]
    drawn = [tracks[i] for i in ok_runs + failed if i in tracks]
    xmax = max((x for t in drawn for x, _ in t), default=1.0)
    ymax = max((y for t in drawn for _, y in t), default=1.0)
    p = Panel(980, 420, (0, max(1.0, xmax) * 1.02), (0, max(1.0, ymax) * 1.03))
    for indices, colour, width, opacity in ((ok_runs, OK_COLOUR, 0.8, 0.35), (failed, FAIL_COLOUR, 1.2, 0.9)):
        for i in indices:
            if i in tracks:
                p.polyline(tracks[i], colour, width, opacity)
    p.legend("success", OK_COLOUR)
    p.legend("failed", FAIL_COLOUR)
    title = ("All trajectories" if len(ok_runs) == sum(r["ok"] for r in runs)
             else f"Trajectories (every failed run, {len(ok_runs)} successful)")
    return p.svg(title, "distance to target (m)", "height above ground (m)")


def envelope(runs, campaign):
    """Success rate against each dispersed quantity, in bins, with 95 % intervals: where the
    envelope of the guidance ends."""
    dispersion = campaign.get("dispersion", {})
    out = []
    bins = max(1, min(10, len(runs) // 10))
    for key, label in DISPERSED:
        r_ = dispersion.get(key)
        if r_ is None or not r_[1] > r_[0]:
            continue
        lo, hi = r_
        width = (hi - lo) / bins
        counts = [[0, 0] for _ in range(bins)]
        for r in runs:
            v = number(r[key])
            if v is not None:
                b = counts[min(bins - 1, max(0, int((v - lo) / width)))]
                b[0] += r["ok"]
                b[1] += 1
        p = Panel(320, 260, (lo, hi), (-3, 103))
        line = []
        for k, (s, n) in enumerate(counts):
            if n == 0:
                continue
            x = lo + (k + 0.5) * width
            ci = wilson(s, n)
            p.polyline([(x, 100 * ci[0]), (x, 100 * ci[1])], "#888", 1.2)
            line.append((x, 100.0 * s / n))
        if line:
            p.polyline(line, OK_COLOUR, 1.5)
            p.points(line, OK_COLOUR)
        out.append(p.svg(f"Success against {label.split(' (')[0]}", label, "success rate (%)"))
    return "".join(out) or None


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
        ("Touchdown points, with the ellipse holding 99 % of them for a normal spread",
         touchdown_points(runs, target, criteria)),
        ("Vertical speed at touchdown", histogram(runs, "td_vspeed_m_s", criteria.get("max_vspeed_m_s"),
                                                  "descent speed at touchdown (m/s)", "Vertical speed at touchdown")),
        ("Miss distance", histogram(runs, "miss_m", criteria.get("max_miss_m"), "miss distance (m)",
                                    "Miss distance")),
        ("Trajectories", trajectories(runs, tracks)),
        ("Success rate against each dispersed quantity (bins of the range; bars: 95 % Wilson intervals)",
         envelope(runs, campaign)),
    ]
    outcomes = ", ".join(f"{k} {v}" for k, v in summary["outcomes"].items() if v)
    causes = ", ".join(f"{html.escape(k)} {v}" for k, v in summary["failures"].items()) or "none"
    title = f"Landing campaign: {html.escape(summary.get('scenario', ''))}"
    ci = summary.get("success_rate_ci95") or wilson(summary["successes"], summary["runs"])
    body = [
        f"<h1>{title}</h1>",
        f"<p class='big'>{summary['successes']} of {summary['runs']} runs succeeded "
        f"({100.0 * summary['success_rate']:.1f}&nbsp;%; 95&nbsp;% interval {100.0 * ci[0]:.1f} to "
        f"{100.0 * ci[1]:.1f}&nbsp;%).</p>",
        f"<p>Target: {html.escape(target) or 'the focus vessel&rsquo;s scenario position'}. "
        f"Success: touchdown vertical speed under {criteria.get('max_vspeed_m_s', 0):g} m/s, miss under "
        f"{criteria.get('max_miss_m', 0):g} m, tilt under {criteria.get('max_tilt_deg', 0):g}&deg;, "
        "no non-finite value handed to the host.</p>",
        f"<p>Dispersion: {dispersion_text(campaign)}. Campaign seed {campaign.get('seed', 0)} (each run's own "
        f"seed is in runs.csv); time limit {campaign.get('duration_s', 0):g} s.</p>",
        f"<p>Outcomes: {outcomes}. Failure causes: {causes}.</p>",
        figure_table(summary),
    ]
    for caption, data in pictures:
        if data is None:
            continue
        body.append(f"<figure>{data}<figcaption>{html.escape(caption)}</figcaption></figure>")
    body.append("<h2>Failed runs</h2>")
    body.append(failed_table(runs, campaign, d))
    page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title><style>"
            "body{font-family:sans-serif;max-width:1000px;margin:2em auto;color:#222}"
            "table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #ccc;padding:3px 8px;"
            "text-align:right}th{background:#f3f3f3}.big{font-size:1.4em}figure{display:inline-block;margin:1em}"
            "img{max-width:100%}figcaption{text-align:center;color:#555}</style></head><body>"
            + "\n".join(body) + "</body></html>\n")
    out = os.path.join(d, "report.html")
    tmp = os.path.join(d, ".report.html.tmp")
    try:
        with open(tmp, "w") as f:
            f.write(page)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, out)
    except OSError as e:
        print(f"campaign_report: cannot write {out}: {e.strerror}", file=sys.stderr)
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
