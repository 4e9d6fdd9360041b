// Running a campaign's runs in parallel processes, and writing and merging its outputs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "sim/cli/commands.h"
#include "sim/cli/runner.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw InputError(p.string(), 0, "cannot read the file");
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream o(p, std::ios::binary);
  o << text;
  if (!o.flush()) throw std::runtime_error("cannot write " + p.string());
}

std::string track_text(int index, const std::vector<TrackPoint>& track) {
  std::string s;
  char buf[128];
  for (const TrackPoint& p : track) {
    std::snprintf(buf, sizeof buf, "%d,%.2f,%.1f,%.1f\n", index, p.t_s, p.alt_m, p.dist_m);
    s += buf;
  }
  return s;
}

std::string run_name(int index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "run_%06d", index);
  return buf;
}

// What a run's process hands back through its result file.
struct Finished {
  RunResult result;
  std::string track, log, scenario;
};

// Body of a run's process: flies the run and writes its result file; never returns.
[[noreturn]] void run_child(const Config& c, int index, const fs::path& result_file) {
  nlohmann::json j;
  int status = 0;
  try {
    RunOutput o = fly_run(c, index);
    judge(o.result, c.criteria);
    std::ostringstream row;
    write_runs_csv(row, {o.result});
    std::string log;
    for (const std::string& l : o.log) log += l + "\n";
    j = {{"row", row.str()}, {"track", track_text(index, o.track)}, {"log", log}, {"scenario", o.scenario}};
  } catch (const InputError& e) {
    j = {{"input_error", e.what()}};
    status = 2;
  } catch (const std::exception& e) {
    j = {{"error", e.what()}};
    status = 1;
  }
  try {
    const fs::path tmp = result_file.string() + ".tmp";
    write_file(tmp, j.dump());
    fs::rename(tmp, result_file);
  } catch (...) {
    status = 1;
  }
  std::fflush(nullptr);
  _exit(status);
}

std::string hms(double s) {
  char buf[32];
  const int t = static_cast<int>(std::lround(std::max(0.0, s)));
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%dh%02dm", t / 3600, t / 60 % 60);
  else if (t >= 60)
    std::snprintf(buf, sizeof buf, "%dm%02ds", t / 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ds", t);
  return buf;
}

void draw_progress(std::ostream& err, size_t done, size_t total, int successes, double elapsed_s) {
  constexpr int kWidth = 30;
  const int filled = total > 0 ? static_cast<int>(kWidth * done / total) : kWidth;
  const std::string left =
      done > 0 ? hms(elapsed_s / static_cast<double>(done) * static_cast<double>(total - done)) : "?";
  char buf[200];
  std::snprintf(buf, sizeof buf, "\r[%s%s] %zu/%zu runs, %d successes, %s left ",
                std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), done, total,
                successes, left.c_str());
  err << buf << std::flush;
}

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
  std::snprintf(buf, sizeof buf, "campaign: %d runs, %d successes (%.1f %%)\n", s["runs"].get<int>(),
                s["successes"].get<int>(), 100.0 * s["success_rate"].get<double>());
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

// Writes the outputs of a set of runs (sorted by index) and draws the report.
int write_outputs(const fs::path& dir, const nlohmann::json& campaign, const std::vector<RunResult>& runs,
                  const std::map<int, std::string>& tracks, bool report, std::ostream& out,
                  std::ostream& err) {
  {
    std::ofstream csv(dir / "runs.csv");
    write_runs_csv(csv, runs);
    if (!csv.flush()) throw std::runtime_error("cannot write " + (dir / "runs.csv").string());
  }
  // The summary comes from the file as written, the same way a merge of shards reads it.
  std::ifstream back(dir / "runs.csv");
  const nlohmann::json summary = summarize(read_runs_csv(back, (dir / "runs.csv").string()), campaign);
  write_file(dir / "summary.json", summary.dump(2) + "\n");
  write_file(dir / "campaign.json", campaign.dump(2) + "\n");
  std::string traj = "index,t_s,alt_m,dist_m\n";
  for (const auto& [index, text] : tracks) traj += text;
  write_file(dir / "trajectories.csv", traj);
  print_summary(out, summary);
  if (!report) {
    out << "wrote " << (dir / "runs.csv").string()
        << " and summary.json of this shard; campaign-merge of all "
        << "shards writes the campaign's report\n";
    return 0;
  }

  const int rc = run_python_tool("campaign_report.py", {dir.string()}, err);
  if (rc != 0) {
    err << "orbhost: report.html not written (the report script ended with status " << rc << ")\n";
    return 1;
  }
  out << "wrote " << (dir / "runs.csv").string() << ", summary.json, report.html\n";
  return 0;
}

