// Running a campaign's runs in parallel processes, each in a world of its own, with a journal that
// a stopped campaign resumes from.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "sim/campaign/engine.h"
#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/outputs.h"
#include "sim/campaign/stop_signals.h"
#include "sim/flight/run_scenario.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

// Exit status of a run's process that could not write its result file (the disk is full, ...):
// the campaign stops, rather than count the run as failed.
constexpr int kCannotWrite = 3;

// Body of a run's process: flies the run and writes its result file; never returns.
[[noreturn]] void run_child(const Config& c, int index, const fs::path& result_file, pid_t parent) {
  // The run dies with the campaign, even one killed outright; the stop signals end it at once.
  reset_stop_signals();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) _exit(1);
  nlohmann::json j;
  int status = 0;
  try {
    RunOutput o = fly_run(c, index);
    judge(o.result, c.criteria);
    std::string log;
    for (const std::string& l : o.log) log += l + "\n";
    j = {{"row", csv_row(o.result)},
         {"track", track_text(index, o.track)},
         {"log", log},
         {"scenario", o.scenario}};
  } catch (const InputError& e) {
    j = {{"input_error", e.what()}};
    status = 2;
  } catch (const std::exception& e) {
    j = {{"error", e.what()}};
    status = 1;
  }
  try {
    write_file_atomic(result_file, j.dump());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\norbhost: run %d: %s\n", index, e.what());
    status = kCannotWrite;
  }
  std::fflush(nullptr);
  _exit(status);
}

// Removes the result files of runs that were flying when an earlier campaign in DIR was killed.
void clear_work(const fs::path& work) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(work)))
    for (const auto& e : fs::directory_iterator(work))
      if (is_orbhost_file(fs::path(".work") / e.path().filename())) fs::remove(e.path(), ec);
  fs::create_directories(work, ec);
  if (ec) throw OutputError("cannot create " + work.string() + ": " + ec.message());
}

// A failed run's replay beside its scenario: the run flown again alone from that scenario with its
// seed (the same flight), as `orbhost run` does with --replay. A replay that cannot be written is
// reported; the campaign's results stand without it.
void write_failed_replay(const Config& c, const fs::path& scenario, std::uint64_t seed, std::ostream& err) {
  fs::path page = scenario;
  page.replace_extension(".html");
  RunOptions o;
  o.scenario = scenario.string();
  o.seed = seed;
  o.dt_s = c.dt_s;
  o.duration_s = c.duration_s;
  o.until = "landed";
  o.replay_file = page.string();
  o.quiet = true;
  o.target = c.target;
  o.modules_dir = c.host.modules_dir.string();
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

}  // namespace

