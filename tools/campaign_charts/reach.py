"""Where the guidance reaches: success by start position around the target, as distance and bearing,
the bearing measured from the direction the wind comes from (0 = the run started upwind of the
target), or from north when the campaign drew no wind. A scatter of every run and, with enough runs,
the success rate in sectors and rings."""
import math

from .polar_panel import PolarPanel
from .svg_panel import FAIL_COLOUR, OK_COLOUR

# The scatter draws at most this many successes, spread evenly over the runs (every failure is drawn).
MAX_OK_POINTS = 2000
# The map of rates needs this many runs: below it the scatter says all there is.
MIN_MAP_RUNS = 40
SECTORS = 8
# Runs a cell of the map gets on average, at least, when the runs allow more than one ring.
RUNS_PER_CELL = 8
MAX_RINGS = 6

WIND_SPOKES = ("upwind", "45°", "90°", "135°", "downwind", "225°", "270°", "315°")
NORTH_SPOKES = ("N", "NE", "E", "SE", "S", "SW", "W", "NW")


def start_positions(runs):
    """(frame, [(distance, bearing deg in [0, 360), ok)], runs left out) of the runs' starts.

    frame "wind": distance = offset, bearing of the start from the target measured from the
    direction the wind blows from (runs in a calm left out: they have no upwind);
    "north": the offset's azimuth, for a campaign without wind; "wind only": no offset drawn, the
    wind's speed and the azimuth it comes from instead; None: neither was drawn."""
    has_offset = any(r["offset_m"] for r in runs)
    has_wind = any(r["wind_m_s"] for r in runs)
    if has_offset and has_wind:
        frame, columns = "wind", ("offset_m", "offset_dir_deg", "wind_m_s", "wind_dir_deg")
        usable = [r for r in runs if all(r[c] is not None for c in columns) and r["wind_m_s"] > 0.0]
        pts = [(r["offset_m"], (r["offset_dir_deg"] - r["wind_dir_deg"]) % 360.0, r["ok"]) for r in usable]
        return frame, pts, len(runs) - len(usable)
    if not has_offset and not has_wind:
        return None, [], len(runs)
    frame, distance, azimuth = ("north", "offset_m", "offset_dir_deg") if has_offset else \
        ("wind only", "wind_m_s", "wind_dir_deg")
    usable = [r for r in runs if r[distance] is not None and r[azimuth] is not None]
    return frame, [(r[distance], r[azimuth] % 360.0, r["ok"]) for r in usable], len(runs) - len(usable)


def sector_of(bearing_deg, sectors=SECTORS):
    """The sector holding a bearing, sector 0 centred on bearing 0 (359 and 1 degrees both in it)."""
    width = 360.0 / sectors
    return int(math.floor((bearing_deg + 0.5 * width) / width)) % sectors


def ring_edges(distances, known_range, n_rings):
    """n_rings + 1 distances cutting the drawn range (the campaign's, else the runs') into rings of
    equal width."""
    lo, hi = known_range if known_range else (min(distances), max(distances))
    if not hi > lo:
        lo, hi = max(0.0, lo - 0.5), hi + 0.5
    return [lo + (hi - lo) * k / n_rings for k in range(n_rings + 1)]


def rate_map(points, edges, sectors=SECTORS):
    """cells[ring][sector] = [successes, runs]; a distance on the last edge counts in the last ring,
    one beyond the range (a hand-edited range) in the nearest ring."""
    n = len(edges) - 1
    cells = [[[0, 0] for _ in range(sectors)] for _ in range(n)]
    width = (edges[-1] - edges[0]) / n
    for d, b, ok in points:
        ring = min(n - 1, max(0, int(math.floor((d - edges[0]) / width))))
        c = cells[ring][sector_of(b, sectors)]
        c[0] += ok
        c[1] += 1
    return cells


def rate_colour(rate):
    """Red for none succeeding through a light grey at half to blue for all, as the other pictures
    colour failures and successes."""
    fail, mid, ok = (214, 39, 40), (235, 235, 235), (31, 119, 180)
    a, b, t = (fail, mid, rate / 0.5) if rate < 0.5 else (mid, ok, (rate - 0.5) / 0.5)
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(a, b))


