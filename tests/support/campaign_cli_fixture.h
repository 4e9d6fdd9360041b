// The fixture of the campaign command-line tests: a small campaign of short flights (a rocket with
// its legs down let go a few metres above a landing pad), flown once for the suite.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/campaign/campaign.h"
#include "sim/campaign/folder.h"
#include "sim/cli/runner.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

class CampaignCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("orbhost_campaign_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Standing upright over the pad with the legs down; its origin rests 18.93 m above the ground
    // on the extended legs, so ALT 19-20.5 is a drop of up to 1.6 m.
    std::ofstream(dir_ / "drop.scn") << test_support::scenario(
        "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 20\n  ATT 0 90 0\n"
        "  GSPEED 0 0 0\n  LEG 2 1.0\nEND\n"
        "Pad:dorrick\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\nEND\n");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // The whole campaign, flown once for the tests that look at it.
  static int fly_whole() {
    if (whole_status_ < 0) {
      std::vector<std::string> args = campaign("whole", {"--jobs", "2"});
      args.insert(args.begin(), "orbhost");
      std::ostringstream out, err;
      whole_status_ = sim::orbhost_main(args, out, err);
      whole_err_ = err.str();
    }
    return whole_status_;
  }

  int orbhost(std::vector<std::string> args) {
    args.insert(args.begin(), "orbhost");
    out_.str("");
    err_.str("");
    return sim::orbhost_main(args, out_, err_);
  }

  // The campaign of these tests, written into dir_/out.
  static std::vector<std::string> campaign(const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"campaign",   (dir_ / "drop.scn").string(),
                               "--runs",     "8",
                               "--out",      (dir_ / out).string(),
                               "--seed",     "2",
                               "--alt",      "19:20.5",
                               "--offset",   "0:60",
                               "--vspeed",   "0:4",
                               "--wind",     "0:12",
                               "--duration", "20",
                               "--quiet"};
    if (std::find(extra.begin(), extra.end(), "--target") == extra.end())
      a.insert(a.end(), {"--target", "Pad"});
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  static fs::path dir_;
  static int whole_status_;
  static std::string whole_err_;
  std::ostringstream out_, err_;
};

fs::path CampaignCli::dir_;
int CampaignCli::whole_status_ = -1;
std::string CampaignCli::whole_err_;

}  // namespace
