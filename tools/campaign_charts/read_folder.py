"""The campaign folder read back for the report: runs.csv into columns (one compact array per column,
not one dict per run: a million runs fit in a few hundred megabytes), its figures as numbers (NaN
for an empty cell), and the kept trajectories. A bad file raises ReportInputError naming the file,
the line and the cell, so that the report says what is wrong instead of drawing nonsense."""
import csv
import math
import os
from array import array

# The columns the report reads, as `orbhost campaign` writes them; the numbers among them.
NUMBER_COLUMNS = ("alt_m", "offset_m", "offset_dir_deg", "vspeed_m_s", "wind_m_s", "wind_dir_deg",
                  "td_vspeed_m_s", "td_hspeed_m_s", "tilt_deg", "final_tilt_deg", "miss_m", "td_east_m",
                  "td_north_m", "propellant_kg", "flight_time_s")
TEXT_COLUMNS = ("index", "seed", "outcome", "success", "fail_reason")
MISSING = math.nan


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


class Runs:
    """The runs of a campaign by column: index and ok flags, each number column an array of floats
    with NaN for an empty cell, and the text cells (seed, outcome, causes) as shared strings."""

    def __init__(self):
        self.index = array("q")
        self.ok = array("b")
        self.numbers = {c: array("d") for c in NUMBER_COLUMNS}
        self.seed, self.outcome, self.fail_reason = [], [], []

    def __len__(self):
        return len(self.index)

    def column(self, name):
        return self.numbers[name]

    def successes(self):
        return sum(self.ok)

    def values(self, name, ok=None):
        """The present values of a number column; of the successes (ok True) or failures (False) only."""
        col = self.numbers[name]
        if ok is None:
            return [v for v in col if v == v]
        want = 1 if ok else 0
        return [v for v, good in zip(col, self.ok) if good == want and v == v]

    def row(self, k):
        """Run k as a dict of its cells (None for an empty one), as a list of the failed runs shows it."""
        r = {"index": self.index[k], "seed": self.seed[k], "outcome": self.outcome[k],
             "success": "1" if self.ok[k] else "0", "ok": bool(self.ok[k]), "fail_reason": self.fail_reason[k]}
        for c, col in self.numbers.items():
            r[c] = col[k] if col[k] == col[k] else None
        return r

    def rows(self):
        """Every run as a dict, made one at a time (the list is never held whole)."""
        return RowView(self)

    @classmethod
    def from_dicts(cls, dicts):
        """Runs from dicts of cells as read_runs gave them before (missing or None: an empty cell)."""
        runs = cls()
        for k, d in enumerate(dicts):
            runs.index.append(int(d.get("index", k)))
            runs.ok.append(1 if d.get("ok") else 0)
            runs.seed.append(str(d.get("seed", "")))
            runs.outcome.append(d.get("outcome", ""))
            runs.fail_reason.append(d.get("fail_reason", ""))
            for c, col in runs.numbers.items():
                v = d.get(c)
                col.append(MISSING if v is None or v == "" else float(v))
        return runs


class RowView:
    """Every run as a dict, made as it is reached: iterable again and again, with a length."""

    def __init__(self, runs):
        self.runs = runs

    def __len__(self):
        return len(self.runs)

    def __iter__(self):
        return (self.runs.row(k) for k in range(len(self.runs)))


def as_runs(runs):
    """Runs as they are, or made from a list of dicts (the pictures take either)."""
    return runs if isinstance(runs, Runs) else Runs.from_dicts(runs)


def read_runs(path):
    runs = Runs()
    shared = {}  # one string object for each distinct text cell: outcomes and causes repeat

    def text(s):
        return shared.setdefault(s, s)

    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader, [])
        missing = [c for c in TEXT_COLUMNS + NUMBER_COLUMNS if c not in header]
        if missing:
            raise ReportInputError(f"{path}: no column {', '.join(missing)} in the header")
        at = {c: header.index(c) for c in TEXT_COLUMNS + NUMBER_COLUMNS}
        numbers = [(c, at[c], runs.numbers[c]) for c in NUMBER_COLUMNS]
        width = len(header)
        for cells in reader:
            if not cells:
                continue  # a blank line
            line = reader.line_num
            if len(cells) > width:
                raise ReportInputError(f"{path}:{line}: more cells than the header has columns")
            if len(cells) < width:
                raise ReportInputError(f"{path}:{line}: the row ends before column {header[len(cells)]}")
            try:
                runs.index.append(int(cells[at["index"]]))
            except ValueError:
                raise ReportInputError(f"{path}:{line}: index '{cells[at['index']]}' is not a whole number") from None
            success = cells[at["success"]]
            if success not in ("0", "1"):
                raise ReportInputError(f"{path}:{line}: success '{success}' is neither 0 nor 1")
            runs.ok.append(success == "1")
            runs.seed.append(cells[at["seed"]])
            runs.outcome.append(text(cells[at["outcome"]]))
            runs.fail_reason.append(text(cells[at["fail_reason"]]))
            for c, k, col in numbers:
                cell = cells[k]
                col.append(finite_number(cell, f"{path}:{line}: {c}") if cell != "" else MISSING)
    return runs


class Track:
    """One run's trajectory: distance to the target (m) and height (m) of each point, as arrays."""

    __slots__ = ("dist_m", "alt_m")

    def __init__(self):
        self.dist_m, self.alt_m = array("d"), array("d")

    def __len__(self):
        return len(self.dist_m)

    def points(self, most=None):
        """(distance, height) of each point; at most `most` of them, evenly spread, the last always."""
        n = len(self.dist_m)
        if most is None or n <= most:
            return list(zip(self.dist_m, self.alt_m))
        step = -(-n // most)
        keep = list(range(0, n, step))
        if keep[-1] != n - 1:
            keep.append(n - 1)
        return [(self.dist_m[k], self.alt_m[k]) for k in keep]


def read_tracks(path):
    """The kept runs' trajectories: run index -> Track; none without the file."""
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
            t = tracks.get(key)
            if t is None:
                t = tracks[key] = Track()
            t.dist_m.append(finite_number(dist, where))
            t.alt_m.append(finite_number(alt, where))
    return tracks
