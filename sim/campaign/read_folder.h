// A campaign folder as a merge or a comparison reads it: everything checked against its
// campaign.json.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

struct CampaignFolder {
  std::filesystem::path dir;
  nlohmann::json campaign;
  int shard = 0, shard_count = 1;
  std::vector<RunResult> runs;
  std::map<int, std::string> tracks;
  std::map<int, std::pair<std::string, std::string>> failed;  // scenario and log of failed runs
};

// Reads and checks the campaign.json of folder dir: every parameter of the type and in the range the
// campaign command gives it. Throws InputError naming the file and line.
nlohmann::json read_campaign_json(const std::filesystem::path& dir);

// Reads folder d (its trajectories too with with_tracks). Throws InputError naming the file and
// line of anything wrong.
CampaignFolder read_campaign_folder(const std::filesystem::path& d, bool with_tracks);

// Whether path p is folder d or inside it.
bool within(const std::filesystem::path& p, const std::filesystem::path& d);

}  // namespace sim::campaign
