"""The kept trajectories, height over distance to the target, failed runs drawn over the successes.

The campaign keeps the trajectories of a seeded sample of its runs and of its first failed flights
(trajectories.csv); the overlay draws at most MAX_TRACKS of the sample's successes and
MAX_FAILED_TRACKS failures, the first by index, each with at most MAX_TRACK_POINTS points."""
from .read_folder import as_runs
from .svg_panel import FAIL_COLOUR, OK_COLOUR, Panel

MAX_TRACKS = 400
MAX_FAILED_TRACKS = 400
# A line of a few hundred points is as smooth on a picture 980 pixels wide as one of thousands.
MAX_TRACK_POINTS = 300


def trajectories(runs, tracks):
    runs = as_runs(runs)
    ok_of = dict(zip(runs.index, runs.ok))
    kept = sorted(i for i in tracks if i in ok_of)
    ok_runs = [i for i in kept if ok_of[i]]
    failed = [i for i in kept if not ok_of[i]]
    ok_drawn, failed_drawn = ok_runs[:MAX_TRACKS], failed[:MAX_FAILED_TRACKS]
    lines = {i: tracks[i].points(MAX_TRACK_POINTS) for i in ok_drawn + failed_drawn}
    xmax = max((x for t in lines.values() for x, _ in t), default=1.0)
    ymax = max((y for t in lines.values() for _, y in t), default=1.0)
    p = Panel(980, 420, (0, max(1.0, xmax) * 1.02), (0, max(1.0, ymax) * 1.03))
    for indices, colour, width, opacity in ((ok_drawn, OK_COLOUR, 0.8, 0.35), (failed_drawn, FAIL_COLOUR, 1.2, 0.9)):
        for i in indices:
            p.polyline(lines[i], colour, width, opacity)
    p.legend("success", OK_COLOUR)
    p.legend("failed", FAIL_COLOUR)
    n_ok, n_failed = runs.successes(), len(runs) - runs.successes()
    if len(ok_drawn) == n_ok and len(failed_drawn) == n_failed:
        title = "All trajectories"
    else:
        title = f"Trajectories ({len(failed_drawn)} of {n_failed} failed runs, {len(ok_drawn)} of {n_ok} successful)"
    return p.svg(title, "distance to target (m)", "height above ground (m)")
