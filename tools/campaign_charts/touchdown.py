"""Touchdown points around the target, with the 99 % dispersion ellipses of all runs and of the
successes alone, in views from the whole spread down to the successes' own scale."""
from .stats import dispersion_ellipse
from .svg_panel import FAIL_COLOUR, OK_COLOUR, Panel

ALL_ELLIPSE_COLOUR = "#2ca02c"
# The smallest view: a precision landing's spread of a metre or two still fills a good part of it.
MIN_HALF_M = 2.0


def views(reach_all_m, success_half_m, target):
    """(half width m, title) of each view: the whole spread, the 150 m around the target when some
    land far off, and the successes' own scale when it is a small part of the views before."""
    out = [(max(120.0, reach_all_m * 1.08), f"Touchdown points around {target or 'the start position'}")]
    if reach_all_m > 200.0:
        out.append((150.0, "The 150 m around the target"))
    zoom = max(MIN_HALF_M, success_half_m)
    if success_half_m > 0.0 and zoom < 0.3 * out[-1][0]:
        out.append((zoom, f"The successes, {2 * zoom:.3g} m across"))
    return out


def success_half_m(points, ellipse):
    """Half the width of a view that shows the successes' ellipse and nine in ten of them: a few
    strays (a success that came down 60 m off) do not squeeze the rest into a dot."""
    if not points:
        return 0.0
    reach = sorted(max(abs(x), abs(y)) for x, y in points)
    half = reach[min(len(reach) - 1, int(0.9 * len(reach)))]
    if ellipse:
        (cx, cy), width, _, _ = ellipse
        half = max(half, max(abs(cx), abs(cy)) + width / 2)
    return 1.15 * half


def ellipse_legend(ellipse):
    _, width, height, _ = ellipse
    return f"{width / 2:.3g} x {height / 2:.3g} m"


def touchdown_points(runs, target, criteria):
    pts = {ok: [(r["td_east_m"], r["td_north_m"]) for r in runs
                if r["ok"] == ok and r["td_east_m"] is not None and r["td_north_m"] is not None]
           for ok in (True, False)}
    every = pts[True] + pts[False]
    ellipses = ((dispersion_ellipse(every), ALL_ELLIPSE_COLOUR, None, "all runs"),
                (dispersion_ellipse(pts[True]), OK_COLOUR, "6 3", "successes"))
    # With every run a success the two ellipses are one: it is drawn once.
    if not pts[False]:
        ellipses = ellipses[1:]

    def reach(points):
        return max((max(abs(x), abs(y)) for x, y in points), default=0.0)

    max_miss = criteria.get("max_miss_m")
    out = []
    for half, title in views(reach(every), success_half_m(pts[True], ellipses[-1][0]), target):
        p = Panel(480, 460, (-half, half), (-half, half), equal=True)
        for radius, dash in ((1.0, "1 3"), (10.0, None), (100.0, "6 4")):
            if radius < half * 0.05 or radius > half * 3:
                continue  # a circle of a pixel, or one wholly outside the view, says nothing
            p.ellipse((0, 0), radius, radius, 0, "#555", dash)
            p.text(radius * 0.7071, radius * 0.7071, f"{radius:g} m")
        if max_miss and max_miss not in (1.0, 10.0, 100.0):
            p.ellipse((0, 0), max_miss, max_miss, 0, "#999", "2 3")
        for ellipse, colour, dash, label in ellipses:
            if ellipse:
                centre, width, height, angle = ellipse
                p.ellipse(centre, width / 2, height / 2, angle, colour, dash)
                p.legend(f"99 % ellipse, {label} ({ellipse_legend(ellipse)})", colour, ("line", dash or ""))
        for ok, colour, marker, label in ((True, OK_COLOUR, "o", "success"), (False, FAIL_COLOUR, "x", "failed")):
            if pts[ok]:
                p.points(pts[ok], colour, marker)
                p.legend(f"{label} ({len(pts[ok])})", colour, marker)
        if not every:
            p.text(0, half * 0.4, "no touchdown", anchor="middle")
        p.polyline([(-half * 0.04, 0), (half * 0.04, 0)], "#000", 1.5)
        p.polyline([(0, -half * 0.04), (0, half * 0.04)], "#000", 1.5)
        out.append(p.svg(title, "east of target (m)", "north of target (m)"))
    return "".join(out)
