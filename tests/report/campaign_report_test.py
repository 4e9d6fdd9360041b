#!/usr/bin/python3
"""The campaign report drawn from small campaign folders this test writes: the pictures of where the
guidance reaches, the miss distance at a precision landing's scale, the successes' ellipse, and bad
folders refused. Standard library only.

Usage: campaign_report_test.py (exit status 0 when every test passes)
"""
import contextlib
import csv
import io
import json
import math
import os
import re
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

import campaign_report  # noqa: E402
from campaign_charts import histograms, reach, read_folder, stats, touchdown, trajectories  # noqa: E402
from campaign_charts.polar_panel import PolarPanel  # noqa: E402

HEADER = ("index,seed,alt_m,offset_m,offset_dir_deg,vspeed_m_s,wind_m_s,wind_dir_deg,outcome,success,"
          "td_vspeed_m_s,td_hspeed_m_s,tilt_deg,final_tilt_deg,miss_m,td_east_m,td_north_m,propellant_kg,"
          "flight_time_s,nonfinite_calls,fail_reason").split(",")


def run(index, ok, offset=None, offset_dir=None, wind=None, wind_dir=None, east=1.0, north=0.5):
    """One row of runs.csv as `orbhost campaign` writes it; a failure misses by 500 m."""
    if not ok:
        east, north = 400.0 + index, -300.0
    miss = math.hypot(east, north) if east is not None else None
    cell = lambda v: "" if v is None else f"{v:.3f}"  # noqa: E731
    return {"index": index, "seed": 1000 + index, "alt_m": "12000.000", "offset_m": cell(offset),
            "offset_dir_deg": cell(offset_dir if offset is not None else None), "vspeed_m_s": "",
            "wind_m_s": cell(wind), "wind_dir_deg": cell(wind_dir if wind is not None else None),
            "outcome": "landed", "success": 1 if ok else 0, "td_vspeed_m_s": "1.200", "td_hspeed_m_s": "0.300",
            "tilt_deg": "0.500", "final_tilt_deg": "0.100", "miss_m": cell(miss), "td_east_m": cell(east),
            "td_north_m": cell(north), "propellant_kg": "900.000", "flight_time_s": "140.000",
            "nonfinite_calls": 0, "fail_reason": "" if ok else "miss"}


def spread(n, ok, offset=True, wind=True):
    """n runs with offsets of 1 to 5 km and winds from every direction."""
    return [run(i, ok(i), 1000.0 + 4000.0 * (i % 7) / 6 if offset else None, (37.0 * i) % 360,
                12.0 * (i % 5) / 4 + 0.5 if wind else None, (71.0 * i) % 360,
                east=0.3 * math.cos(i), north=0.3 * math.sin(i)) for i in range(n)]


