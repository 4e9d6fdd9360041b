// A failed run's replay page on demand: the campaign keeps the scenario and log of every failed run
// but the pages of a bounded number; `orbhost campaign-replay` flies any of the others again.
#include <charconv>
#include <optional>

#include "sim/campaign/engine.h"
#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/outputs.h"
#include "sim/campaign/read_folder.h"

namespace sim::campaign {

namespace fs = std::filesystem;

int replay_campaign_run(const fs::path& dir, const std::string& run, const fs::path& out_file,
                        const std::string& modules_dir, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw InputError(dir.string(), 0, "no such campaign folder");
  const nlohmann::json campaign = read_campaign_json(dir);
  const int runs = campaign["runs"].get<int>();
  int index = -1;
  const char* end = run.data() + run.size();
  const auto parsed = std::from_chars(run.data(), end, index);
  if (run.empty() || run[0] == '-' || parsed.ec != std::errc() || parsed.ptr != end || index >= runs)
    throw InputError("campaign-replay", 0,
                     "RUN is the index of one of the campaign's " + std::to_string(runs) + " runs (0 to " +
                         std::to_string(runs - 1) + "), got '" + excerpt(run) + "'");
  const int shard = campaign["shard"][0].get<int>(), shards = campaign["shard"][1].get<int>();
  if (index % shards != shard)
    throw InputError((dir / "campaign.json").string(), 0,
                     "run " + std::to_string(index) + " is not one of this folder's shard " +
                         std::to_string(shard) + "/" + std::to_string(shards) + ": its page comes from " +
                         "the folder of shard " + std::to_string(index % shards) + " or of the merge");
  const fs::path scenario = dir / "failed" / (run_name(index) + ".scn");
  if (!fs::exists(fs::symlink_status(scenario, ec)))
    throw InputError(scenario.string(), 0,
                     "no such file: run " + std::to_string(index) +
                         " did not fail (a campaign keeps the scenario of each failed run alone)");
  read_input_file(scenario);  // a regular file, never read through a link
  const std::uint64_t seed = run_seed(campaign["seed"].get<std::uint64_t>(), index);

  if (!out_file.empty()) {
    // A page standing alone, never among the campaign's own files (the campaign would replace or
    // remove it).
    const fs::path page = fs::weakly_canonical(fs::absolute(out_file), ec);
    if (within(page, fs::weakly_canonical(fs::absolute(dir), ec)))
      throw InputError(out_file.string(), 0,
                       "--out names a file in the campaign folder; without --out the page goes there, "
                       "beside the run's scenario");
    const int status = write_failed_replay(scenario, seed, campaign, modules_dir, err, out_file);
    if (status == 0) out << "wrote " << out_file.string() << "\n";
    return status;
  }
  // Into the folder, with the script its pages share, while no other orbhost writes there.
  std::optional<FolderLock> lock;
  lock.emplace(dir);
  if (!write_replay_shared_script(dir, err)) return 1;
  const int status = write_failed_replay(scenario, seed, campaign, modules_dir, err);
  lock->release();
  if (status == 0) out << "wrote " << (dir / "failed" / (run_name(index) + ".html")).string() << "\n";
  return status;
}

}  // namespace sim::campaign