// A failed run's replay beside its scenario: the run flown again alone from that scenario with its
// seed (the same flight), as `orbhost run` does with --replay. A replay that cannot be written is
// reported; the campaign's results stand without it.
void write_failed_replay(const Config& c, const fs::path& scenario, std::uint64_t seed, std::ostream& err) {
  fs::path page = scenario;
  page.replace_extension(".html");
  char dt[32], duration[32];
  std::snprintf(dt, sizeof dt, "%.17g", c.dt_s);
  std::snprintf(duration, sizeof duration, "%.17g", c.duration_s);
  std::vector<std::string> args{"orbhost", "run",      scenario.string(), "--seed", std::to_string(seed),
                                "--dt",    dt,         "--duration",      duration, "--until",
                                "landed",  "--replay", page.string(),     "--quiet"};
  if (!c.target.empty()) args.insert(args.end(), {"--target", c.target});
  if (!c.host.modules_dir.empty()) args.insert(args.end(), {"--modules", c.host.modules_dir.string()});
  std::ostringstream out, run_err;
  if (orbhost_main(args, out, run_err) > 1 || !fs::exists(page))
    err << "orbhost: no replay for " << scenario.filename().string() << ": " << excerpt(run_err.str(), 300)
        << "\n";
}

}  // namespace

int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err) {
  std::vector<int> todo;
  for (int i = 0; i < c.runs; ++i)
    if (i % plan.shard_count == plan.shard) todo.push_back(i);

  // Bad input shows before any run is started: the scenario, and what the draws need of it.
  disperse_scenario(c.scenario_text, c.scenario_file.string(), draw_dispersion(c.seed, c.dispersion),
                    6371010.0);
  std::error_code ec;
  fs::create_directories(plan.out_dir, ec);
  if (ec || !fs::is_directory(plan.out_dir))
    throw InputError(plan.out_dir.string(), 0, "cannot create the output folder");
  const fs::path work = plan.out_dir / (".work-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::fflush(nullptr);  // nothing buffered is written twice by the run processes

  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  std::map<pid_t, int> running;
  std::map<int, Finished> finished;
  std::string input_error;
  size_t next = 0;
  int successes = 0;
  const size_t jobs = static_cast<size_t>(std::max(1, plan.jobs));
  if (plan.progress) draw_progress(err, 0, todo.size(), 0, 0.0);
  while ((next < todo.size() && input_error.empty()) || !running.empty()) {
    while (running.size() < jobs && next < todo.size() && input_error.empty()) {
      const int index = todo[next++];
      const pid_t pid = ::fork();
      if (pid < 0)
        throw std::runtime_error(std::string("cannot start a run process: ") + std::strerror(errno));
      if (pid == 0) run_child(c, index, work / (run_name(index) + ".json"));
      running[pid] = index;
    }
    int status = 0;
    const pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("waiting for a run: ") + std::strerror(errno));
    }
    const auto it = running.find(pid);
    if (it == running.end()) continue;
    const int index = it->second;
    running.erase(it);

    const fs::path file = work / (run_name(index) + ".json");
    Finished f;
    nlohmann::json j;
    if (fs::exists(file)) j = nlohmann::json::parse(read_file(file), nullptr, false);
    if (j.is_object() && j.contains("input_error")) {
      if (input_error.empty()) input_error = j["input_error"].get<std::string>();
      continue;
    }
    if (j.is_object() && j.contains("row")) {
      std::istringstream row(j["row"].get<std::string>());
      f.result = read_runs_csv(row, run_name(index)).at(0);
      f.track = j["track"].get<std::string>();
      f.log = j["log"].get<std::string>();
      f.scenario = j["scenario"].get<std::string>();
    } else {
      // The run's process died or failed inside the host: the run failed, the campaign goes on.
      f.result.index = index;
      f.result.seed = c.seed + static_cast<std::uint64_t>(index);
      f.result.draw = draw_dispersion(f.result.seed, c.dispersion);
      round_to_csv(f.result);
      f.result.outcome = "failed";
      judge(f.result, c.criteria);
      std::ostringstream why;
      if (WIFSIGNALED(status))
        why << "the run's process was ended by signal " << WTERMSIG(status) << " ("
            << strsignal(WTERMSIG(status)) << ")";
      else if (j.is_object() && j.contains("error"))
        why << "internal failure: " << j["error"].get<std::string>();
      else
        why << "the run's process ended with status " << WEXITSTATUS(status) << " and no result";
      f.log = why.str() + "\n";
      err << (plan.progress ? "\n" : "") << "orbhost: run " << index << ": " << why.str() << "\n";
    }
    fs::remove(file);
    successes += f.result.success ? 1 : 0;
    finished[index] = std::move(f);
    if (plan.progress) draw_progress(err, finished.size(), todo.size(), successes, elapsed());
  }
  if (plan.progress) err << "\n";
  fs::remove_all(work);
  if (!input_error.empty()) {
    err << "orbhost: " << input_error << "\n";
    return 2;
  }
  const double wall_s = elapsed();

  std::vector<RunResult> runs;
  std::map<int, std::string> tracks;
  const fs::path failed_dir = plan.out_dir / "failed";
  fs::remove_all(failed_dir);
  for (auto& [index, f] : finished) {
    runs.push_back(f.result);
    tracks[index] = f.track;
    if (!f.result.success) {
      // Enough to fly the run again alone: its scenario (with its seed) and its host log.
      fs::create_directories(failed_dir);
      write_file(failed_dir / (run_name(index) + ".scn"), f.scenario);
      write_file(failed_dir / (run_name(index) + ".log"), f.log);
      write_failed_replay(c, failed_dir / (run_name(index) + ".scn"), f.result.seed, err);
    }
  }
  char buf[200];
  std::snprintf(buf, sizeof buf, "campaign: %zu runs flown in %.1f s (%.2f runs/s, %zu jobs)\n", runs.size(),
                wall_s, wall_s > 0.0 ? static_cast<double>(runs.size()) / wall_s : 0.0,
                std::min(jobs, todo.size()));
  out << buf;
  nlohmann::json campaign = describe(c);
  campaign["shard"] = {plan.shard, plan.shard_count};
  // A shard's report would show a part of the campaign: the merge draws the whole.
  return write_outputs(plan.out_dir, campaign, runs, tracks, plan.shard_count == 1, out, err);
}

