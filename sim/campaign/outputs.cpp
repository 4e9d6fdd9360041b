// The outputs of a campaign: runs.csv, trajectories.csv, summary.json, the failed runs' files and
// the report, and the summary printed at the end.
#include "sim/campaign/outputs.h"

#include <cstring>
#include <sstream>

#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/stop_signals.h"
#include "sim/flight/run_scenario.h"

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

}  // namespace

// A failed run's replay beside its scenario: the run flown again alone from that scenario with its
// seed (the same flight), as `orbhost run` does with --replay. A replay that cannot be written is
// reported; the campaign's results stand without it.
void write_failed_replay(const fs::path& scenario, std::uint64_t seed, const nlohmann::json& campaign,
                         const std::string& modules_dir, std::ostream& err) {
  fs::path page = scenario;
  page.replace_extension(".html");
  RunOptions o;
  o.scenario = scenario.string();
  o.seed = seed;
  o.dt_s = campaign["dt_s"].get<double>();
  o.duration_s = campaign["duration_s"].get<double>();
  o.until = "landed";
  o.replay_file = page.string();
  o.quiet = true;
  o.target = campaign["target"].get<std::string>();
  o.modules_dir = modules_dir;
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
  if (status > 1 || !fs::exists(page))
    err << "orbhost: no replay for " << scenario.filename().string() << ": " << excerpt(run_err.str(), 300)
        << "\n";
}

void write_failed(const fs::path& dir, const std::map<int, std::pair<std::string, std::string>>& failed) {
  const fs::path failed_dir = dir / "failed";
  std::error_code ec;
  if (fs::is_symlink(failed_dir)) throw OutputError("cannot write " + failed_dir.string() + ": it is a link");
  if (fs::is_directory(failed_dir))
    for (const auto& e : fs::directory_iterator(failed_dir)) {
      const std::string name = e.path().filename().string();
      if (!is_orbhost_file(fs::path("failed") / name) || e.is_directory()) continue;
      const int index = std::atoi(name.c_str() + 4);
      if (failed.count(index) == 0 && !fs::remove(e.path(), ec) && ec)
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
}

int write_outputs(const fs::path& dir, const nlohmann::json& campaign, const std::vector<RunResult>& runs,
                  const std::map<int, std::string>& tracks, bool report, const ReportDrawer& draw_report,
                  std::ostream& out, std::ostream& err) {
  std::ostringstream csv;
  write_runs_csv(csv, runs);
  // The summary comes from the rows as written, the same way a merge of shards reads them.
  std::istringstream back(csv.str());
  const nlohmann::json summary = summarize(read_runs_csv(back, (dir / "runs.csv").string()), campaign);
  std::string traj = "index,t_s,alt_m,dist_m\n";
  for (const auto& [index, text] : tracks) traj += text;
  write_file_atomic(dir / "campaign.json", campaign.dump(2) + "\n");
  write_file_atomic(dir / "runs.csv", csv.str());
  write_file_atomic(dir / "trajectories.csv", traj);
  write_file_atomic(dir / "summary.json", summary.dump(2) + "\n");
  // A report of other runs never stays beside these (removed only now: should a write above fail,
  // the earlier outputs are all there).
  std::error_code ec;
  if (!fs::remove(dir / "report.html", ec) && ec)
    throw OutputError("cannot remove " + (dir / "report.html").string() + ": " + ec.message());
  print_summary(out, summary);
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
