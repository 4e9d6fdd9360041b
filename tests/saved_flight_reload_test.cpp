// A flight's save is a starting point: every scenario of scenarios/ flown to its end, saved and
// loaded again, stands where it stood, at rest, and stays there. Ground contact and the crash rule
// hold from the first frame, so that no start in or on the ground escapes them, and no run writes a
// save that does not load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/cli/runner.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Dir : test_support::ScratchDir {
  Dir() : ScratchDir("orbhost_reload_") {}
};

using Result = test_support::CliResult;
Result run(std::vector<std::string> args) { return test_support::run_orbhost(std::move(args)); }

json read_json(const std::string& file) {
  std::ifstream in(file);
  return json::parse(in);
}

double num(const json& j) { return j.is_number() ? j.get<double>() : NAN; }

// Where a vessel of the dump stands: metres east, north and up between two dumps' figures.
struct Place {
  double lon_deg, lat_deg, alt_m, speed_m_s;
  std::string status;
};

Place place_of(const json& v) {
  const auto& gs = v["groundspeed_horizon"];
  return {num(v["lon"]), num(v["lat"]), num(v["alt_ground"]), std::hypot(num(gs[0]), num(gs[1]), num(gs[2])),
          v["status"].get<std::string>()};
}

// Distance between two places (m), on the sphere of Earth's mean radius.
double apart_m(const Place& a, const Place& b) {
  constexpr double kR = 6371010.0, kRad = M_PI / 180.0;
  const double east = (a.lon_deg - b.lon_deg) * kRad * kR * std::cos(a.lat_deg * kRad);
  const double north = (a.lat_deg - b.lat_deg) * kRad * kR;
  return std::sqrt(east * east + north * north + (a.alt_m - b.alt_m) * (a.alt_m - b.alt_m));
}

TEST(SavedFlightReload, EveryScenarioFlownSavedAndReloadedStandsStill) {
  Dir d;
  int flown = 0;
  for (const auto& e : fs::directory_iterator(fs::path(ORBHOST_SOURCE_DIR) / "scenarios")) {
    if (e.path().extension() != ".scn") continue;
    const std::string name = e.path().stem().string();
    SCOPED_TRACE(name);
    ++flown;
    // To its end: the default 600 s, or until the focus vessel stands still.
    const std::string saved = d.at(name + ".saved.scn"), end = d.at(name + ".end.json");
    const Result f =
        run({"run", e.path().string(), "--until", "landed", "--quiet", "--save", saved, "--dump", end});
    ASSERT_EQ(f.rc, 0) << f.err;
    const std::string start = d.at(name + ".start.json"), later = d.at(name + ".later.json");
    const Result r0 = run({"run", saved, "--duration", "0", "--quiet", "--dump", start});
    ASSERT_EQ(r0.rc, 0) << r0.err;
    const Result r10 = run({"run", saved, "--duration", "10", "--quiet", "--dump", later});
    ASSERT_EQ(r10.rc, 0) << r10.err;
    const json at_end = read_json(end), at_load = read_json(start), after = read_json(later);
    ASSERT_EQ(at_end["vessels"].size(), at_load["vessels"].size());
    for (size_t i = 0; i < at_end["vessels"].size(); ++i) {
      const json& v = at_end["vessels"][i];
      SCOPED_TRACE(v["name"].get<std::string>());
      const Place was = place_of(v), loaded = place_of(at_load["vessels"][i]),
                  then = place_of(after["vessels"][i]);
      if (was.status != "landed") {
        // Held by another vessel (the rocket on its mount): it goes where its parent goes.
        EXPECT_EQ(was.status, "attached");
        EXPECT_EQ(then.status, "attached");
        EXPECT_LT(apart_m(then, was), 0.01);
        continue;
      }
      // It loads where it stood (a save keeps 1e-9 degrees, 0.1 mm) -- except a wreck, which broke
      // into the ground and is saved landed: it loads standing on its points.
      const bool crashed =
          v.contains("touchdown") && v["touchdown"].is_object() && v["touchdown"].value("crashed", false);
      if (!crashed) {
        EXPECT_LT(apart_m(loaded, was), 0.01);
      }
      // And stays there, at rest.
      EXPECT_EQ(then.status, "landed");
      EXPECT_LT(apart_m(then, loaded), 0.01);
      EXPECT_LT(then.speed_m_s, 1e-6);
    }
  }
  EXPECT_GE(flown, 9);
}