def frame_words(frame):
    """(spokes, unit, title words, arrow) of a frame."""
    if frame == "wind":
        return WIND_SPOKES, "m", "start position around the target, bearing from upwind", "wind"
    if frame == "north":
        return NORTH_SPOKES, "m", "start position around the target, north up", None
    return NORTH_SPOKES, "m/s", "wind speed and the direction it blows from", None


def scatter(frame, points, left_out, note):
    spokes, unit, words, arrow = frame_words(frame)
    rmax = max((d for d, _, _ in points), default=1.0)
    p = PolarPanel(480, max(rmax, 1e-3), spokes)
    ok = [(d, b) for d, b, good in points if good]
    bad = [(d, b) for d, b, good in points if not good]
    step = max(1, math.ceil(len(ok) / MAX_OK_POINTS))
    p.points(ok[::step], OK_COLOUR, "o")
    p.points(bad, FAIL_COLOUR, "x")
    shown = f"success ({len(ok)}" + (f", every {step}th drawn)" if step > 1 else ")")
    p.legend(shown, OK_COLOUR, "o")
    p.legend(f"failed ({len(bad)})", FAIL_COLOUR, "x")
    if left_out:
        p.note(f"{left_out} run{'s' if left_out != 1 else ''} without a bearing (no draw, or a calm) not drawn")
    if note:
        p.note(note)
    return p.svg(f"Success by {words}", unit, arrow)


def binned(frame, points, known_range, note):
    spokes, unit, words, arrow = frame_words(frame)
    rings = max(1, min(MAX_RINGS, len(points) // (SECTORS * RUNS_PER_CELL)))
    edges = ring_edges([d for d, _, _ in points], known_range, rings)
    cells = rate_map(points, edges)
    p = PolarPanel(480, edges[-1], spokes, rings=edges)
    half = 180.0 / SECTORS
    for k, row in enumerate(cells):
        for s, (good, n) in enumerate(row):
            if n:
                centre = s * 360.0 / SECTORS
                p.wedge(edges[k], edges[k + 1], centre - half, centre + half, rate_colour(good / n), f"{good}/{n}")
    for label, rate in (("all succeed", 1.0), ("half succeed", 0.5), ("none succeed", 0.0)):
        p.legend(label, rate_colour(rate), "bar")
    p.note(f"rings at {', '.join(label for _, label in p.rings)} {unit}; each cell: successes / runs there")
    if note:
        p.note(note)
    return p.svg(f"Success rate by {words}", unit, arrow)


def starts_above_target(runs, tracks):
    """Whether each run's first trajectory point is its offset away from the target, as when the
    scenario starts straight above it; None when the trajectories cannot tell."""
    checked = [(r["offset_m"], tracks[r["index"]][0][0]) for r in runs
               if r["offset_m"] is not None and tracks.get(r["index"])]
    if not checked:
        return None
    return all(abs(dist - offset) <= max(5.0, 0.005 * offset) for offset, dist in checked)


CAPTIONS = {
    "wind": "Where the guidance reaches: each run's start around the target, its bearing measured clockwise "
            "from the direction the wind blows from (0 = upwind of the target, the wind blowing down the "
            "picture); beside it, the success rate in sectors and rings",
    "north": "Where the guidance reaches: each run's start around the target (no wind drawn: north up); "
             "beside it, the success rate in sectors and rings",
    "wind only": "Where the guidance reaches: each run's wind, its speed outwards and the azimuth it blows "
                 "from (no offset drawn: every run starts where the scenario puts it); beside it, the "
                 "success rate in sectors and rings",
}


def reach(runs, campaign, tracks):
    """(caption, pictures) of where the guidance reaches, or None when the campaign drew neither an
    offset nor a wind."""
    frame, points, left_out = start_positions(runs)
    if frame is None or not points:
        return None
    note = None
    if frame != "wind only" and starts_above_target(runs, tracks) is False:
        note = "the scenario does not start above the target: distances are offsets from its start"
    out = [scatter(frame, points, left_out, note)]
    if len(points) >= MIN_MAP_RUNS:
        key = "wind_m_s" if frame == "wind only" else "offset_m"
        r_ = campaign.get("dispersion", {}).get(key)
        known = (float(r_[0]), float(r_[1])) if r_ and r_[1] > r_[0] else None
        out.append(binned(frame, points, known, note))
    return CAPTIONS[frame], "".join(out)
