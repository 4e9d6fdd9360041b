#!/usr/bin/env python3
"""The guidance table: success and touchdown figures of campaign folders, pooled over seeds.

    tools/guidance_table.py ROOT

ROOT holds one folder per row and guidance, ROOT/ROW/GUIDANCE/, each with the campaign folders of
that row flown with different seeds (any names), as scripts/guidance_rows.sh writes them. Prints a
Markdown table: runs (seeds), success with its 95 % Wilson interval, the miss median and p95, the
touchdown vertical speed p95 and max, the largest touchdown tilt, and the causes of failure.
Rows come in the order of ROOT/rows.txt when it exists (one row folder name and its title a line,
separated by a tab), else alphabetically.
"""
import csv
import math
import sys
from collections import Counter
from pathlib import Path

from campaign_charts.stats import wilson


def quantile(values, q):
    """Linear interpolation between closest ranks, as the campaign summary computes it."""
    if not values:
        return float("nan")
    v = sorted(values)
    pos = q * (len(v) - 1)
    lo = math.floor(pos)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (pos - lo)


def number(row, key):
    text = row.get(key, "")
    try:
        return float(text)
    except ValueError:
        return None


def pooled(guidance_dir):
    """Rows of every runs.csv under guidance_dir, and how many campaign folders they came from."""
    runs, seeds = [], 0
    for csv_path in sorted(guidance_dir.glob("*/runs.csv")):
        seeds += 1
        with open(csv_path, newline="") as f:
            runs.extend(csv.DictReader(f))
    return runs, seeds


def figures(runs):
    n = len(runs)
    ok = sum(1 for r in runs if r.get("success") == "1")
    lo, hi = wilson(ok, n)
    miss = [x for x in (number(r, "miss_m") for r in runs) if x is not None]
    vs = [abs(x) for x in (number(r, "td_vspeed_m_s") for r in runs) if x is not None]
    tilt = [x for x in (number(r, "tilt_deg") for r in runs) if x is not None]
    causes = Counter()
    for r in runs:
        if r.get("success") != "1":
            for cause in filter(None, r.get("fail_reason", "").split(";")):
                causes[cause] += 1
    return {
        "n": n,
        "rate": 100.0 * ok / n if n else float("nan"),
        "lo": 100.0 * lo,
        "hi": 100.0 * hi,
        "miss_med": quantile(miss, 0.5),
        "miss_p95": quantile(miss, 0.95),
        "vs_p95": quantile(vs, 0.95),
        "vs_max": max(vs) if vs else float("nan"),
        "tilt_max": max(tilt) if tilt else float("nan"),
        "causes": ", ".join(f"{c} {k}" for c, k in sorted(causes.items())) or "none",
    }


def row_order(root):
    listed = root / "rows.txt"
    if listed.exists():
        order = []
        for line in listed.read_text().splitlines():
            if line.strip():
                name, _, title = line.partition("\t")
                order.append((name, title or name))
        return order
    return [(p.name, p.name) for p in sorted(root.iterdir()) if p.is_dir()]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = Path(argv[1])
    if not root.is_dir():
        print(f"guidance_table: {root} is not a folder", file=sys.stderr)
        return 2
    print("| row | guidance | runs (seeds) | success % (95 % interval) | miss median / p95 (m) "
          "| vspeed p95 / max (m/s) | tilt max (°) | failures |")
    print("|---|---|---|---|---|---|---|---|")
    for name, title in row_order(root):
        for guidance_dir in sorted(p for p in (root / name).glob("*") if p.is_dir()):
            runs, seeds = pooled(guidance_dir)
            if not runs:
                continue
            f = figures(runs)
            print(f"| {title} | {guidance_dir.name} | {f['n']} ({seeds}) "
                  f"| {f['rate']:.1f} ({f['lo']:.1f}-{f['hi']:.1f}) "
                  f"| {f['miss_med']:.2f} / {f['miss_p95']:.1f} | {f['vs_p95']:.2f} / {f['vs_max']:.2f} "
                  f"| {f['tilt_max']:.1f} | {f['causes']} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
