"""Histograms of a touchdown figure, successes and failures stacked, with the success limit: the
vertical speed on a linear axis, the miss distance on a logarithmic one, where a precision landing's
metre and a failure's kilometres both show."""
import math

from .read_folder import as_runs
from .svg_panel import FAIL_COLOUR, OK_COLOUR, Panel, padded

LINEAR_BINS = 30
BINS_PER_DECADE = 5
# The miss distances below this count in the first bin: runs.csv keeps millimetres, and a landing
# within a centimetre of the mark is on it for any guidance.
LOG_FLOOR_M = 0.01


def split_values(runs, column):
    runs = as_runs(runs)
    return runs.values(column, True), runs.values(column, False)


def linear_edges(values, limit):
    lo, hi = (min(values), max(values)) if values else (0.0, 1.0)
    if limit is not None:
        lo, hi = min(lo, limit), max(hi, limit)
    if not hi > lo:
        lo, hi = lo - 0.5, hi + 0.5
    width = (hi - lo) / LINEAR_BINS
    return [lo + k * width for k in range(LINEAR_BINS + 1)]


def log_decades(values, limit):
    """The whole decades (powers of ten) the logarithmic axis spans: the values and the limit, at
    least one decade, nothing below the floor."""
    shown = [max(LOG_FLOOR_M, v) for v in values] + ([limit] if limit and limit > 0 else [])
    if not shown:
        return 0, 3
    lo = math.floor(math.log10(min(shown)) + 1e-9)
    hi = math.ceil(math.log10(max(shown)) - 1e-9)
    return lo, max(hi, lo + 1)


def decade_label(k):
    return f"{10.0 ** k:.0f}" if k >= 0 else f"{10.0 ** k:.{-k}f}"


def bin_counts(ok, bad, edges, to_axis):
    """[successes, failures] in each bin between the edges (axis units); a value on an inner edge
    counts in the bin above it, the last edge in the last bin."""
    n = len(edges) - 1
    counts = [[0, 0] for _ in range(n)]
    width = (edges[-1] - edges[0]) / n
    for group, vs in ((0, ok), (1, bad)):
        for v in vs:
            k = int(math.floor((to_axis(v) - edges[0]) / width + 1e-9))
            counts[min(n - 1, max(0, k))][group] += 1
    return counts


def draw(ok, bad, edges, counts, limit_axis, limit, xticks, title, xlabel):
    top = max((a + b for a, b in counts), default=0)
    p = Panel(480, 300, padded(edges[0], edges[-1], 0.03), (0, max(1.0, top * 1.1)), xticks=xticks)
    for k, (a, b) in enumerate(counts):
        if a:
            p.bar(edges[k], edges[k + 1], 0, a, OK_COLOUR)
        if b:
            p.bar(edges[k], edges[k + 1], a, a + b, FAIL_COLOUR)
    p.legend(f"success ({len(ok)})", OK_COLOUR, "bar")
    p.legend(f"failed ({len(bad)})", FAIL_COLOUR, "bar")
    if limit_axis is not None:
        p.polyline([(limit_axis, 0), (limit_axis, top * 2 + 1)], "#000", 1, dash="5 3")
        p.legend(f"limit {limit:g}", "#000")
    if not ok and not bad:
        p.text(0.5 * (edges[0] + edges[-1]), 0.5, "no touchdown", anchor="middle")
    return p.svg(title, xlabel, "runs")


def histogram(runs, column, limit, xlabel, title):
    ok, bad = split_values(runs, column)
    edges = linear_edges(ok + bad, limit)
    counts = bin_counts(ok, bad, edges, lambda v: v)
    return draw(ok, bad, edges, counts, limit, limit, None, title, xlabel)


def log_histogram(runs, column, limit, xlabel, title):
    """The same on a logarithmic axis, BINS_PER_DECADE bins in each power of ten."""
    ok, bad = split_values(runs, column)
    lo, hi = log_decades(ok + bad, limit)
    edges = [lo + k / BINS_PER_DECADE for k in range((hi - lo) * BINS_PER_DECADE + 1)]
    counts = bin_counts(ok, bad, edges, lambda v: math.log10(max(LOG_FLOOR_M, v)))
    ticks = [(float(k), decade_label(k)) for k in range(lo, hi + 1)]
    xlabel += ", logarithmic axis"
    if any(v < LOG_FLOOR_M for v in ok + bad):
        xlabel += f" (under {LOG_FLOOR_M:g} m counted at {LOG_FLOOR_M:g} m)"
    limit_axis = math.log10(limit) if limit and limit > 0 else None
    return draw(ok, bad, edges, counts, limit_axis, limit, ticks, title, xlabel)
