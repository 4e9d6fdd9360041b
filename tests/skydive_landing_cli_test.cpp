// The skydive-and-land autopilot as a user flies it: the project's scenarios through orbhost, run
// until the rocket stands on the ground, judged by the dump's touchdown record and the trace of the
// flight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/vecmat.h"
#include "sim/cli/runner.h"

namespace fs = std::filesystem;

namespace {

struct trace_row {
  double t, heading_deg, pitch_deg, mass_kg, main_level;
};

// The trace columns used here, by their header names.
std::vector<trace_row> read_trace(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream header(line);
  for (std::string cell; std::getline(header, cell, ',');) names.push_back(cell);
  auto col = [&](const char* name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const size_t t = col("t"), heading = col("heading"), pitch = col("pitch"), mass = col("mass"),
               level = col("main_level");
  std::vector<trace_row> rows;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    if (cells.size() < names.size()) continue;
    rows.push_back({std::stod(cells[t]), std::stod(cells[heading]), std::stod(cells[pitch]),
                    std::stod(cells[mass]), std::stod(cells[level])});
  }
  return rows;
}

// Distance over the surface between two points given in degrees, on Earth's mean sphere.
double surface_distance_m(double lon1_deg, double lat1_deg, double lon2_deg, double lat2_deg) {
  const double radius_m = 6371010.0;
  const double a1 = lat1_deg * RAD, a2 = lat2_deg * RAD, dl = (lon2_deg - lon1_deg) * RAD;
  const double c = std::sin(a1) * std::sin(a2) + std::cos(a1) * std::cos(a2) * std::cos(dl);
  return radius_m * std::acos(std::clamp(c, -1.0, 1.0));
}

double heading_change_deg(double from_deg, double to_deg) {
  const double d = std::fmod(std::fabs(to_deg - from_deg), 360.0);
  return std::min(d, 360.0 - d);
}

struct flight_case {
  const char* scenario;
  double target_lon_deg, target_lat_deg;
};

// Names the case in test listings instead of its raw bytes.
void PrintTo(const flight_case& c, std::ostream* os) { *os << c.scenario; }

class SkydiveLandingCli : public testing::TestWithParam<flight_case> {};

TEST_P(SkydiveLandingCli, SteersFlipsBurnsAndLandsOnTheTarget) {
  const flight_case& k = GetParam();
  const fs::path d =
      fs::temp_directory_path() / ("kx7_skydive_" + std::to_string(::getpid()) + "_" + k.scenario);
  fs::create_directories(d);
  const std::string scn = std::string(ORBHOST_SOURCE_DIR) + "/scenarios/" + k.scenario + ".scn";
  std::ostringstream out, err;
  const int rc = sim::orbhost_main(
      {"orbhost", "run", scn, "--until", "landed", "--quiet", "--dump", (d / "end.json").string(), "--trace",
       (d / "trace.csv").string(), "--trace-every", "0.2"},
      out, err);
  ASSERT_EQ(rc, 0) << err.str();
  std::ifstream in(d / "end.json");
  const nlohmann::json dump = nlohmann::json::parse(in);
  const std::vector<trace_row> trace = read_trace(d / "trace.csv");
  fs::remove_all(d);
  ASSERT_GT(trace.size(), 10u);

  const nlohmann::json* rocket = nullptr;
  for (const nlohmann::json& v : dump["vessels"])
    if (v["name"] == "KX7") rocket = &v;
  ASSERT_NE(rocket, nullptr);
  const nlohmann::json& td = (*rocket)["touchdown"];
  ASSERT_TRUE(td.is_object()) << out.str();

  // The unpowered fall is steered by the flaps alone: while no propellant is spent (no thruster
  // fires: above the 6000 m aim height the skydive attitude leaves the attitude thrusters off) the
  // heading swings well away from the initial north, first into the approach arc and then back.
  const double start_mass_kg = trace.front().mass_kg;
  double unpowered_swing_deg = 0.0, unpowered_max_pitch_deg = -90.0;
  for (const trace_row& r : trace) {
    if (r.mass_kg < start_mass_kg) break;
    unpowered_swing_deg =
        std::max(unpowered_swing_deg, heading_change_deg(trace.front().heading_deg, r.heading_deg));
    unpowered_max_pitch_deg = std::max(unpowered_max_pitch_deg, r.pitch_deg);
  }
  EXPECT_GT(unpowered_swing_deg, 30.0);
  // Belly first: the nose stays near the horizon while it falls (pitch well below the vertical).
  EXPECT_LT(unpowered_max_pitch_deg, 45.0);
  // Then the landing burn: the engines light and the rocket flips onto its tail.
  double max_level = 0.0;
  for (const trace_row& r : trace) max_level = std::max(max_level, r.main_level);
  EXPECT_GT(max_level, 0.3);

  // Touchdown: upright on its legs, soft, on the target (the pad's circle is 100 m).
  EXPECT_FALSE(td["crashed"].get<bool>());
  EXPECT_LT(std::abs(td["vspeed"].get<double>()), 3.0);
  EXPECT_LT(td["hspeed"].get<double>(), 2.0);
  EXPECT_LT(td["tilt"].get<double>(), 5.0);
  const double miss_m = surface_distance_m(td["lon"].get<double>(), td["lat"].get<double>(), k.target_lon_deg,
                                           k.target_lat_deg);
  EXPECT_LT(miss_m, 100.0);
  // The burn lives on the reserve tank (25 t) and does not empty it.
  EXPECT_GT((*rocket)["propellant"][2]["mass"].get<double>(), 1000.0);
  EXPECT_EQ((*rocket)["status"], "landed");
  EXPECT_EQ(dump["nonfinite_calls"], 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SkydiveLandingCli,
                         testing::Values(flight_case{"default", 0.0, 0.0},
                                         flight_case{"skydive_base", -80.675, 28.52},
                                         flight_case{"skydive_wind", 0.0, 0.0}),
                         [](const testing::TestParamInfo<flight_case>& info) {
                           return std::string(info.param.scenario);
                         });

}  // namespace
