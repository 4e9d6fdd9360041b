// The outputs of a campaign: runs.csv, trajectories.csv, summary.json, the failed runs' files and
// the report, and the summary printed at the end.
#include "sim/campaign/outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <sstream>

#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/page_selection.h"
#include "sim/campaign/stop_signals.h"
#include "sim/flight/run_scenario.h"
#include "sim/output/replay_page.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

std::string figure_line(const char* label, const nlohmann::json& f) {
  char buf[200];
  if (f["count"].get<int>() == 0) {
    std::snprintf(buf, sizeof buf, "  %-18s        -\n", label);
  } else {
    std::snprintf(buf, sizeof buf, "  %-18s %10.2f %10.2f %10.2f %10.2f\n", label, f["min"].get<double>(),
                  f["median"].get<double>(), f["p95"].get<double>(), f["max"].get<double>());
  }
  return buf;
}

void print_summary(std::ostream& out, const nlohmann::json& s) {
  char buf[256];
  std::snprintf(
      buf, sizeof buf, "campaign: %d runs, %d successes (%.1f %%; 95 %% interval %.1f to %.1f %%)\n",
      s["runs"].get<int>(), s["successes"].get<int>(), 100.0 * s["success_rate"].get<double>(),
      100.0 * s["success_rate_ci95"][0].get<double>(), 100.0 * s["success_rate_ci95"][1].get<double>());
  out << buf << "  outcomes:";
  for (const auto& [k, v] : s["outcomes"].items())
    if (v.get<int>() > 0) out << " " << k << " " << v.get<int>();
  out << "\n";
  if (!s["failures"].empty()) {
    out << "  failure causes:";
    for (const auto& [k, v] : s["failures"].items()) out << " " << k << " " << v.get<int>() << ";";
    out << "\n";
  }
  std::snprintf(buf, sizeof buf, "  %-18s %10s %10s %10s %10s\n", "touchdown", "min", "median", "p95", "max");
  out << buf;
  const nlohmann::json& t = s["touchdown"];
  out << figure_line("vspeed (m/s)", t["vspeed_m_s"]) << figure_line("hspeed (m/s)", t["hspeed_m_s"])
      << figure_line("tilt (deg)", t["tilt_deg"]) << figure_line("miss (m)", t["miss_m"])
      << figure_line("propellant (kg)", t["propellant_kg"])
      << figure_line("flight time (s)", t["flight_time_s"]);
}

// Whether a file orbhost wrote in DIR/failed stays: a run's scenario and log while the run failed,
// its page while it is chosen for one, the pages' shared script while there are pages. A temporary
// file is what a killed process left.
bool stays(const std::string& name, const std::map<int, std::pair<std::string, std::string>>& failed,
           const std::set<int>& pages) {
  if (name.empty() || name[0] == '.') return false;
  if (name == kReplaySharedScript) return !pages.empty();
  int index = -1;  // run_NNNNNN.EXT; an index beyond an int is no run's
  const char* digits = name.c_str() + 4;
  if (std::from_chars(digits, name.c_str() + name.size(), index).ec != std::errc()) return false;
  return fs::path(name).extension() == ".html" ? pages.count(index) != 0 : failed.count(index) != 0;
}

}  // namespace

int write_failed_replay(const fs::path& scenario, std::uint64_t seed, const nlohmann::json& campaign,
                        const std::string& modules_dir, std::ostream& err, const fs::path& page_file) {
  const bool beside = page_file.empty();
  fs::path page = page_file;
  if (beside) {
    page = scenario;
    page.replace_extension(".html");
    // A link at the page's name in the campaign's folder loses the name: nothing it points to is
    // written.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(page, ec)) && !fs::remove(page, ec))
      throw OutputError("cannot remove the link " + page.string() + ": " + ec.message());
  }
  RunOptions o;
  o.scenario = scenario.string();
  o.seed = seed;
  o.dt_s = campaign["dt_s"].get<double>();
  o.duration_s = campaign["duration_s"].get<double>();
  o.until = "landed";
  o.replay_file = page.string();
  o.replay_shared_script = beside;
  o.quiet = true;
  o.target = campaign["target"].get<std::string>();
  o.modules_dir = modules_dir;
  // Written or not: a page put in place is a new file (written whole, then renamed over the name).
  struct stat before {};
  const bool existed = ::stat(page.c_str(), &before) == 0;
  std::ostringstream out, run_err;
  int status = 0;
  try {
    status = run_scenario(o, out, run_err);
  } catch (const InputError& e) {
    run_err << "orbhost: " << e.what() << "\n";
    status = 2;
  } catch (const std::exception& e) {
    run_err << "orbhost: internal failure: " << e.what() << "\n";
    status = 1;
  }
  struct stat after {};
  const bool written = status <= 1 && ::stat(page.c_str(), &after) == 0 && S_ISREG(after.st_mode) &&
                       (!existed || after.st_ino != before.st_ino || after.st_dev != before.st_dev);
  if (written) return 0;
  // The run's own message, without its program name and its line end.
  std::string why = run_err.str();
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  if (why.rfind("orbhost: ", 0) == 0) why.erase(0, 9);
  err << "orbhost: no replay for " << scenario.filename().string() << ": "
      << excerpt(why.empty() ? "the page was not written" : why, 300) << "\n";
  return std::max(status, 1);
}

