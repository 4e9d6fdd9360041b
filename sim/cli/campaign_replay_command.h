// The command `orbhost campaign-replay DIR RUN [--out FILE]`: a failed campaign run's replay page,
// written on demand (a campaign writes the pages of a bounded number of its failed runs).
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace sim {

struct CampaignReplayCommand {
  CLI::App* cmd = nullptr;
  std::string dir, run, out_file, modules_dir;
};

// Adds the subcommand to app; the returned object holds its options.
std::shared_ptr<CampaignReplayCommand> add_campaign_replay_command(CLI::App& app);

// Runs it when it was parsed (exit status), or -1 when it was not.
int run_campaign_replay_command(const CampaignReplayCommand& c, std::ostream& out, std::ostream& err);

}  // namespace sim
