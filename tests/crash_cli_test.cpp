// A crash as the user sees it: a rocket falling belly-first at 300 m/s hits the ground; the run
// ends normally, the summary says CRASHED and the dump's touchdown record says so too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/cli/runner.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

TEST(CrashCli, BellyFirstImpactIsACrashNotAnError) {
  const fs::path d = fs::temp_directory_path() / ("orbhost_crash_" + std::to_string(::getpid()));
  fs::create_directories(d);
  // Lying level (pitch 0), 200 m up, falling at 300 m/s: it reaches the ground in about 0.6 s.
  std::ofstream(d / "crash.scn") << test_support::scenario(
      "KX7:tarvon_kx7\n"
      "  STATUS Flying Earth\n"
      "  POS 0.0 0.0\n"
      "  ALT 200\n"
      "  ATT 0 0 0\n"
      "  GSPEED 0 -300 0\n"
      "END\n");
  std::ostringstream out, err;
  const int rc = sim::orbhost_main({"orbhost", "run", (d / "crash.scn").string(), "--duration", "10",
                                    "--until", "landed", "--dump", (d / "end.json").string()},
                                   out, err);
  EXPECT_EQ(rc, 0) << err.str();
  EXPECT_NE(out.str().find("CRASHED"), std::string::npos) << out.str();

  std::ifstream in(d / "end.json");
  const nlohmann::json dump = nlohmann::json::parse(in);
  const nlohmann::json& rocket = dump["vessels"][0];
  EXPECT_EQ(rocket["touchdown"]["crashed"], true);
  EXPECT_NEAR(rocket["touchdown"]["tilt"].get<double>(), 90.0, 1.0);  // lying on its side
  EXPECT_LT(rocket["alt_ground"].get<double>(), 10.0);                // where it hit, not bounced up
  EXPECT_LT(dump["time"].get<double>(), 5.0);                         // --until landed ended the run
  EXPECT_EQ(dump["nonfinite_calls"], 0);
  fs::remove_all(d);
}
