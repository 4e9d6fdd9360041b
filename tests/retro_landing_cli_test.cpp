// The retro landing as a user flies it: the project's scenario through orbhost, run until the rocket
// stands on the ground, judged by the dump's touchdown record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/cli/runner.h"

namespace fs = std::filesystem;

TEST(RetroLandingCli, LandsUprightAndSoftFrom3km) {
  const fs::path d = fs::temp_directory_path() / ("kx7_retro_" + std::to_string(::getpid()));
  fs::create_directories(d);
  const std::string scn = std::string(ORBHOST_SOURCE_DIR) + "/scenarios/retro_landing.scn";
  std::ostringstream out, err;
  const int rc = sim::orbhost_main(
      {"orbhost", "run", scn, "--until", "landed", "--quiet", "--dump", (d / "end.json").string()}, out, err);
  ASSERT_EQ(rc, 0) << err.str();
  std::ifstream in(d / "end.json");
  const nlohmann::json dump = nlohmann::json::parse(in);
  fs::remove_all(d);

  const nlohmann::json& rocket = dump["vessels"][0];
  const nlohmann::json& td = rocket["touchdown"];
  ASSERT_TRUE(td.is_object()) << out.str();
  // Falling at 80 m/s from 3 km (and faster on the way down) the rocket lights its engines once the
  // stopping distance reaches the height, brakes at constant deceleration towards 1 m/s and hovers
  // the last metres: it touches down well under 3 m/s, standing on its tail.
  EXPECT_FALSE(td["crashed"].get<bool>());
  EXPECT_LT(std::abs(td["vspeed"].get<double>()), 3.0);
  EXPECT_LT(td["hspeed"].get<double>(), 1.0);  // no drift to lean against: it comes straight down
  EXPECT_LT(td["tilt"].get<double>(), 5.0);
  // The burn spends reserve propellant but not all of it (25 t in the reserve tank).
  EXPECT_GT(rocket["propellant"][2]["mass"].get<double>(), 0.0);
  EXPECT_EQ(rocket["status"], "landed");
  EXPECT_EQ(dump["nonfinite_calls"], 0);
}