int merge_campaigns(const std::vector<fs::path>& dirs, const fs::path& out_dir, std::ostream& out,
                    std::ostream& err) {
  nlohmann::json campaign;
  std::map<int, RunResult> runs;
  std::map<int, std::string> tracks;
  std::vector<std::pair<fs::path, fs::path>> failed_files;
  std::set<int> shards_seen;
  int shard_count = 0;
  for (const fs::path& d : dirs) {
    nlohmann::json c = nlohmann::json::parse(read_file(d / "campaign.json"), nullptr, false);
    if (!c.is_object() || !c.contains("shard"))
      throw InputError((d / "campaign.json").string(), 0, "not the campaign.json of a campaign");
    const nlohmann::json shard = c["shard"];
    c.erase("shard");
    if (campaign.is_null()) {
      campaign = c;
    } else if (c != campaign) {
      throw InputError(
          (d / "campaign.json").string(), 0,
          "not a shard of the same campaign as " + dirs.front().string() +
              " (scenario, runs, seed, target, dispersion, criteria, duration and dt must agree)");
    }
    shard_count = shard.at(1).get<int>();
    shards_seen.insert(shard.at(0).get<int>());

    std::ifstream csv(d / "runs.csv");
    if (!csv) throw InputError((d / "runs.csv").string(), 0, "cannot read the file");
    for (RunResult& r : read_runs_csv(csv, (d / "runs.csv").string())) {
      if (runs.count(r.index) != 0)
        throw InputError((d / "runs.csv").string(), 0,
                         "run " + std::to_string(r.index) + " is in more than one shard");
      runs[r.index] = std::move(r);
    }
    std::ifstream traj(d / "trajectories.csv");
    std::string line;
    std::getline(traj, line);  // header
    while (std::getline(traj, line)) {
      const int index = std::atoi(line.c_str());
      if (runs.count(index) != 0) tracks[index] += line + "\n";
    }
    if (fs::is_directory(d / "failed"))
      for (const auto& e : fs::directory_iterator(d / "failed"))
        failed_files.emplace_back(e.path(), e.path().filename());
  }
  if (campaign.is_null()) throw InputError("campaign-merge", 0, "no shard folders given");
  for (const fs::path& d : dirs)
    if (fs::exists(out_dir) && fs::equivalent(d, out_dir))
      throw InputError(out_dir.string(), 0, "the merged output must go to a folder apart from the shards");

  const int planned = campaign.value("runs", 0);
  if (static_cast<int>(runs.size()) != planned)
    err << "orbhost: warning: the shards hold " << runs.size() << " of the campaign's " << planned
        << " runs (shards found: " << shards_seen.size() << " of " << shard_count << ")\n";

  fs::create_directories(out_dir);
  fs::remove_all(out_dir / "failed");
  if (!failed_files.empty()) fs::create_directories(out_dir / "failed");
  for (const auto& [from, name] : failed_files)
    fs::copy_file(from, out_dir / "failed" / name, fs::copy_options::overwrite_existing);
  std::vector<RunResult> sorted;
  for (auto& [index, r] : runs) sorted.push_back(r);
  campaign["shard"] = {0, 1};
  return write_outputs(out_dir, campaign, sorted, tracks, true, out, err);
}

}  // namespace sim::campaign
