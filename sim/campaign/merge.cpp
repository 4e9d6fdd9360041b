// Joining the shards of one campaign into one output folder.
#include <algorithm>
#include <csignal>
#include <optional>
#include <set>

#include "sim/campaign/engine.h"
#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/outputs.h"
#include "sim/campaign/read_folder.h"
#include "sim/campaign/track_sample.h"

namespace sim::campaign {

namespace fs = std::filesystem;

int merge_campaigns(const std::vector<fs::path>& dirs, const fs::path& out_dir, Existing existing,
                    const ReportDrawer& draw_report, std::ostream& out, std::ostream& err) {
  if (dirs.empty()) throw InputError("campaign-merge", 0, "no shard folders given");
  // A file size limit makes a write fail (reported, naming the file) rather than end the command.
  ::signal(SIGXFSZ, SIG_IGN);
  const fs::path out_abs = fs::weakly_canonical(fs::absolute(out_dir));
  for (const fs::path& d : dirs) {
    std::error_code ec;
    const fs::path in = fs::canonical(d, ec);
    if (ec) throw InputError(d.string(), 0, "cannot read the folder: " + ec.message());
    // Never into a shard: not into one (or below it), nor over one kept where the merge writes.
    if (within(out_abs, in) || within(in, out_abs / "failed") || within(in, out_abs / ".work"))
      throw InputError(out_dir.string(), 0, "the merged output must go to a folder apart from the shards");
  }
  nlohmann::json campaign;
  std::vector<RunResult> runs;
  std::map<int, std::string> tracks;
  std::map<int, std::pair<std::string, std::string>> failed;
  std::set<int> shards_seen;
  int shard_count = 0;
  for (const fs::path& d : dirs) {
    CampaignFolder f = read_campaign_folder(d, true);
    nlohmann::json c = f.campaign;
    c.erase("shard");
    if (campaign.is_null()) {
      campaign = c;
      shard_count = f.shard_count;
    } else if (c != campaign) {
      throw InputError(
          (d / "campaign.json").string(), 0,
          "not a shard of the same campaign as " + dirs.front().string() + " (" +
              differing_keys(c, campaign) +
              " differ; scenario, runs, seed, target, dispersion, criteria, duration and dt must agree)");
    } else if (f.shard_count != shard_count) {
      throw InputError((d / "campaign.json").string(), 0,
                       "a shard of a split into " + std::to_string(f.shard_count) + ", the others of " +
                           std::to_string(shard_count));
    }
    if (!shards_seen.insert(f.shard).second)
      throw InputError((d / "campaign.json").string(), 0,
                       "shard " + std::to_string(f.shard) + "/" + std::to_string(shard_count) +
                           " is in more than one shard folder");
    // The shard's own kept set holds every run of it the whole campaign keeps: the trajectories of
    // the others (a shard of an earlier orbhost holds every one) are dropped before the next shard.
    const std::set<int> shard_kept =
        kept_track_runs(campaign["seed"].get<std::uint64_t>(), campaign["runs"].get<int>(), f.runs);
    std::erase_if(f.tracks, [&](const auto& t) { return shard_kept.count(t.first) == 0; });
    // Rows in one flat list, sorted once at the end: a map of a million nodes costs a third of
    // the merge's memory.
    if (runs.empty()) runs.reserve(f.runs.size() * static_cast<size_t>(shard_count));
    for (RunResult& r : f.runs) runs.push_back(std::move(r));
    tracks.merge(f.tracks);
    failed.merge(f.failed);
  }

  std::sort(runs.begin(), runs.end(),
            [](const RunResult& a, const RunResult& b) { return a.index < b.index; });
  // Each shard's rows are its own runs (i mod N = K, checked row by row) and each shard is read
  // once: no run can come twice.
  const auto twice = std::adjacent_find(
      runs.begin(), runs.end(), [](const RunResult& a, const RunResult& b) { return a.index == b.index; });
  if (twice != runs.end())
    throw InputError("campaign-merge", 0,
                     "run " + std::to_string(twice->index) + " is in more than one shard");
  const int planned = campaign["runs"].get<int>();
  if (static_cast<int>(runs.size()) != planned)
    err << "orbhost: warning: the shards hold " << runs.size() << " of the campaign's " << planned
        << " runs (shards found: " << shards_seen.size() << " of " << shard_count << ")\n";

  std::optional<FolderLock> lock;
  prepare_folder(out_dir, "campaign.json", existing, lock);
  // The replay pages the merged report links to are the merge's own, chosen among all the shards'
  // failed runs as the campaign flown in one piece chooses them, each run flown again from its
  // scenario and seed: a page in a shard is never copied (it may be any page).
  write_failed(out_dir, failed, runs, campaign, "", err);
  // The trajectories the whole campaign keeps: each shard kept the sample's and its own first
  // failed flights, among which are the campaign's first.
  const std::set<int> kept = kept_track_runs(campaign["seed"].get<std::uint64_t>(), planned, runs);
  std::erase_if(tracks, [&](const auto& t) { return kept.count(t.first) == 0; });
  campaign["shard"] = {0, 1};
  const int rc = write_outputs(out_dir, campaign, runs, tracks, true, draw_report, out, err);
  lock->release();
  return rc;
}

}  // namespace sim::campaign