int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err) {
  std::set<int> mine;
  for (int i = 0; i < c.runs; ++i)
    if (i % plan.shard_count == plan.shard) mine.insert(i);

  // Bad input shows before any run is started: the scenario, and what the draws need of it.
  disperse_scenario(c.scenario_text, c.scenario_file.string(),
                    draw_dispersion(run_seed(c.seed, 0), c.dispersion), 6371010.0);
  nlohmann::json campaign = describe(c);
  campaign["shard"] = {plan.shard, plan.shard_count};
  const nlohmann::json header = journal_header(campaign, c);

  std::optional<FolderLock> lock;
  const bool existed = prepare_folder(plan.out_dir, "campaign.json", plan.existing, lock);
  const fs::path journal_file = plan.out_dir / kJournal;
  std::map<int, Finished> finished;
  long long whole_bytes = -1;
  if (existed && plan.existing == Existing::resume) {
    const auto j = nlohmann::json::parse(read_input_file(plan.out_dir / "campaign.json"), nullptr, false);
    if (j != campaign)
      throw InputError((plan.out_dir / "campaign.json").string(), 0,
                       "--resume: the campaign in the folder was started with other parameters (" +
                           (j.is_object() ? differing_keys(j, campaign) : std::string("unreadable")) + ")");
    if (!fs::exists(fs::symlink_status(journal_file)))
      throw InputError(
          journal_file.string(), 0,
          "--resume: the folder has no journal (written by campaign-merge?); nothing to continue");
    finished = read_journal(journal_file, header, mine, whole_bytes);
  }
  std::optional<AppendFile> journal;
  if (finished.empty() && whole_bytes <= 0) {
    write_file_atomic(plan.out_dir / "campaign.json", campaign.dump(2) + "\n");
    write_file_atomic(journal_file, header.dump() + "\n");
  }
  journal.emplace(journal_file, whole_bytes);
  const fs::path work = plan.out_dir / ".work";
  clear_work(work);

  std::vector<int> todo;
  for (int i : mine)
    if (finished.count(i) == 0) todo.push_back(i);
  if (!finished.empty())
    out << "campaign: resuming: " << finished.size() << " of " << mine.size() << " runs done, " << todo.size()
        << " to fly\n";
  int successes = 0;
  for (const auto& [i, f] : finished) successes += f.result.success ? 1 : 0;

  const StopSignals signals;
  std::fflush(nullptr);  // nothing buffered is written twice by the run processes
  const pid_t self = ::getpid();
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  std::map<pid_t, int> running;
  std::string input_error;
  size_t next = 0;
  const size_t jobs = static_cast<size_t>(std::max(1, plan.jobs));
  // Ends the runs still flying and waits for them: none outlives the campaign.
  auto stop_runs = [&] {
    for (const auto& [pid, index] : running) ::kill(pid, SIGTERM);
    for (const auto& [pid, index] : running) {
      int st = 0;
      while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }
    running.clear();
  };
  int stopped_by = 0;
  try {
    if (plan.progress) plan.progress(finished.size(), mine.size(), successes, 0.0);
    while ((next < todo.size() && input_error.empty()) || !running.empty()) {
      if (stop_signal() != 0) {
        stopped_by = stop_signal();
        break;
      }
      while (running.size() < jobs && next < todo.size() && input_error.empty()) {
        const int index = todo[next++];
        const pid_t pid = ::fork();
        if (pid < 0)
          throw std::runtime_error(std::string("cannot start a run process: ") + std::strerror(errno));
        if (pid == 0) run_child(c, index, work / (run_name(index) + ".json"), self);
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
      if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotWrite)
        throw OutputError("cannot write the result of run " + std::to_string(index) + " into " +
                          work.string());
      if (WIFSIGNALED(status) && is_stop_signal(WTERMSIG(status))) {
        // A run stopped from outside (Ctrl-C reaches the whole process group): the campaign stops.
        stopped_by = WTERMSIG(status);
        break;
      }
      Finished f;
      nlohmann::json j;
      std::error_code ec;
      if (fs::exists(file, ec)) j = nlohmann::json::parse(read_input_file(file), nullptr, false);
      if (j.is_object() && j.contains("input_error")) {
        if (input_error.empty()) input_error = j["input_error"].get<std::string>();
        continue;
      }
      if (j.is_object() && j.contains("row")) {
        f.row = j["row"].get<std::string>();
        f.result = parse_row(f.row, run_name(index), 0);
        f.track = j["track"].get<std::string>();
        f.log = j["log"].get<std::string>();
        f.scenario = j["scenario"].get<std::string>();
      } else {
        // The run's process died or failed inside the host: the run failed, the campaign goes on.
        f.result.index = index;
        f.result.seed = run_seed(c.seed, index);
        f.result.draw = draw_dispersion(f.result.seed, c.dispersion);
        round_to_csv(f.result);
        f.result.outcome = "failed";
        judge(f.result, c.criteria);
        f.row = csv_row(f.result);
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
      journal->append(f.entry().dump() + "\n");
      fs::remove(file, ec);
      successes += f.result.success ? 1 : 0;
      finished[index] = std::move(f);
      if (plan.progress) plan.progress(finished.size(), mine.size(), successes, elapsed());
    }
  } catch (...) {
    stop_runs();
    if (plan.progress) err << "\n";
    throw;
  }
  stop_runs();
  if (plan.progress) err << "\n";
  std::error_code ec;
  if (stopped_by == 0) fs::remove_all(work, ec);
  if (stopped_by != 0) {
    clear_work(work);
    err << "orbhost: stopped by " << strsignal(stopped_by) << ": " << finished.size() << " of the "
        << mine.size() << " runs are kept in " << journal_file.string()
        << "; the same command with --resume flies the other " << mine.size() - finished.size() << "\n";
    return 128 + stopped_by;
  }
  if (!input_error.empty()) {
    // Bad input found by a run: a folder this command made a campaign folder of is left as it was.
    if (!existed && finished.empty()) {
      journal.reset();
      for (const char* name : {kJournal, "campaign.json"}) fs::remove(plan.out_dir / name, ec);
    }
    err << "orbhost: " << input_error << "\n";
    return 2;
  }
  const double wall_s = elapsed();

  // The journal in the order of the runs, then the outputs from it.
  std::string journal_text = header.dump() + "\n";
  std::vector<RunResult> runs;
  std::map<int, std::string> tracks;
  std::map<int, std::pair<std::string, std::string>> failed;
  for (const auto& [index, f] : finished) {
    journal_text += f.entry().dump() + "\n";
    runs.push_back(f.result);
    tracks[index] = f.track;
    if (!f.result.success) failed[index] = {f.scenario, f.log};
  }
  journal.reset();
  write_file_atomic(journal_file, journal_text);
  write_failed(plan.out_dir, failed);
  for (const auto& [index, files] : failed)
    write_failed_replay(c, plan.out_dir / "failed" / (run_name(index) + ".scn"),
                        finished.at(index).result.seed, err);
  char buf[200];
  std::snprintf(buf, sizeof buf, "campaign: %zu runs flown in %.1f s (%.2f runs/s, %zu jobs)\n", todo.size(),
                wall_s, wall_s > 0.0 ? static_cast<double>(todo.size()) / wall_s : 0.0,
                std::min(jobs, std::max<size_t>(todo.size(), 1)));
  out << buf;
  // A shard's report would show a part of the campaign: the merge draws the whole.
  const int rc =
      write_outputs(plan.out_dir, campaign, runs, tracks, plan.shard_count == 1, plan.draw_report, out, err);
  lock->release();
  return rc;
}

}  // namespace sim::campaign
