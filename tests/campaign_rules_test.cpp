// Landing campaigns, the parts that need no flight: dispersion draws and their ranges, the
// dispersed scenario as the host loads it, surface offsets, the success rule, percentiles and
// runs.csv.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "sim/campaign/campaign.h"
#include "sim/campaign/folder.h"
#include "sim/world/frames.h"
#include "tests/support/sim_fixture.h"

using namespace sim::campaign;

namespace {

constexpr double kEarthRadius_m = 6371010.0;

TEST(CampaignDraws, SeededReproducibleWithinBoundsAndSpread) {
  Dispersion d;
  d.alt_m = Range{10000, 15000};
  d.offset_m = Range{1000, 5000};
  d.vspeed_m_s = Range{-5, 80};
  d.wind_m_s = Range{0, 12};
  constexpr int kRuns = 2000;
  int low_half[4] = {0, 0, 0, 0};
  int offset_north_half = 0;
  for (int i = 0; i < kRuns; ++i) {
    const Draw a = draw_dispersion(7 + i, d), b = draw_dispersion(7 + i, d);
    // Same seed, same draws, to the last bit.
    ASSERT_EQ(*a.alt_m, *b.alt_m);
    ASSERT_EQ(*a.offset_m, *b.offset_m);
    ASSERT_EQ(a.offset_dir_deg, b.offset_dir_deg);
    ASSERT_EQ(*a.vspeed_m_s, *b.vspeed_m_s);
    ASSERT_EQ(*a.wind_m_s, *b.wind_m_s);
    ASSERT_EQ(a.wind_dir_deg, b.wind_dir_deg);
    const std::pair<double, const Range*> values[] = {{*a.alt_m, &*d.alt_m},
                                                      {*a.offset_m, &*d.offset_m},
                                                      {*a.vspeed_m_s, &*d.vspeed_m_s},
                                                      {*a.wind_m_s, &*d.wind_m_s}};
    for (int k = 0; k < 4; ++k) {
      const auto [v, r] = values[k];
      ASSERT_GE(v, r->min);
      ASSERT_LE(v, r->max);
      low_half[k] += v < 0.5 * (r->min + r->max) ? 1 : 0;
    }
    ASSERT_GE(a.offset_dir_deg, 0.0);
    ASSERT_LT(a.offset_dir_deg, 360.0);
    ASSERT_GE(a.wind_dir_deg, 0.0);
    ASSERT_LT(a.wind_dir_deg, 360.0);
    offset_north_half += std::cos(a.offset_dir_deg * RAD) > 0.0 ? 1 : 0;
  }
  // Uniform draws: each half of a range gets half of the runs (binomial sigma ~22 of 1000).
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(low_half[k], kRuns / 2, 120) << "quantity " << k;
  EXPECT_NEAR(offset_north_half, kRuns / 2, 120);
  // Neighbouring seeds draw differently.
  EXPECT_NE(*draw_dispersion(1, d).alt_m, *draw_dispersion(2, d).alt_m);
}

TEST(CampaignDraws, OnlyTheGivenQuantitiesAreDrawnAndTheOthersDoNotShift) {
  Dispersion all;
  all.alt_m = Range{100, 200};
  all.offset_m = Range{0, 50};
  all.vspeed_m_s = Range{1, 2};
  all.wind_m_s = Range{3, 3};
  Dispersion wind_only;
  wind_only.wind_m_s = Range{3, 3};
  const Draw a = draw_dispersion(42, all), w = draw_dispersion(42, wind_only);
  EXPECT_FALSE(w.alt_m);
  EXPECT_FALSE(w.offset_m);
  EXPECT_FALSE(w.vspeed_m_s);
  EXPECT_EQ(*w.wind_m_s, 3.0);  // an empty range draws its one value
  EXPECT_EQ(a.wind_dir_deg, w.wind_dir_deg);
  EXPECT_EQ(a.offset_dir_deg, w.offset_dir_deg);
}

TEST(CampaignDraws, RangesParseOrNameTheOption) {
  struct Case {
    const char* text;
    bool non_negative;
    bool ok;
    double min, max;
  };
  const Case cases[] = {
      {"10000:15000", true, true, 10000, 15000},
      {"12", true, true, 12, 12},
      {"-3:5", false, true, -3, 5},
      {"1.5e3:2e3", true, true, 1500, 2000},
      {"5:1", true, false, 0, 0},
      {"-1:2", true, false, 0, 0},
      {"a:2", true, false, 0, 0},
      {"1:", true, false, 0, 0},
      {"nan:1", false, false, 0, 0},
      {"1:inf", false, false, 0, 0},
      {"", true, false, 0, 0},
      {"1:2:3", true, false, 0, 0},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      const Range r = parse_range(c.text, "--alt", c.non_negative);
      EXPECT_EQ(r.min, c.min) << c.text;
      EXPECT_EQ(r.max, c.max) << c.text;
    } else {
      try {
        parse_range(c.text, "--wind", c.non_negative);
        ADD_FAILURE() << "accepted '" << c.text << "'";
      } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("--wind"), std::string::npos) << e.what();
      }
    }
  }
}

