// The command line of campaign-replay.
#include "sim/cli/campaign_replay_command.h"

#include <CLI/CLI.hpp>

#include "sim/campaign/engine.h"
#include "sim/cli/commands.h"

namespace sim {

std::shared_ptr<CampaignReplayCommand> add_campaign_replay_command(CLI::App& app) {
  auto c = std::make_shared<CampaignReplayCommand>();
  c->cmd = app.add_subcommand("campaign-replay", "Write the replay page of a failed run of a campaign");
  c->cmd->add_option("DIR", c->dir, "Campaign folder (of a campaign, a shard or a merge)")->required();
  c->cmd->add_option("RUN", c->run, "Index of the failed run")->required();
  c->cmd->add_option("--out", c->out_file,
                     "Write a page standing alone here (default: DIR/failed/run_NNNNNN.html, beside the "
                     "run's scenario, reading the pages' shared script)");
  c->cmd->add_option("--modules", c->modules_dir, "Folder of the modules and class configurations");
  return c;
}

int run_campaign_replay_command(const CampaignReplayCommand& c, std::ostream& out, std::ostream& err) {
  if (c.cmd == nullptr || !c.cmd->parsed()) return -1;
  return exit_status_of(
      [&] { return campaign::replay_campaign_run(c.dir, c.run, c.out_file, c.modules_dir, out, err); }, err);
}

}  // namespace sim
