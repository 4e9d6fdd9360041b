"""Where the guidance reaches: success by start position around the target, as distance and bearing,
the bearing measured from the direction the wind comes from (0 = the run started upwind of the
target), or from north when the campaign drew no wind. A scatter of every run and, with enough runs,
the success rate in sectors and rings."""
import math

from .polar_panel import PolarPanel
from .read_folder import as_runs
from .svg_panel import FAIL_COLOUR, OK_COLOUR

# The scatter draws at most this many successes, and this many failures, each spread evenly over the
# runs; the map of rates counts every run.
MAX_OK_POINTS = 2000
MAX_FAIL_POINTS = 2000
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
    runs = as_runs(runs)
    n = len(runs)

    def drawn(v):  # a quantity drawn for the run, and not zero
        return v == v and v != 0.0

    has_offset = any(drawn(v) for v in runs.column("offset_m"))
    has_wind = any(drawn(v) for v in runs.column("wind_m_s"))
    offset, offset_dir = runs.column("offset_m"), runs.column("offset_dir_deg")
    wind, wind_dir = runs.column("wind_m_s"), runs.column("wind_dir_deg")
    if has_offset and has_wind:
        # Runs in a calm have no upwind: left out.
        pts = [(d, (a - wd) % 360.0, bool(ok)) for d, a, w, wd, ok in zip(offset, offset_dir, wind, wind_dir, runs.ok)
               if d == d and a == a and wd == wd and w > 0.0]
        return "wind", pts, n - len(pts)
    if not has_offset and not has_wind:
        return None, [], n
    frame, distance, azimuth = ("north", offset, offset_dir) if has_offset else ("wind only", wind, wind_dir)
    pts = [(d, a % 360.0, bool(ok)) for d, a, ok in zip(distance, azimuth, runs.ok) if d == d and a == a]
    return frame, pts, n - len(pts)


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
    for group, most, colour, marker, label in ((ok, MAX_OK_POINTS, OK_COLOUR, "o", "success"),
                                               (bad, MAX_FAIL_POINTS, FAIL_COLOUR, "x", "failed")):
        step = max(1, math.ceil(len(group) / most))
        p.points(group[::step], colour, marker)
        p.legend(f"{label} ({len(group)}" + (f", one in {step} drawn)" if step > 1 else ")"), colour, marker)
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
    runs = as_runs(runs)
    checked = [(offset, tracks[i].dist_m[0]) for i, offset in zip(runs.index, runs.column("offset_m"))
               if offset == offset and i in tracks and len(tracks[i])]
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
    runs = as_runs(runs)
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