// Offsets on the surface against arc lengths: a point 1/60 degree north lies R * (pi / 10800) m
// north; a point 0.01 degree east at latitude 60 lies R cos 60 * 0.01 * pi / 180 m east (the chord
// differs from the arc by d^3 / (24 R^2), below a micrometre here).
TEST(CampaignDraws, SurfaceOffsetsMatchArcLengths) {
  const Offset n = surface_offset(kEarthRadius_m, -80.0, 28.5, -80.0, 28.5 + 1.0 / 60.0);
  EXPECT_NEAR(n.north_m, kEarthRadius_m * PI / 10800.0, 1e-3);
  EXPECT_NEAR(n.east_m, 0.0, 1e-6);
  const Offset e = surface_offset(kEarthRadius_m, 10.0, 60.0, 10.01, 60.0);
  EXPECT_NEAR(e.east_m, kEarthRadius_m * 0.5 * 0.01 * RAD, 1e-3);
  // Along a parallel the point drops below the reference's horizon plane: it moves north of it
  // by R * cos(lat) * (1 - cos(dlon)) * sin(lat), a few millimetres here.
  EXPECT_NEAR(e.north_m, kEarthRadius_m * 0.5 * (1.0 - std::cos(0.01 * RAD)) * std::sin(60.0 * RAD), 1e-6);
}

// A flying rocket above a pad, with a wind the dispersion must replace.
std::string base_scenario(const std::string& kx7_lines) {
  return "BEGIN_DESC\nBEGIN_ENVIRONMENT\nEND_DESC\n"  // a description may say anything
         "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.5\n  WIND 0 2.0 -1.0\n  WIND 10000 15.0 0.0\n"
         "END_ENVIRONMENT\nBEGIN_FOCUS\n  Ship KX7\nEND_FOCUS\nBEGIN_SHIPS\n"
         "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n"
         "KX7:tarvon_kx7\n" +
         kx7_lines + "END\nEND_SHIPS\n";
}