// Free starts with the touchdown points on the ground (within the 2 cm a start keeps, or lifted onto
// it from deeper) moving down: the touchdown is judged in the first frame, at the speed of the
// start, and a crash keeps the wreck where it hit -- it neither bounces out nor sinks in -- and its
// save loads again. A start at rest on its points is a touchdown at 0 m/s and stays at rest.
TEST(SavedFlightReload, GroundContactAndTheCrashRuleHoldFromTheFirstFrame) {
  Dir d;
  struct Case {
    const char* what;
    std::string block;
    double vspeed_m_s;
    bool crashed;
  } cases[] = {
      {"rocket upright, feet 2 cm deep, 100 m/s down",
       "tarvon_kx7\n  ALT 16.76\n  ATT 0 90 0\n  GSPEED 0 -100 0\n", -100.0, true},
      {"rocket upright, feet on the ground, 100 m/s down",
       "tarvon_kx7\n  ALT 16.78\n  ATT 0 90 0\n  GSPEED 0 -100 0\n", -100.0, true},
      {"rocket upright, feet 2 cm deep, 20 m/s down",
       "tarvon_kx7\n  ALT 16.76\n  ATT 0 90 0\n  GSPEED 0 -20 0\n", -20.0, true},
      {"rocket upright, feet lifted out of the ground, 1 m/s down",
       "tarvon_kx7\n  ALT 10\n  ATT 0 90 0\n  GSPEED 0 -1 0\n", -1.0, false},
      {"rocket upright on its feet, at rest", "tarvon_kx7\n  ALT 16.78\n  ATT 0 90 0\n", 0.0, false},
      {"pad at the surface, 300 m/s down", "dorrick\n  ALT 0\n  GSPEED 0 -300 0\n", -300.0, true},
      {"launch mount tipped 30 degrees, lifted, 50 m/s down",
       "velk_pad\n  ALT 1\n  ATT 0 60 0\n  GSPEED 0 -50 0\n", -50.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string scn = d.file("s.scn", "BEGIN_SHIPS\nX:" + c.block.substr(0, c.block.find('\n')) +
                                                "\n  STATUS Flying Earth\n  POS 0 0\n" +
                                                c.block.substr(c.block.find('\n') + 1) + "END\nEND_SHIPS\n");
    const Result f = run({"run", scn, "--duration", "2", "--quiet", "--save", d.at("saved.scn"), "--dump",
                          d.at("end.json"), "--trace", d.at("t.csv"), "--trace-every", "0.02"});
    ASSERT_EQ(f.rc, 0) << f.err;
    const json v = read_json(d.at("end.json"))["vessels"][0];
    ASSERT_TRUE(v["touchdown"].is_object());
    // Within the first frame, before gravity has added more than a centimetre per second.
    EXPECT_LT(v["touchdown"]["t"].get<double>(), 1e-3);
    EXPECT_NEAR(v["touchdown"]["vspeed"].get<double>(), c.vspeed_m_s, 0.01);
    EXPECT_EQ(v["touchdown"]["crashed"].get<bool>(), c.crashed);
    EXPECT_EQ(v["status"], "landed");
    EXPECT_LT(place_of(v).speed_m_s, 1e-6);
    // Never more than a few centimetres above where it started, nor deeper below than one frame
    // of its fall (the trace's first row is the start after any lift).
    std::ifstream trace(d.at("t.csv"));
    std::string row;
    std::getline(trace, row);
    double start_alt = NAN, top = -1e300, bottom = 1e300;
    while (std::getline(trace, row)) {
      const double alt = std::stod(row.substr(row.find(',') + 1));
      if (std::isnan(start_alt)) start_alt = alt;
      top = std::max(top, alt);
      bottom = std::min(bottom, alt);
    }
    EXPECT_LT(top - start_alt, 0.05);
    EXPECT_LT(start_alt - bottom, std::abs(c.vspeed_m_s) * 0.02 + 0.05);
    const Result again = run({"run", d.at("saved.scn"), "--duration", "1", "--quiet"});
    EXPECT_EQ(again.rc, 0) << again.err;
  }
}

}  // namespace