bool write_replay_shared_script(const fs::path& dir, std::ostream& err) {
  std::string script;
  try {
    script = ReplayRecorder::shared_script();
  } catch (const std::runtime_error& e) {
    err << "orbhost: no replay pages: " << excerpt(e.what(), 300) << "\n";
    return false;
  }
  write_file_atomic(dir / "failed" / kReplaySharedScript, script);
  return true;
}

void write_failed(const fs::path& dir, const std::map<int, std::pair<std::string, std::string>>& failed,
                  const std::vector<RunResult>& runs, const nlohmann::json& campaign,
                  const std::string& modules_dir, std::ostream& err) {
  const std::set<int> pages = select_replay_pages(runs);
  const fs::path failed_dir = dir / "failed";
  std::error_code ec;
  if (fs::is_symlink(failed_dir)) throw OutputError("cannot write " + failed_dir.string() + ": it is a link");
  if (fs::is_directory(failed_dir))
    for (const auto& e : fs::directory_iterator(failed_dir)) {
      const std::string name = e.path().filename().string();
      if (!is_orbhost_file(fs::path("failed") / name) || e.is_directory()) continue;
      const bool keep = stays(name, failed, pages);
      if (!keep && !fs::remove(e.path(), ec) && ec)
        throw OutputError("cannot remove " + e.path().string() + ": " + ec.message());
    }
  if (failed.empty()) {
    fs::remove(failed_dir, ec);  // only when nothing else is in it
    return;
  }
  fs::create_directories(failed_dir, ec);
  if (ec) throw OutputError("cannot create " + failed_dir.string() + ": " + ec.message());
  // Enough to fly the run again alone: its scenario (with its seed) and its host log.
  for (const auto& [index, files] : failed) {
    write_file_atomic(failed_dir / (run_name(index) + ".scn"), files.first);
    write_file_atomic(failed_dir / (run_name(index) + ".log"), files.second);
  }
  if (pages.empty() || !write_replay_shared_script(dir, err)) return;
  for (const RunResult& r : runs)
    if (pages.count(r.index) != 0 && failed.count(r.index) != 0)
      write_failed_replay(failed_dir / (run_name(r.index) + ".scn"), r.seed, campaign, modules_dir, err);
}

int write_outputs(const fs::path& dir, const nlohmann::json& campaign, const std::vector<RunResult>& runs,
                  const std::map<int, std::string>& tracks, bool report, const ReportDrawer& draw_report,
                  std::ostream& out, std::ostream& err) {
  std::ostringstream rows;
  write_runs_csv(rows, runs);
  const std::string csv = std::move(rows).str();
  // The summary comes from the rows as written, the same way a merge of shards reads them (the
  // rows read back are let go at once: a merge of a million runs holds them only here).
  const nlohmann::json summary = [&] {
    std::istringstream back(csv);
    return summarize(read_runs_csv(back, (dir / "runs.csv").string()), campaign);
  }();
  std::string traj = "index,t_s,alt_m,dist_m\n";
  for (const auto& [index, text] : tracks) traj += text;
  write_file_atomic(dir / "campaign.json", campaign.dump(2) + "\n");
  write_file_atomic(dir / "runs.csv", csv);
  write_file_atomic(dir / "trajectories.csv", traj);
  write_file_atomic(dir / "summary.json", summary.dump(2) + "\n");
  // A report of other runs never stays beside these (removed only now: should a write above fail,
  // the earlier outputs are all there).
  std::error_code ec;
  if (!fs::remove(dir / "report.html", ec) && ec)
    throw OutputError("cannot remove " + (dir / "report.html").string() + ": " + ec.message());
  print_summary(out, summary);
  // Failed runs beyond the pages written: how to get theirs.
  const size_t failures = static_cast<size_t>(
      std::count_if(runs.begin(), runs.end(), [](const RunResult& r) { return !r.success; }));
  if (const size_t pages = select_replay_pages(runs).size(); pages < failures)
    out << "  replay pages: " << pages << " of the " << failures << " failed runs (the first "
        << kFirstFailedPages << " and the worst of each cause); any other's: orbhost campaign-replay "
        << dir.string() << " RUN\n";
  if (!report) {
    out << "wrote " << (dir / "runs.csv").string()
        << " and summary.json of this shard; campaign-merge of all "
        << "shards writes the campaign's report\n";
    return 0;
  }

  const int rc = draw_report(dir, err);
  if (rc != 0 && stop_signal() != 0) {
    err << "orbhost: stopped by " << strsignal(stop_signal()) << " while drawing report.html; every run is "
        << "kept: the same command with --resume draws it\n";
    return 128 + stop_signal();
  }
  if (rc != 0) {
    err << "orbhost: report.html not written (the report script ended with status " << rc << ")\n";
    return 1;
  }
  out << "wrote " << (dir / "runs.csv").string() << ", summary.json, report.html\n";
  return 0;
}

}  // namespace sim::campaign
