"""Success rate against each dispersed quantity, in bins of its range, with 95 % intervals: where the
envelope of the guidance ends along each one."""
from .read_folder import as_runs
from .stats import wilson
from .svg_panel import OK_COLOUR, Panel

# The quantities a campaign disperses, as runs.csv names them, with their labels.
DISPERSED = (("alt_m", "start height (m)"), ("offset_m", "offset (m)"), ("vspeed_m_s", "descent speed (m/s)"),
             ("wind_m_s", "wind (m/s)"))


def envelope(runs, campaign):
    runs = as_runs(runs)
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
        for v, ok in zip(runs.column(key), runs.ok):
            if v == v:
                b = counts[min(bins - 1, max(0, int((v - lo) / width)))]
                b[0] += ok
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