TEST(CampaignScenario, TheHostFliesTheDispersedStart) {
  const std::string base = base_scenario(
      "  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 12000\n  ATT 0 90 0\n  GSPEED 3 -90 4\n  LEG 0 0\n");
  Draw d;
  d.alt_m = 14000.0;
  d.offset_m = 3000.0;
  d.offset_dir_deg = 90.0;  // due east
  d.vspeed_m_s = 40.0;
  d.wind_m_s = 10.0;
  d.wind_dir_deg = 45.0;  // from the north-east: the air moves south-west
  auto s = test_support::load(disperse_scenario(base, "t.scn", d, kEarthRadius_m));
  sim::HostVessel& kx7 = *s->vessel("KX7");
  EXPECT_NEAR(sim::altitude_ground(kx7), 14000.0, 1e-3);
  const nlohmann::json vj = s->dump_vessel(kx7);
  const Offset o =
      surface_offset(kEarthRadius_m, -80.675, 28.52, vj["lon"].get<double>(), vj["lat"].get<double>());
  // Due east along a great circle: in the start's horizon plane the point lies R sin(d / R) east.
  EXPECT_NEAR(o.east_m, kEarthRadius_m * std::sin(3000.0 / kEarthRadius_m), 0.01);
  EXPECT_NEAR(o.north_m, 0.0, 0.01);
  // The descent speed replaces the vertical part of GSPEED; east and north stay.
  EXPECT_NEAR(vj["groundspeed_horizon"][0].get<double>(), 3.0, 1e-6);
  EXPECT_NEAR(vj["groundspeed_horizon"][1].get<double>(), -40.0, 1e-6);
  EXPECT_NEAR(vj["groundspeed_horizon"][2].get<double>(), 4.0, 1e-6);
  ASSERT_EQ(s->wind().size(), 1u);  // one layer: constant with height
  EXPECT_NEAR(s->wind()[0].east, -10.0 / std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(s->wind()[0].north, -10.0 / std::sqrt(2.0), 1e-6);
}

TEST(CampaignScenario, AMissingGroundSpeedIsAddedAndAMissingEnvironmentToo) {
  std::string text =
      "BEGIN_SHIPS\nKX7:tarvon_kx7\n  STATUS Flying Earth\n  POS 0 0\n  ALT 500\n  ATT 0 90 "
      "0\nEND\nEND_SHIPS\n";
  Draw d;
  d.vspeed_m_s = 12.0;
  d.wind_m_s = 5.0;
  d.wind_dir_deg = 270.0;  // from the west: towards east
  auto s = test_support::load(disperse_scenario(text, "t.scn", d, kEarthRadius_m));
  EXPECT_NEAR(s->dump_vessel(*s->vessel("KX7"))["groundspeed_horizon"][1].get<double>(), -12.0, 1e-6);
  ASSERT_EQ(s->wind().size(), 1u);
  EXPECT_NEAR(s->wind()[0].east, 5.0, 1e-9);
  EXPECT_NEAR(s->wind()[0].north, 0.0, 1e-9);
}

TEST(CampaignScenario, QuantitiesTheFocusVesselCannotTakeAreBadInput) {
  const std::string landed = base_scenario("  STATUS Landed Earth\n  POS -80.6 28.6\n  HEADING 0\n");
  const std::string no_pos = base_scenario("  STATUS Flying Earth\n  ALT 100\n");
  struct Case {
    const std::string* text;
    Draw draw;
    const char* says;
  };
  Draw alt, vspeed, offset;
  alt.alt_m = 100.0;
  vspeed.vspeed_m_s = 3.0;
  offset.offset_m = 10.0;
  const Case cases[] = {
      {&landed, alt, "--alt"}, {&landed, vspeed, "--vspeed"}, {&no_pos, offset, "--offset"}};
  for (const Case& c : cases) {
    try {
      disperse_scenario(*c.text, "t.scn", c.draw, kEarthRadius_m);
      ADD_FAILURE() << "accepted " << c.says;
    } catch (const sim::InputError& e) {
      EXPECT_EQ(e.file, "t.scn");
      EXPECT_GT(e.line, 0);  // the focus vessel's block
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // A landed vessel can still be moved: the offset needs only its POS line.
  EXPECT_NO_THROW(disperse_scenario(landed, "t.scn", offset, kEarthRadius_m));
}

RunResult touched_down(double vspeed, double miss, double tilt, double final_tilt) {
  RunResult r;
  r.outcome = "landed";
  r.td_vspeed_m_s = vspeed;
  r.td_hspeed_m_s = 0.5;
  r.tilt_deg = tilt;
  r.final_tilt_deg = final_tilt;
  r.miss_m = miss;
  r.propellant_kg = 1000.0;
  return r;
}

TEST(CampaignSuccessRule, EachLimitIsStrictAndEveryCauseIsNamed) {
  struct Case {
    RunResult run;
    bool success;
    const char* reason;
  };
  RunResult timeout;
  timeout.outcome = "timeout";
  timeout.propellant_kg = 0.0;
  RunResult crashed = touched_down(40.0, 20.0, 80.0, 85.0);
  crashed.outcome = "crashed";
  RunResult nonfinite = touched_down(1.0, 5.0, 1.0, 1.0);
  nonfinite.nonfinite_calls = 3;
  RunResult failed;
  failed.outcome = "failed";
  RunResult nan_speed = touched_down(std::nan(""), 5.0, 1.0, 1.0);
  const Case cases[] = {
      {touched_down(2.99, 99.9, 4.99, 4.99), true, ""},
      {touched_down(3.0, 10.0, 1.0, 1.0), false, "vspeed"},  // "under 3 m/s": 3 is not under
      {touched_down(1.0, 100.0, 1.0, 1.0), false, "miss"},
      {touched_down(1.0, 10.0, 5.0, 1.0), false, "tilt"},
      {touched_down(1.0, 10.0, 1.0, 30.0), false, "toppled"},  // stood up at touchdown, fell over
      {touched_down(4.0, 150.0, 1.0, 1.0), false, "vspeed;miss"},
      {crashed, false, "crashed;vspeed;tilt;toppled"},
      {timeout, false, "no touchdown;out of propellant"},
      {nonfinite, false, "nonfinite"},
      {failed, false, "host failure"},
      {nan_speed, false, "vspeed"},
  };
  for (const Case& c : cases) {
    RunResult r = c.run;
    judge(r, Criteria{});
    EXPECT_EQ(r.success, c.success) << c.reason;
    EXPECT_EQ(r.fail_reason, c.reason);
  }
  // Other limits.
  RunResult r = touched_down(4.0, 150.0, 7.0, 7.0);
  judge(r, Criteria{5.0, 200.0, 10.0});
  EXPECT_TRUE(r.success) << r.fail_reason;
}

TEST(CampaignSeeds, SplitMix64GivesItsPublishedSequence) {
  // The generator's state advances by the golden-ratio step and each output mixes the state:
  // splitmix64(k * step) is the (k+1)-th output of a generator seeded with 0, whose first outputs
  // are published with the algorithm.
  constexpr std::uint64_t kStep = 0x9e3779b97f4a7c15ULL;
  const std::uint64_t published[] = {0xe220a8397b1dcdafULL, 0x6e789e6aa1b965f4ULL, 0x06c45d188009454fULL};
  for (std::uint64_t k = 0; k < 3; ++k) EXPECT_EQ(splitmix64(k * kStep), published[k]) << k;
}

TEST(CampaignSeeds, CampaignSeedsShareNoRunSeedAndNoDraw) {
  // Run i of campaign S flies with SplitMix64(SplitMix64(S) + i): campaigns 1 and 2 start their
  // stretches of inputs far apart, so no run of one has the seed, or any draw, of a run of the other
  // (with S + i, 199 of 200 runs were shared).
  Dispersion d;
  d.alt_m = Range{10000, 15000};
  d.offset_m = Range{1000, 5000};
  d.wind_m_s = Range{0, 12};
  constexpr int kRuns = 2000;
  std::set<std::uint64_t> seeds;
  std::set<double> draws;
  for (std::uint64_t campaign : {1u, 2u}) {
    for (int i = 0; i < kRuns; ++i) {
      const std::uint64_t seed = run_seed(campaign, i);
      EXPECT_TRUE(seeds.insert(seed).second) << "campaign " << campaign << " run " << i;
      const Draw dr = draw_dispersion(seed, d);
      for (double v : {*dr.alt_m, *dr.offset_m, *dr.wind_m_s, dr.offset_dir_deg, dr.wind_dir_deg})
        EXPECT_TRUE(draws.insert(v).second) << "campaign " << campaign << " run " << i;
    }
  }
  // The seed of a run is the same on every machine and in every build: runs.csv keeps it and a run
  // flown alone with it draws the same.
  EXPECT_EQ(run_seed(1, 0), splitmix64(splitmix64(1)));
  EXPECT_EQ(run_seed(1, 7), splitmix64(splitmix64(1) + 7));
}

TEST(CampaignSummary, WilsonIntervalOfTheSuccessRate) {
  // Wilson's 95 % score interval (z = 1.96): the closed form's values, including the edges where a
  // normal interval p +- z sqrt(p (1 - p) / n) collapses to a point.
  struct Case {
    int successes, n;
    double lo, hi;
  };
  const Case cases[] = {
      {0, 10, 0.0, 0.277533},         {10, 10, 0.722467, 1.0}, {5, 10, 0.236593, 0.763407},
      {160, 200, 0.739145, 0.849548}, {1, 1, 0.206549, 1.0},   {0, 0, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    const Interval ci = wilson_interval(c.successes, c.n);
    EXPECT_NEAR(ci.lo, c.lo, 1e-6) << c.successes << "/" << c.n;
    EXPECT_NEAR(ci.hi, c.hi, 1e-6) << c.successes << "/" << c.n;
  }
  std::vector<RunResult> runs(4);
  for (RunResult& r : runs) r.outcome = "timeout";
  runs[0] = touched_down(1.0, 1.0, 1.0, 1.0);
  runs[0].td_east_m = runs[0].td_north_m = 0.0;
  judge(runs[0], Criteria{});
  const auto summary = summarize(runs, nlohmann::json::object());
  const Interval want = wilson_interval(1, 4);
  EXPECT_EQ(summary["success_rate_ci95"][0].get<double>(), want.lo);
  EXPECT_EQ(summary["success_rate_ci95"][1].get<double>(), want.hi);
}

TEST(CampaignFolder, OnlyTheFilesOrbhostWritesAreItsOwn) {
  // What --overwrite may remove and a campaign may replace: its outputs, their temporary files,
  // the journal and lock, the failed runs' files; never a file of the user's beside them.
  const std::pair<const char*, bool> cases[] = {
      {"runs.csv", true},
      {"summary.json", true},
      {"report.html", true},
      {"journal.jsonl", true},
      {".orbhost.lock", true},
      {".runs.csv.tmp", true},
      {"failed/run_000042.scn", true},
      {"failed/.run_000042.log.tmp", true},
      {"failed/run_000042.html", true},
      {"failed/replay_scene.js", true},
      {"failed/.replay_scene.js.tmp", true},
      {"replay_scene.js", false},
      {"failed/replay_scene.js.orig", false},
      {".work/run_000007.json", true},
      {"notes.txt", false},
      {".notes.tmp", false},
      {"runs.csv.bak", false},
      {"failed/run_42.scn", false},
      {"failed/experiments/notes.txt", false},
      {"failed/run_000042.txt", false},
      {"shards/0/runs.csv", false},
      {".work/notes.json", false},
  };
  for (const auto& [path, ours] : cases) EXPECT_EQ(is_orbhost_file(path), ours) << path;
}

TEST(CampaignSummary, PercentilesInterpolateBetweenSortedValues) {
  const std::vector<double> v{1, 2, 3, 4, 5};
  const std::pair<double, double> cases[] = {{0, 1}, {50, 3}, {95, 4.8}, {100, 5}, {25, 2}};
  for (const auto& [p, want] : cases) EXPECT_NEAR(percentile(v, p), want, 1e-12) << p;
  EXPECT_EQ(percentile({7.5}, 95), 7.5);
  EXPECT_TRUE(std::isnan(percentile({}, 50)));
}

TEST(CampaignSummary, RunsCsvReadsBackWhatWasWrittenAndRejectsDamage) {
  RunResult a = touched_down(2.12345, 33.3333, 1.0001, 1.5);
  a.index = 4;
  a.seed = 1004;
  a.draw.alt_m = 12345.6789;
  a.draw.offset_m = 2000.0;
  a.draw.offset_dir_deg = 123.4567;
  a.td_east_m = 20.0;
  a.td_north_m = -26.66;
  a.flight_time_s = 301.25;
  RunResult b;
  b.index = 5;
  b.seed = 1005;
  b.outcome = "timeout";
  b.flight_time_s = 900.0;
  std::vector<RunResult> runs{a, b};
  for (RunResult& r : runs) {
    round_to_csv(r);
    judge(r, Criteria{});
  }
  std::stringstream csv;
  write_runs_csv(csv, runs);
  const std::vector<RunResult> back = read_runs_csv(csv, "runs.csv");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].index, 4);
  EXPECT_EQ(back[0].seed, 1004u);
  EXPECT_EQ(*back[0].draw.alt_m, 12345.679);
  EXPECT_FALSE(back[0].draw.wind_m_s);
  EXPECT_EQ(*back[0].td_vspeed_m_s, 2.123);
  EXPECT_TRUE(back[0].success);
  EXPECT_EQ(back[1].outcome, "timeout");
  EXPECT_FALSE(back[1].td_vspeed_m_s);
  EXPECT_EQ(back[1].fail_reason, "no touchdown;out of propellant");
  // Written again, the file is the same to the byte.
  std::stringstream again;
  write_runs_csv(again, back);
  EXPECT_EQ(again.str(), csv.str());

  const std::string header = csv.str().substr(0, csv.str().find('\n') + 1);
  const std::string row =
      csv.str().substr(header.size(), csv.str().find('\n', header.size()) + 1 - header.size());
  struct Bad {
    std::string text;
    int line;
  };
  auto replace_first = [&](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };
  const Bad bad[] = {
      {"index,seed\n", 1},
      {header + row + "1,2,3\n", 3},
      {header + replace_first(row, "landed", "exploded"), 2},
      {header + replace_first(row, "2.123", "2.1x3"), 2},
      {header + replace_first(row, "1004", "-1004"), 2},
      // Numbers out of their range: an index beyond an int, a seed beyond 64 bits, a negative
      // miss distance, a tilt over 180 degrees, a direction beyond a turn.
      {header + replace_first(row, "4,", "99999999999999999999,"), 2},
      {header + replace_first(row, "1004", "99999999999999999999999"), 2},
      {header + replace_first(row, "33.333", "-33.333"), 2},
      {header + replace_first(row, "1.000,1.500", "181.000,1.500"), 2},
      {header + replace_first(row, "123.457", "361.000"), 2},
      // A run without a touchdown with touchdown figures.
      {header + replace_first(row, "landed", "timeout"), 2},
  };
  for (const Bad& c : bad) {
    std::istringstream in(c.text);
    try {
      read_runs_csv(in, "shard/runs.csv");
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const sim::InputError& e) {
      EXPECT_EQ(e.line, c.line) << e.what();
    }
  }
}

}  // namespace