def write_folder(d, rows, target="Pad", tracks=None):
    with open(os.path.join(d, "runs.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, HEADER, lineterminator="\n")
        w.writeheader()
        w.writerows(rows)
    figure = {"count": 1, "min": 1.0, "median": 1.0, "p95": 1.0, "max": 1.0}
    successes = sum(int(r["success"]) for r in rows)
    summary = {"runs": len(rows), "successes": successes, "success_rate": successes / max(1, len(rows)),
               "criteria": {"max_miss_m": 100.0, "max_tilt_deg": 5.0, "max_vspeed_m_s": 3.0},
               "outcomes": {"landed": len(rows)}, "failures": {"miss": len(rows) - successes},
               "scenario": "s.scn", "target": target,
               "touchdown": {k: figure for k in ("vspeed_m_s", "hspeed_m_s", "tilt_deg", "miss_m",
                                                 "propellant_kg", "flight_time_s")}}
    dispersion = {"alt_m": [10000.0, 15000.0], "vspeed_m_s": None,
                  "offset_m": [1000.0, 5000.0] if any(r["offset_m"] for r in rows) else None,
                  "wind_m_s": [0.0, 12.0] if any(r["wind_m_s"] for r in rows) else None}
    with open(os.path.join(d, "summary.json"), "w") as f:
        json.dump(summary, f)
    with open(os.path.join(d, "campaign.json"), "w") as f:
        json.dump({"dispersion": dispersion, "seed": 1, "duration_s": 900, "dt_s": 0.02}, f)
    with open(os.path.join(d, "trajectories.csv"), "w") as f:
        f.write("index,t_s,alt_m,dist_m\n")
        for i, first_dist in (tracks or {}).items():
            f.write(f"{i},0.00,12000.0,{first_dist:.1f}\n{i},1.00,0.0,0.5\n")


def draw(d):
    """campaign_report's exit status, its error stream and the page (None when not written)."""
    err = io.StringIO()
    with contextlib.redirect_stderr(err):
        status = campaign_report.main(["campaign_report.py", d])
    page = os.path.join(d, "report.html")
    if not os.path.exists(page):
        return status, err.getvalue(), None
    with open(page) as f:
        return status, err.getvalue(), f.read()


class Folder(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()


class ThePageOfEachKindOfCampaign(Folder):
    # (name, rows, titles the page shows, titles it does not)
    CASES = (
        ("all successes", spread(60, lambda i: True),
         ["bearing from upwind", "Success rate by start position", "99 % ellipse, successes"],
         ["99 % ellipse, all runs"]),
        ("all failures", spread(60, lambda i: False),
         ["bearing from upwind", "Success rate by start position", "failed (60)", "99 % ellipse, all runs"],
         ["99 % ellipse, successes"]),
        ("no wind", spread(60, lambda i: i % 3 > 0, wind=False),
         ["start position around the target, north up", "Success rate by start position"],
         ["bearing from upwind", "blows from"]),
        ("no offset", spread(60, lambda i: i % 3 > 0, offset=False),
         ["Success by wind speed and the direction it blows from"],
         ["start position around the target"]),
        ("neither", spread(60, lambda i: i % 3 > 0, offset=False, wind=False), [],
         ["Success by", "Success rate by", "Where the guidance reaches"]),
        ("one run", spread(1, lambda i: True), ["bearing from upwind", "success (1)"],
         ["Success rate by", "99 % ellipse"]),
    )

    def test_each_page_is_drawn_whole_with_its_pictures(self):
        for name, rows, shown, absent in self.CASES:
            with self.subTest(name):
                d = os.path.join(self.dir, name.replace(" ", "_"))
                os.mkdir(d)
                write_folder(d, rows, target='<b>Pad & "Co"</b>')
                status, err, page = draw(d)
                self.assertEqual((status, err), (0, ""))
                for words in shown + ["miss distance (m), logarithmic axis"]:
                    self.assertTrue(words in page, f"'{words}' not shown")
                for words in absent:
                    self.assertFalse(words in page, f"'{words}' shown")
                # Every picture is well-formed XML: a name or number that breaks out of its text
                # or attribute breaks the parse. No number the page draws is non-finite.
                svgs = re.findall(r"<svg.*?</svg>", page, re.S)
                self.assertGreaterEqual(len(svgs), 4)
                for svg in svgs:
                    ET.fromstring(svg)
                self.assertIsNone(re.search(r"[=' ,(-](nan|inf)\b", page, re.I))
                self.assertTrue("&lt;b&gt;Pad &amp; &quot;Co&quot;&lt;/b&gt;" in page)
                self.assertFalse("<b>Pad" in page)


class WhereTheStartLiesRelativeToTheWind(unittest.TestCase):
    def test_bearing_from_upwind_is_drawn_clockwise_from_the_top(self):
        # wind_dir_deg is where the wind comes from: a start in that direction from the target is
        # upwind of it and drawn above the centre; the start opposite is downwind, below.
        cases = (  # offset azimuth, wind from, bearing from upwind, where it is drawn
            (90.0, 90.0, 0.0, "top"), (270.0, 90.0, 180.0, "bottom"), (0.0, 270.0, 90.0, "right"),
            (180.0, 270.0, 270.0, "left"), (10.0, 350.0, 20.0, "top"))
        panel = PolarPanel(480, 5000.0, reach.WIND_SPOKES)
        for offset_dir, wind_dir, bearing, side in cases:
            with self.subTest(offset_dir=offset_dir, wind_dir=wind_dir):
                r = {"offset_m": 3000.0, "offset_dir_deg": offset_dir, "wind_m_s": 6.0,
                     "wind_dir_deg": wind_dir, "ok": True}
                frame, points, left_out = reach.start_positions([r])
                self.assertEqual((frame, left_out), ("wind", 0))
                self.assertAlmostEqual(points[0][1], bearing)
                u, v = panel.px(points[0][0], points[0][1])
                du, dv = u - panel.cx, v - panel.cy
                where = {"top": dv < 0 and abs(du) < -dv, "bottom": dv > 0 and abs(du) < dv,
                         "right": du > 0 and abs(dv) < du, "left": du < 0 and abs(dv) < -du}
                self.assertTrue(where[side], (du, dv))

    def test_frame_follows_what_the_campaign_drew(self):
        def rows(offset, wind):
            return [{"offset_m": offset, "offset_dir_deg": 30.0 if offset is not None else None,
                     "wind_m_s": wind, "wind_dir_deg": 200.0 if wind is not None else None, "ok": True}]
        cases = (((3000.0, 6.0), "wind", 190.0), ((3000.0, None), "north", 30.0),
                 ((3000.0, 0.0), "north", 30.0), ((None, 6.0), "wind only", 200.0),
                 ((0.0, 6.0), "wind only", 200.0), ((None, None), None, None))
        for (offset, wind), frame, bearing in cases:
            with self.subTest(offset=offset, wind=wind):
                got, points, _ = reach.start_positions(rows(offset, wind))
                self.assertEqual(got, frame)
                if bearing is not None:
                    self.assertAlmostEqual(points[0][1], bearing)

    def test_a_calm_run_has_no_upwind_and_is_left_out(self):
        runs = [{"offset_m": 2000.0, "offset_dir_deg": 0.0, "wind_m_s": w, "wind_dir_deg": 0.0, "ok": True}
                for w in (0.0, 5.0, 0.0)]
        frame, points, left_out = reach.start_positions(runs)
        self.assertEqual((frame, len(points), left_out), ("wind", 1, 2))

    def test_sectors_are_centred_on_the_spokes(self):
        for bearing, sector in ((0.0, 0), (359.0, 0), (22.4, 0), (22.6, 1), (180.0, 4), (337.4, 7), (337.6, 0)):
            with self.subTest(bearing=bearing):
                self.assertEqual(reach.sector_of(bearing), sector)

    def test_rate_map_counts_each_run_in_its_ring_and_sector(self):
        edges = reach.ring_edges([], (1000.0, 5000.0), 2)
        self.assertEqual(edges, [1000.0, 3000.0, 5000.0])
        points = [(1500.0, 1.0, True), (1500.0, 359.0, False), (2999.0, 90.0, True),
                  (3000.0, 90.0, True), (5000.0, 180.0, False), (6000.0, 180.0, True), (900.0, 45.0, True)]
        cells = reach.rate_map(points, edges)
        self.assertEqual(cells[0][0], [1, 2])  # 1 and 359 degrees: both upwind
        self.assertEqual(cells[0][2], [1, 1])
        self.assertEqual(cells[1][2], [1, 1])  # on the inner edge of the outer ring
        self.assertEqual(cells[1][4], [1, 2])  # the last edge, and beyond the range
        self.assertEqual(cells[0][1], [1, 1])  # nearer than the range: the first ring
        self.assertEqual(sum(c[1] for row in cells for c in row), len(points))

    def test_rate_colours_run_from_failure_red_to_success_blue(self):
        self.assertEqual(reach.rate_colour(0.0), "#d62728")
        self.assertEqual(reach.rate_colour(1.0), "#1f77b4")
        self.assertEqual(reach.rate_colour(0.5), "#ebebeb")

class AScenarioNotAboveTheTarget(Folder):
    def test_is_said_so_under_the_pictures(self):
        # The trajectories' first distance to the target is the offset when the scenario starts
        # straight above the target.
        rows = spread(3, lambda i: True)
        for name, first_dist, note in (("above", None, False), ("away", 8000.0, True)):
            with self.subTest(name):
                d = os.path.join(self.dir, name)
                os.mkdir(d)
                firsts = {r["index"]: float(r["offset_m"]) if first_dist is None else first_dist for r in rows}
                write_folder(d, rows, tracks=firsts)
                status, _, page = draw(d)
                self.assertEqual(status, 0)
                self.assertEqual("does not start above the target" in page, note)


class MissDistanceAtEveryScale(unittest.TestCase):
    def test_metre_misses_and_kilometre_misses_fall_in_different_bins(self):
        # On a linear 0-2,000 m axis every success shared the first bar.
        ok, bad = [0.5, 0.6, 3.0, 40.0], [1500.0]
        lo, hi = histograms.log_decades(ok + bad, 100.0)
        self.assertEqual((lo, hi), (-1, 4))
        edges = [lo + k / histograms.BINS_PER_DECADE for k in range((hi - lo) * histograms.BINS_PER_DECADE + 1)]
        counts = histograms.bin_counts(ok, bad, edges, lambda v: math.log10(max(histograms.LOG_FLOOR_M, v)))
        filled = [k for k, (a, b) in enumerate(counts) if a or b]
        self.assertEqual(len(filled), 4)  # 0.5 and 0.6 share a fifth of a decade
        self.assertEqual(sum(a for a, _ in counts), 4)
        self.assertEqual(sum(b for _, b in counts), 1)

    def test_axis_spans_the_values_and_the_limit_in_whole_decades(self):
        cases = (([0.0, 2.0], 100.0, (-2, 2)), ([5.0], None, (0, 1)), ([], 100.0, (2, 3)),
                 ([], None, (0, 3)), ([0.01, 10.0], 10.0, (-2, 1)))
        for values, limit, decades in cases:
            with self.subTest(values=values, limit=limit):
                self.assertEqual(histograms.log_decades(values, limit), decades)

    def test_a_miss_of_zero_is_counted_in_the_first_bin_and_said(self):
        runs = [{"ok": True, "miss_m": 0.0}, {"ok": True, "miss_m": 2.0}]
        svg = histograms.log_histogram(runs, "miss_m", 100.0, "miss distance (m)", "Miss distance")
        ET.fromstring(svg)
        self.assertIn("under 0.01 m counted at 0.01 m", svg)
        self.assertIn(">0.01<", svg)  # the decades are labelled as plain numbers
        self.assertIn(">100<", svg)


class TheSuccessesOwnEllipse(unittest.TestCase):
    def test_ellipse_of_a_known_spread(self):
        a, b = 3.0, 1.0
        for pts, angle in ((((a, 0), (-a, 0), (0, b), (0, -b)), 0.0), (((0, a), (0, -a), (b, 0), (-b, 0)), 90.0)):
            with self.subTest(angle=angle):
                centre, width, height, got = stats.dispersion_ellipse(list(pts))
                self.assertEqual(centre, (0.0, 0.0))
                self.assertAlmostEqual(width, 2 * math.sqrt(2 * a * a / 3 * stats.CHI2_2DOF_99))
                self.assertAlmostEqual(height, 2 * math.sqrt(2 * b * b / 3 * stats.CHI2_2DOF_99))
                self.assertAlmostEqual(abs(got), angle)
        self.assertIsNone(stats.dispersion_ellipse([(0, 0), (1, 1)]))

    def test_successes_get_their_own_ellipse_and_a_view_at_their_scale(self):
        rows = [{"ok": i % 4 > 0, "td_east_m": (0.5 * math.cos(i) if i % 4 else 300.0 + 40 * i),
                 "td_north_m": (0.5 * math.sin(i) if i % 4 else -200.0 + 13 * i)} for i in range(40)]
        svg = touchdown.touchdown_points(rows, "Pad", {"max_miss_m": 100.0})
        sizes = {m.group(1): float(m.group(2))
                 for m in re.finditer(r"99 % ellipse, (all runs|successes) \(([0-9.e+]+) x", svg)}
        self.assertEqual(set(sizes), {"all runs", "successes"})
        self.assertLess(sizes["successes"], 2.0)
        self.assertGreater(sizes["all runs"], 100.0)
        titles = re.findall(r"font-size='13'>([^<]*)<", svg)
        self.assertEqual(titles[:2], ["Touchdown points around Pad", "The 150 m around the target"])
        self.assertEqual(len(titles), 3)
        self.assertRegex(titles[2], r"^The successes, [0-9.]+ m across$")

    def test_views(self):
        cases = (  # reach of all, successes' half width, the views' half widths
            (50.0, 40.0, [120.0]), (50.0, 1.0, [120.0, 2.0]), (500.0, 3.0, [540.0, 150.0, 3.0]),
            (500.0, 60.0, [540.0, 150.0]), (0.0, 0.0, [120.0]))
        for reach_all, half, expected in cases:
            with self.subTest(reach_all=reach_all, half=half):
                got = [h for h, _ in touchdown.views(reach_all, half, "Pad")]
                self.assertEqual([round(h, 6) for h in got], expected)


class TheFailedRunsTable(Folder):
    def test_links_the_pages_there_are_and_gives_the_command_for_the_others(self):
        # 400 failures: the first 200 listed, beyond them only those with a page (the worst of a cause).
        rows = spread(500, lambda i: i % 5 == 0)
        write_folder(self.dir, rows)
        failed = [r["index"] for r in rows if not r["success"]]
        os.mkdir(os.path.join(self.dir, "failed"))
        name = lambda i: os.path.join(self.dir, "failed", f"run_{i:06d}.html")  # noqa: E731
        for i in failed[:100] + [failed[300]]:
            with open(name(i), "w") as f:
                f.write("<html></html>")
        # Neither a link nor a folder at a page's name is a page.
        os.symlink(name(failed[0]), name(failed[150]))
        os.mkdir(name(failed[151]))
        status, err, page = draw(self.dir)
        self.assertEqual((status, err), (0, ""))
        table = page[page.index("<h2>Failed runs</h2>"):]
        listed = [int(i) for i in re.findall(r"<tr><td>(\d+)</td>", table)]
        self.assertEqual(listed, failed[:200] + [failed[300]])
        for i in listed:
            with self.subTest(run=i):
                has_page = i in failed[:100] or i == failed[300]
                self.assertEqual(f'<a href="failed/run_{i:06d}.html">replay</a>' in table, has_page)
                self.assertEqual(f"<code>orbhost campaign-replay DIR {i}</code>" in table, not has_page)
        self.assertIn(f"... and {400 - 201} more in runs.csv", table)
        self.assertIn("<code>orbhost campaign-replay DIR RUN</code>", table)


class RunsReadIntoColumns(Folder):
    def test_each_cell_reads_back_as_the_row_wrote_it(self):
        rows = spread(5, lambda i: i != 2, wind=False)
        write_folder(self.dir, rows)
        runs = read_folder.read_runs(os.path.join(self.dir, "runs.csv"))
        self.assertEqual(len(runs), 5)
        self.assertEqual(list(runs.index), [0, 1, 2, 3, 4])
        self.assertEqual(list(runs.ok), [1, 1, 0, 1, 1])
        self.assertTrue(all(math.isnan(v) for v in runs.column("wind_m_s")))  # empty cells
        self.assertEqual(runs.values("wind_m_s"), [])
        self.assertEqual(runs.values("miss_m", False), [round(math.hypot(402.0, -300.0), 3)])
        # Rows made one at a time give each run's cells as a list of failed runs shows them.
        for r, made in zip(rows, runs.rows()):
            self.assertEqual(made["index"], r["index"])
            self.assertEqual(made["ok"], r["success"] == 1)
            self.assertEqual(made["seed"], str(r["seed"]))
            self.assertEqual(made["fail_reason"], r["fail_reason"])
            self.assertIsNone(made["wind_m_s"])
            self.assertEqual(made["offset_m"], float(r["offset_m"]))
        self.assertEqual(len([r for r in runs.rows() if not r["ok"]]), 1)  # the view is read again

    def test_a_large_campaign_draws_bounded_samples_and_counts_every_run(self):
        # Per-run marks are bounded whatever the number of runs; the counts, rates and ellipses
        # still take every run.
        n = 3 * max(reach.MAX_OK_POINTS, touchdown.MAX_POINTS) + 7
        rows = spread(n, lambda i: i % 2 == 0)
        firsts = {i: float(rows[i]["offset_m"]) for i in range(0, n, 3)}  # a third of the runs kept
        write_folder(self.dir, rows, tracks=firsts)
        status, err, page = draw(self.dir)
        self.assertEqual((status, err), (0, ""))
        failed = n - (n + 1) // 2
        self.assertIn(f"success ({(n + 1) // 2}, one in 2 drawn)", page)
        self.assertIn(f"failed ({failed}, one in 2 drawn)", page)
        svgs = re.findall(r"<svg.*?</svg>", page, re.S)
        for svg in svgs:
            marks = svg.count("<circle") + svg.count("<path d='M")
            self.assertLessEqual(marks, 2 * (reach.MAX_OK_POINTS + reach.MAX_FAIL_POINTS) + 50)
        lines = [svg.count("<polyline") for svg in svgs if "Trajectories (" in svg]
        self.assertEqual(len(lines), 1)
        self.assertLessEqual(lines[0], trajectories.MAX_TRACKS + trajectories.MAX_FAILED_TRACKS + 10)
        self.assertIn(f"{trajectories.MAX_FAILED_TRACKS} of {failed} failed runs", page)


class BadFoldersAreRefused(Folder):
    def test_a_bad_runs_csv_is_named_and_the_old_report_kept(self):
        good = spread(3, lambda i: True)
        cases = (  # what is done to runs.csv, what the message says
            (lambda t: t.replace(",td_north_m", ",north"), "no column td_north_m"),
            (lambda t: t.replace("900.000", "lots", 1), ":2: propellant_kg: 'lots' is not a number"),
            (lambda t: t.replace("900.000", "nan", 1), "'nan' is not a finite number"),
            (lambda t: t.replace("landed,1,", "landed,2,", 1), "success '2' is neither 0 nor 1"),
            (lambda t: t.rsplit("\n", 2)[0] + "\n2,5\n", ":4: the row ends before column alt_m"),
            (lambda t: t.replace(",\n", ",,\n", 1), ":2: more cells than the header has columns"),
        )
        for change, says in cases:
            with self.subTest(says):
                write_folder(self.dir, good)
                path = os.path.join(self.dir, "runs.csv")
                with open(path) as f:
                    text = f.read()
                with open(path, "w") as f:
                    f.write(change(text))
                with open(os.path.join(self.dir, "report.html"), "w") as f:
                    f.write("earlier report")
                status, err, page = draw(self.dir)
                self.assertEqual(status, 2)
                self.assertIn(path, err)
                self.assertIn(says, err)
                self.assertEqual(page, "earlier report")


if __name__ == "__main__":
    unittest.main(verbosity=1)
