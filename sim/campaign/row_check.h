// The checks a row of a campaign's results passes before a merge or a resume takes it: every row
// and trajectory line read back must be one the campaign could have written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

// The check of each run read against the campaign's parameters (a campaign.json object, already
// checked for its form): its index one of the campaign's and of its shard and met once, its seed
// the campaign's seed of that run, its draws within their ranges, its flight time within the
// campaign's duration, its propellant within what the tanks hold, its touchdown point at its miss distance,
// its success and causes those the limits give. Throws InputError naming `file` and the line it is given.
RowCheck campaign_row_check(const nlohmann::json& campaign, const std::string& file);

// Reads one line of trajectories.csv ("INDEX,T_S,ALT_M,DIST_M", finite, the distance not
// negative) into its run's index; false for a line of any other form.
bool read_track_line(const std::string& line, int& index);

}  // namespace sim::campaign
