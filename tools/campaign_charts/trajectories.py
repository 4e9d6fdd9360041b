"""Every trajectory, height over distance to the target, failed runs drawn over the successes."""
from .svg_panel import FAIL_COLOUR, OK_COLOUR, Panel

# The overlay draws at most this many successful runs (every failed run is drawn).
MAX_TRACKS = 400


def trajectories(runs, tracks):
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
