"""The campaign folder read back for the report: runs.csv as one dict per run, its figures as numbers
(None for an empty cell), and the trajectories. A bad file raises ReportInputError naming the file,
the line and the cell, so that the report says what is wrong instead of drawing nonsense."""
import csv
import math
import os

# The columns the report reads, as `orbhost campaign` writes them; the numbers among them.
NUMBER_COLUMNS = ("alt_m", "offset_m", "offset_dir_deg", "vspeed_m_s", "wind_m_s", "wind_dir_deg",
                  "td_vspeed_m_s", "td_hspeed_m_s", "tilt_deg", "final_tilt_deg", "miss_m", "td_east_m",
                  "td_north_m", "propellant_kg", "flight_time_s")
TEXT_COLUMNS = ("index", "seed", "outcome", "success", "fail_reason")


class ReportInputError(ValueError):
    pass


def finite_number(text, where):
    try:
        v = float(text)
    except ValueError:
        raise ReportInputError(f"{where}: '{text}' is not a number") from None
    if not math.isfinite(v):
        raise ReportInputError(f"{where}: '{text}' is not a finite number")
    return v


def read_runs(path):
    with open(path, newline="") as f:
        reader = csv.DictReader(f)
        missing = [c for c in TEXT_COLUMNS + NUMBER_COLUMNS if c not in (reader.fieldnames or [])]
        if missing:
            raise ReportInputError(f"{path}: no column {', '.join(missing)} in the header")
        rows = []
        for r in reader:
            line = reader.line_num
            if None in r:
                raise ReportInputError(f"{path}:{line}: more cells than the header has columns")
            short = [c for c in reader.fieldnames if r[c] is None]
            if short:
                raise ReportInputError(f"{path}:{line}: the row ends before column {short[0]}")
            try:
                r["index"] = int(r["index"])
            except (TypeError, ValueError):
                raise ReportInputError(f"{path}:{line}: index '{r['index']}' is not a whole number") from None
            if r["success"] not in ("0", "1"):
                raise ReportInputError(f"{path}:{line}: success '{r['success']}' is neither 0 nor 1")
            r["ok"] = r["success"] == "1"
            for c in NUMBER_COLUMNS:
                text = r[c]
                r[c] = finite_number(text, f"{path}:{line}: {c}") if text != "" else None
            rows.append(r)
    return rows


def read_tracks(path):
    """Each run's trajectory: run index -> [(distance to target m, height m)]; none without the file."""
    tracks = {}
    if not os.path.exists(path):
        return tracks
    with open(path) as f:
        next(f, None)  # header
        for n, line in enumerate(f, start=2):
            cells = line.rstrip("\n").split(",")
            if len(cells) != 4:
                raise ReportInputError(f"{path}:{n}: {len(cells)} cells, not 4")
            i, _, alt, dist = cells
            where = f"{path}:{n}"
            key = int(finite_number(i, where))
            tracks.setdefault(key, []).append((finite_number(dist, where), finite_number(alt, where)))
    return tracks
