#!/usr/bin/python3
"""Draws the report of a landing campaign: DIR/report.html from DIR/runs.csv, DIR/summary.json,
DIR/trajectories.csv and DIR/campaign.json (written by `orbhost campaign` and `campaign-merge`).

The page is self-contained: its pictures are SVG drawn by the modules of campaign_charts/ beside this
file (no plotting library to import, every name shown as plain text). The runs are read into columns
and every picture of single runs draws a bounded sample of them (its statistics count every run), so
that a campaign of a million runs is drawn in well under a gigabyte of memory on a page of a few
megabytes.

Usage: campaign_report.py DIR
"""
import html
import json
import os
import sys

# The source tree may be read-only, and stays as it was checked out: no __pycache__ beside the modules.
sys.dont_write_bytecode = True

from campaign_charts.envelope import envelope
from campaign_charts.histograms import histogram, log_histogram
from campaign_charts.reach import reach
from campaign_charts.read_folder import ReportInputError, read_runs, read_tracks
from campaign_charts.stats import wilson
from campaign_charts.tables import dispersion_text, failed_table, figure_table
from campaign_charts.touchdown import touchdown_points
from campaign_charts.trajectories import trajectories


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    d = argv[1]
    try:
        runs = read_runs(os.path.join(d, "runs.csv"))
        with open(os.path.join(d, "summary.json")) as f:
            summary = json.load(f)
        with open(os.path.join(d, "campaign.json")) as f:
            campaign = json.load(f)
        tracks = read_tracks(os.path.join(d, "trajectories.csv"))
    except ReportInputError as e:
        print(f"campaign_report: {e}", file=sys.stderr)
        return 2
    except (OSError, ValueError, KeyError) as e:
        print(f"campaign_report: {d}: {e}", file=sys.stderr)
        return 2
    criteria = summary.get("criteria", {})
    target = summary.get("target", "")

    pictures = [
        ("Touchdown points, with the ellipse holding 99 % of them for a normal spread",
         touchdown_points(runs, target, criteria)),
        ("Vertical speed at touchdown", histogram(runs, "td_vspeed_m_s", criteria.get("max_vspeed_m_s"),
                                                  "descent speed at touchdown (m/s)", "Vertical speed at touchdown")),
        ("Miss distance, on a logarithmic axis: a precision landing's metre beside a failure's kilometres",
         log_histogram(runs, "miss_m", criteria.get("max_miss_m"), "miss distance (m)", "Miss distance")),
        ("Trajectories: the campaign keeps those of a seeded sample of about 2,000 runs (every run of a smaller "
         "campaign) and of its first 1,000 failed flights by index", trajectories(runs, tracks)),
        reach(runs, campaign, tracks) or ("", None),
        ("Success rate against each dispersed quantity (bins of the range; bars: 95 % Wilson intervals)",
         envelope(runs, campaign)),
    ]
    outcomes = ", ".join(f"{k} {v}" for k, v in summary["outcomes"].items() if v)
    causes = ", ".join(f"{html.escape(k)} {v}" for k, v in summary["failures"].items()) or "none"
    title = f"Landing campaign: {html.escape(summary.get('scenario', ''))}"
    ci = summary.get("success_rate_ci95") or wilson(summary["successes"], summary["runs"])
    body = [
        f"<h1>{title}</h1>",
        f"<p class='big'>{summary['successes']} of {summary['runs']} runs succeeded "
        f"({100.0 * summary['success_rate']:.1f}&nbsp;%; 95&nbsp;% interval {100.0 * ci[0]:.1f} to "
        f"{100.0 * ci[1]:.1f}&nbsp;%).</p>",
        f"<p>Target: {html.escape(target) or 'the focus vessel&rsquo;s scenario position'}. "
        f"Success: touchdown vertical speed under {criteria.get('max_vspeed_m_s', 0):g} m/s, miss under "
        f"{criteria.get('max_miss_m', 0):g} m, tilt under {criteria.get('max_tilt_deg', 0):g}&deg;, "
        "no non-finite value handed to the host.</p>",
        f"<p>Dispersion: {dispersion_text(campaign)}. Campaign seed {campaign.get('seed', 0)} (each run's own "
        f"seed is in runs.csv); time limit {campaign.get('duration_s', 0):g} s.</p>",
        f"<p>Outcomes: {outcomes}. Failure causes: {causes}.</p>",
        figure_table(summary),
    ]
    for caption, data in pictures:
        if data is None:
            continue
        body.append(f"<figure>{data}<figcaption>{html.escape(caption)}</figcaption></figure>")
    body.append("<h2>Failed runs</h2>")
    body.append(failed_table(runs.rows(), campaign, d))
    page = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title><style>"
            "body{font-family:sans-serif;max-width:1000px;margin:2em auto;color:#222}"
            "table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #ccc;padding:3px 8px;"
            "text-align:right}th{background:#f3f3f3}.big{font-size:1.4em}figure{display:inline-block;margin:1em}"
            "img{max-width:100%}figcaption{text-align:center;color:#555}</style></head><body>"
            + "\n".join(body) + "</body></html>\n")
    out = os.path.join(d, "report.html")
    tmp = os.path.join(d, ".report.html.tmp")
    try:
        with open(tmp, "w") as f:
            f.write(page)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, out)
    except OSError as e:
        print(f"campaign_report: cannot write {out}: {e.strerror}", file=sys.stderr)
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
