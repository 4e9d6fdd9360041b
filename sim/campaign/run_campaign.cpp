// Running a campaign's runs in parallel processes, each in a world of its own, with a journal that
// a stopped campaign resumes from.
#include <sys/prctl.h>
#include <sys/stat.h>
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
#include "sim/campaign/read_folder.h"
#include "sim/campaign/stop_signals.h"
#include "sim/campaign/track_sample.h"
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

// Clears the folder the runs write their results into (DIR/.work) without following a link: the
// result files of runs that were flying when an earlier campaign in DIR was killed go, and so does
// whatever else stands at that name (a link or a file: only the name is removed, never what it
// points to). A folder holding files orbhost did not write stays, and the campaign stops.
void clear_work(const fs::path& work) {
  struct stat st {};
  if (::lstat(work.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(work.c_str()) != 0)
      throw OutputError("cannot remove " + work.string() + ": " + std::strerror(errno));
    return;
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(work, ec))
    if (is_orbhost_file(fs::path(".work") / e.path().filename())) ::unlink(e.path().c_str());
  if (::rmdir(work.c_str()) != 0)
    throw OutputError("cannot clear " + work.string() + ": " + std::strerror(errno) +
                      " (files orbhost did not write are left in it)");
}

// The folder the runs write their results into, made afresh for this campaign (mkdir neither
// follows a link nor takes a folder that is there already).
void make_work(const fs::path& work) {
  clear_work(work);
  if (::mkdir(work.c_str(), 0700) != 0)
    throw OutputError("cannot create " + work.string() + ": " + std::strerror(errno));
}

// Refuses a scenario file among the files orbhost writes in the output folder (a failed run's
// scenario, say): the campaign would replace or remove its own input.
void check_scenario_apart(const fs::path& scenario, const fs::path& out_dir) {
  std::error_code ec;
  const fs::path scn = fs::weakly_canonical(fs::absolute(scenario), ec);
  const fs::path dir = fs::weakly_canonical(fs::absolute(out_dir), ec);
  if (ec || !within(scn, dir)) return;
  if (is_orbhost_file(scn.lexically_relative(dir)))
    throw InputError(scenario.string(), 0,
                     "the scenario is one of the files orbhost writes in the output folder " +
                         out_dir.string() +
                         ", which the campaign would replace or remove: copy it out of the folder first");
}

}  // namespace

int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err) {
  std::set<int> mine;
  for (int i = 0; i < c.runs; ++i)
    if (i % plan.shard_count == plan.shard) mine.insert(i);

  // Bad input shows before any run is started: the scenario, and what the draws need of it.
  disperse_scenario(c.scenario_text, c.scenario_file.string(),
                    draw_dispersion(run_seed(c.seed, 0), c.dispersion), 6371010.0);
  check_scenario_apart(c.scenario_file, plan.out_dir);
  // A file size limit makes a write fail (reported, naming the file) rather than kill the campaign.
  ::signal(SIGXFSZ, SIG_IGN);
  nlohmann::json campaign = describe(c, tank_capacity_kg(c));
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
  if (finished.empty() && whole_bytes <= 0)
    write_file_atomic(plan.out_dir / "campaign.json", campaign.dump(2) + "\n");
  // The journal written afresh (a new file: a name linked to another file takes nothing of it) with
  // the runs kept, then appended to.
  std::string kept = header.dump() + "\n";
  for (const auto& [index, f] : finished) kept += f.entry().dump() + "\n";
  write_file_atomic(journal_file, kept);
  journal.emplace(journal_file, -1);
  const fs::path work = plan.out_dir / ".work";
  make_work(work);

  std::vector<int> todo;
  for (int i : mine)
    if (finished.count(i) == 0) todo.push_back(i);
  if (!finished.empty())
    out << "campaign: resuming: " << finished.size() << " of " << mine.size() << " runs done, " << todo.size()
        << " to fly\n";
  int successes = 0;
  for (const auto& [i, f] : finished) successes += f.result.success ? 1 : 0;
  // The failed flights whose trajectories the journal takes: the first by index among those
  // finished so far (runs finish out of order; the final journal keeps only the first overall).
  FailedTracks failed_tracks;
  for (const auto& [i, f] : finished) failed_tracks.offer(f.result);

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
          throw OutputError(std::string("cannot start a run process: ") + std::strerror(errno) + " (" +
                            std::to_string(finished.size()) + " runs kept in " + journal_file.string() +
                            "; --resume flies the others)");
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
      // A run that could not write its result, or was ended by the file size limit, failed for the
      // machine it runs on, not in its flight: the campaign stops rather than book it as failed.
      if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotWrite)
        throw OutputError("cannot write the result of run " + std::to_string(index) + " into " +
                          work.string());
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        throw OutputError("run " + std::to_string(index) + " was ended by the file size limit writing into " +
                          work.string() + " (" + std::to_string(finished.size()) + " runs kept in " +
                          journal_file.string() + "; --resume flies the others)");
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
      const bool first_failed = failed_tracks.offer(f.result);
      f.keep_track = first_failed || in_track_sample(c.seed, c.runs, index);
      if (!f.keep_track) f.track.clear();
      journal->append(f.entry().dump() + "\n");
      fs::remove(file, ec);
      successes += f.result.success ? 1 : 0;
      finished[index] = std::move(f);
      if (plan.progress) plan.progress(finished.size(), mine.size(), successes, elapsed());
    }
  } catch (...) {
    stop_runs();
    // The results of runs the journal did not take go with the campaign.
    try {
      clear_work(work);
    } catch (const std::exception&) {
    }
    if (plan.progress) err << "\n";
    throw;
  }
  stop_runs();
  if (plan.progress) err << "\n";
  std::error_code ec;
  clear_work(work);
  if (stopped_by != 0) {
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

  // The journal in the order of the runs, then the outputs from it: the trajectories of the runs
  // the campaign keeps, and those alone (a failed flight journaled with its trajectory may have
  // dropped out of the first ones since).
  std::vector<RunResult> runs;
  for (const auto& [index, f] : finished) runs.push_back(f.result);
  const std::set<int> kept_tracks = kept_track_runs(c.seed, c.runs, runs);
  std::string journal_text = header.dump() + "\n";
  std::map<int, std::string> tracks;
  std::map<int, std::pair<std::string, std::string>> failed;
  for (auto& [index, f] : finished) {
    f.keep_track = kept_tracks.count(index) != 0;
    journal_text += f.entry().dump() + "\n";
    if (f.keep_track) tracks[index] = f.track;
    if (!f.result.success) failed[index] = {f.scenario, f.log};
  }
  journal.reset();
  write_file_atomic(journal_file, journal_text);
  write_failed(plan.out_dir, failed, runs, campaign, c.host.modules_dir.string(), err);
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
