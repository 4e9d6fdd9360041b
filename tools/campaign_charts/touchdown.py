"""Touchdown points around the target, with the 99 % dispersion ellipses of all runs and of the
successes alone, in views from the whole spread down to the successes' own scale. The ellipses
come from every run; a view draws at most MAX_POINTS of each kind of point, spread evenly over the
runs it shows."""
import math

from .read_folder import as_runs
from .stats import dispersion_ellipse
from .svg_panel import FAIL_COLOUR, OK_COLOUR, Panel

ALL_ELLIPSE_COLOUR = "#2ca02c"
# The most successes, and the most failures, a view draws: beyond a few thousand dots the picture
# is a blot, and every dot is bytes of the page.
MAX_POINTS = 2000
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


def thinned(points, most=MAX_POINTS):
    """At most `most` of the points, every k-th of them (the runs in index order are in no order of
    their figures: an even spread over them is a fair sample)."""
    step = max(1, math.ceil(len(points) / most))
    return points[::step]


def in_view(points, p):
    return [(x, y) for x, y in points if p.x0 <= x <= p.x1 and p.y0 <= y <= p.y1]


def touchdown_points(runs, target, criteria):
    runs = as_runs(runs)
    east, north = runs.column("td_east_m"), runs.column("td_north_m")
    pts = {ok: [(x, y) for x, y, good in zip(east, north, runs.ok) if good == ok and x == x and y == y]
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
                shown = in_view(pts[ok], p)
                drawn = thinned(shown)
                p.points(drawn, colour, marker)
                note = f", {len(drawn)} of the {len(shown)} in view drawn" if len(drawn) < len(shown) else ""
                p.legend(f"{label} ({len(pts[ok])}{note})", colour, marker)
        if not every:
            p.text(0, half * 0.4, "no touchdown", anchor="middle")
        p.polyline([(-half * 0.04, 0), (half * 0.04, 0)], "#000", 1.5)
        p.polyline([(0, -half * 0.04), (0, half * 0.04)], "#000", 1.5)
        out.append(p.svg(title, "east of target (m)", "north of target (m)"))
    return "".join(out)
