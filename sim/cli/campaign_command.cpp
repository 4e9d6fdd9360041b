// Running a campaign's runs in parallel processes, and writing and merging its outputs.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "sim/cli/campaign_folder.h"
#include "sim/cli/commands.h"
#include "sim/flight/run_scenario.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

// Writes one CSV line per point, with two decimals for time and one for altitude and distance: run
// 7 at t 1.234, altitude 500.06 and distance 3 gives '7,1.23,500.1,3.0'. There is no header here;
// whoever assembles trajectories.csv adds it once.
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
  // Padded to six digits so that names sort by index up to 999999: run 42 is 'run_000042'.
  // write_failed reads the index back after the four-character 'run_'.
  std::snprintf(buf, sizeof buf, "run_%06d", index);
  return buf;
}

// The runs.csv row of one run (without the header).
std::string csv_row(const RunResult& r) {
  std::ostringstream os;
  // Goes through the same writer as runs.csv and drops everything up to the first newline (the
  // header), so the row matches what a whole file would hold.
  write_runs_csv(os, {r});
  const std::string s = os.str();
  return s.substr(s.find('\n') + 1);
}

RunResult parse_row(const std::string& row, const std::string& file, int line) {
  std::ostringstream text;
  // The writer's own header, produced from an empty table, is put before the row so that
  // read_runs_csv applies exactly its usual checks. A row that yields no record, or more than one,
  // is refused.
  write_runs_csv(text, {});
  std::istringstream is(text.str() + row);
  const auto rows = read_runs_csv(is, file);
  if (rows.size() != 1) throw InputError(file, line, "expected one row of runs.csv");
  return rows.front();
}

// What a run hands back, as kept in the journal: its runs.csv row, its trajectory, and for a
// failed run its dispersed scenario and host log.
struct Finished {
  // Both the parsed result and its row text are kept: the journal stores the text as written, and
  // the counts and the judging use the result.
  RunResult result;
  std::string row, track, log, scenario;

  nlohmann::json entry() const {
    nlohmann::json j = {{"index", result.index}, {"row", row}, {"track", track}};
    // Only a failed run carries its log and dispersed scenario, because DIR/failed needs them to
    // fly the run again. A successful run's entry holds just its index, row and track.
    if (!result.success) {
      j["log"] = log;
      j["scenario"] = scenario;
    }
    return j;
  }
};

// Exit status of a run's process that could not write its result file (the disk is full, ...):
// the campaign stops, rather than count the run as failed.
constexpr int kCannotWrite = 3;

// The signal that asked the campaign to stop (SIGINT, SIGTERM, SIGHUP), or 0.
volatile std::sig_atomic_t g_stop_signal = 0;
// Only stores the number. 0 means no stop signal was caught.
extern "C" void on_stop_signal(int sig) { g_stop_signal = sig; }
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Catches the stop signals while it lives, without restarting the call they interrupt (a wait
// returns and the campaign stops its runs); the former handlers come back after. A signal the
// campaign was started ignoring (nohup, a background job of a script) stays ignored.
class StopSignals {
 public:
  // Cleared first so that a signal caught by an earlier StopSignals in this process does not stop
  // this campaign.
  StopSignals() {
    g_stop_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    // sa_flags stays zero, so there is no SA_RESTART: waitpid fails with EINTR and the loop sees
    // the flag.
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], nullptr, &old_[i]);
      // The former action is saved for every signal, including one that is left ignored, so the
      // destructor can put all of them back.
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kStopSignals[i], &sa, nullptr);
    }
  }
  ~StopSignals() {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) ::sigaction(kStopSignals[i], &old_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  // One slot per stop signal, in the order of kStopSignals.
  struct sigaction old_[std::size(kStopSignals)];
};

// Body of a run's process: flies the run and writes its result file; never returns.
[[noreturn]] void run_child(const Config& c, int index, const fs::path& result_file, pid_t parent) {
  // The run dies with the campaign, even one killed outright; the stop signals end it at once.
  reset_stop_signals();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died between fork and prctl, the death signal will never come, so the run's
  // process ends at once instead of flying an orphan run.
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
    // Bad input (status 2) is kept apart from an internal failure (status 1). The parent stops
    // starting runs on the first, and books a failed run on the second.
    j = {{"input_error", e.what()}};
    status = 2;
  } catch (const std::exception& e) {
    j = {{"error", e.what()}};
    status = 1;
  }
  try {
    // The row, trajectory and log reach the parent through this file, not through the exit status.
    // A write that fails is reported by its own status, so the parent can tell a machine fault
    // apart from a failed flight.
    write_file_atomic(result_file, j.dump());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\norbhost: run %d: %s\n", index, e.what());
    status = kCannotWrite;
  }
  // _exit skips stdio's flushing, so buffered output is flushed by hand. Using exit instead would
  // also run handlers inherited from the parent.
  std::fflush(nullptr);
  _exit(status);
}

std::string hms(double s) {
  char buf[32];
  // Rounds to whole seconds and clamps at zero: 3725 s gives '1h02m' (the seconds are dropped),
  // 125 s gives '2m05s', and 42.6 s gives '43s'.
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
  // Integer arithmetic: 7 runs done of 20 fills 30*7/20 = 10 marks. With no runs at all, the bar
  // is full.
  const int filled = total > 0 ? static_cast<int>(kWidth * done / total) : kWidth;
  // The time left extrapolates the mean time per run so far: 40 s for 10 of 50 runs gives 4 s
  // times 40 = 160 s, shown as '2m40s'. It shows '?' until a run finishes.
  const std::string left =
      done > 0 ? hms(elapsed_s / static_cast<double>(done) * static_cast<double>(total - done)) : "?";
  char buf[200];
  // Starts with a carriage return and ends without a newline, so each call overwrites the bar on a
  // terminal. The callers print the newline when the bar is done.
  std::snprintf(buf, sizeof buf, "\r[%s%s] %zu/%zu runs, %d successes, %s left ",
                std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), done, total,
                successes, left.c_str());
  err << buf << std::flush;
}

std::string figure_line(const char* label, const nlohmann::json& f) {
  char buf[200];
  // A figure with count 0 prints a dash instead of four columns. min, median, p95 and max are read
  // only when the count is not zero, so a summary may leave them out then.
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
  // The rates in the summary are fractions and are printed as percentages: 0.873 shows as 87.3 %.
  std::snprintf(
      buf, sizeof buf, "campaign: %d runs, %d successes (%.1f %%; 95 %% interval %.1f to %.1f %%)\n",
      s["runs"].get<int>(), s["successes"].get<int>(), 100.0 * s["success_rate"].get<double>(),
      100.0 * s["success_rate_ci95"][0].get<double>(), 100.0 * s["success_rate_ci95"][1].get<double>());
  out << buf << "  outcomes:";
  // Outcomes with a zero count are left off the line. Every failure cause is printed, each
  // followed by ';'.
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

// The campaign parameters that differ between two campaign.json objects, named.
std::string differing_keys(const nlohmann::json& a, const nlohmann::json& b) {
  // Gives the keys of a that b lacks or holds with another value, then the keys found only in b.
  // Whole values are compared, so one changed limit is named as 'criteria'. The result is empty
  // when the objects are equal.
  std::string keys;
  for (const auto& [k, v] : a.items())
    if (!b.contains(k) || b[k] != v) keys += (keys.empty() ? "" : ", ") + k;
  for (const auto& [k, v] : b.items())
    if (!a.contains(k)) keys += (keys.empty() ? "" : ", ") + k;
  return keys;
}

// Writes the failed runs' scenarios and logs into DIR/failed, and removes those of runs that no
// longer failed (orbhost's own files only).
void write_failed(const fs::path& dir, const std::map<int, std::pair<std::string, std::string>>& failed) {
  const fs::path failed_dir = dir / "failed";
  std::error_code ec;
  // A link at DIR/failed is refused rather than followed, so nothing is written or removed through
  // it.
  if (fs::is_symlink(failed_dir)) throw OutputError("cannot write " + failed_dir.string() + ": it is a link");
  if (fs::is_directory(failed_dir))
    for (const auto& e : fs::directory_iterator(failed_dir)) {
      const std::string name = e.path().filename().string();
      // Only names the program writes there are touched; subfolders and other files a user put in
      // failed/ stay.
      if (!is_orbhost_file(fs::path("failed") / name) || e.is_directory()) continue;
      // The index is read after 'run_': 'run_000042.log' gives 42. The .scn and .log of a run that
      // still fails are overwritten below.
      const int index = std::atoi(name.c_str() + 4);
      // remove returns false with no error code for a file that is already gone, which is not
      // treated as an error.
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

// Writes the outputs of a set of runs (sorted by index) and draws the report.
int write_outputs(const fs::path& dir, const nlohmann::json& campaign, const std::vector<RunResult>& runs,
                  const std::map<int, std::string>& tracks, bool report, std::ostream& out,
                  std::ostream& err) {
  std::ostringstream csv;
  write_runs_csv(csv, runs);
  // The summary comes from the rows as written, the same way a merge of shards reads them.
  std::istringstream back(csv.str());
  const nlohmann::json summary = summarize(read_runs_csv(back, (dir / "runs.csv").string()), campaign);
  // The map is keyed by index, so the trajectories come out in run order. Each text brings its own
  // lines and newlines.
  std::string traj = "index,t_s,alt_m,dist_m\n";
  for (const auto& [index, text] : tracks) traj += text;
  // campaign.json is written here too, so a merged folder gets the shard value its caller set.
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

  // The report is drawn by a Python script from the files just written. If a stop signal was
  // caught meanwhile (while run_campaign's StopSignals lives), a failed script counts as a stop.
  const int rc = run_python_tool("campaign_report.py", {dir.string()}, err);
  if (rc != 0 && g_stop_signal != 0) {
    err << "orbhost: stopped by " << strsignal(g_stop_signal) << " while drawing report.html; every run is "
        << "kept: the same command with --resume draws it\n";
    // 128 plus the signal number, as a shell reports a process a signal ended: SIGINT (2) gives
    // 130.
    return 128 + g_stop_signal;
  }
  if (rc != 0) {
    err << "orbhost: report.html not written (the report script ended with status " << rc << ")\n";
    return 1;
  }
  out << "wrote " << (dir / "runs.csv").string() << ", summary.json, report.html\n";
  return 0;
}

// The journal of a campaign, DIR/journal.jsonl: a first line with the campaign's parameters and
// scenario text, then one line per finished run (Finished::entry), appended and flushed to the
// disk as the run finishes, in the order the runs finish. A complete campaign rewrites it in the
// order of the runs, so that it is the same however the campaign was flown.
constexpr const char* kJournal = "journal.jsonl";

nlohmann::json journal_header(const nlohmann::json& campaign, const Config& c) {
  // The scenario text is kept whole beside the parameters, so a resume compares the text itself,
  // not just the scenario's name.
  return {{"campaign", campaign}, {"scenario_text", c.scenario_text}};
}

// Reads the journal of a campaign to resume: the runs it holds, and the length of its whole lines
// (a line cut by a kill is dropped). Throws InputError when it belongs to another campaign or a
// line other than the last is damaged.
std::map<int, Finished> read_journal(const fs::path& file, const nlohmann::json& header,
                                     const std::set<int>& runs, long long& whole_bytes) {
  const std::string text = read_input_file(file);
  std::map<int, Finished> done;
  size_t pos = 0;
  int line = 0;
  // Set to 0 on entry, so the caller sees 0 instead of its -1 whenever a journal was read, even
  // one with no whole line.
  whole_bytes = 0;
  while (pos < text.size()) {
    ++line;
    const size_t end = text.find('\n', pos);
    // The loop stops at the first line without a newline, so whole_bytes ends at the last newline.
    if (end == std::string::npos) break;  // cut by a kill: that run flies again
    // Parsed without exceptions: a damaged line becomes a discarded value, and the checks below
    // turn it into an InputError that names the line.
    const auto j = nlohmann::json::parse(text.substr(pos, end - pos), nullptr, false);
    pos = end + 1;
    if (line == 1) {
      if (!j.is_object() || !j.contains("campaign"))
        throw InputError(file.string(), 1, "not the journal of a campaign");
      // Both the parameters and the scenario text must match; otherwise the runs of two campaigns,
      // or of an edited scenario, would be mixed.
      if (j["campaign"] != header["campaign"])
        throw InputError(file.string(), 1,
                         "--resume: the campaign in the folder was started with other parameters (" +
                             differing_keys(j["campaign"], header["campaign"]) + ")");
      if (j.value("scenario_text", "") != header["scenario_text"])
        throw InputError(file.string(), 1,
                         "--resume: the scenario text differs from the one the campaign was started with");
    } else {
      Finished f;
      try {
        // at() throws on a missing key and get() on a wrong type. Both are caught below and
        // reported as a damaged line with its number.
        f.row = j.at("row").get<std::string>();
        f.track = j.at("track").get<std::string>();
        f.result = parse_row(f.row, file.string(), line);
        f.log = j.value("log", "");
        f.scenario = j.value("scenario", "");
      } catch (const nlohmann::json::exception&) {
        throw InputError(file.string(), line, "damaged journal line");
      }
      // The entry's index must equal its row's index and be one of this shard's runs; otherwise
      // the whole journal is refused.
      if (runs.count(f.result.index) == 0 || j.value("index", -1) != f.result.index)
        throw InputError(file.string(), line, "a run that is not one of this campaign's");
      // emplace keeps the first entry when an index appears twice.
      done.emplace(f.result.index, std::move(f));
    }
    // Counts bytes through the end of the last whole line: lines of 100 and 300 bytes (newlines
    // included) followed by a cut line give 400.
    whole_bytes = static_cast<long long>(pos);
  }
  // Only an empty file is refused here. A first line with no newline leaves line at 1 and
  // whole_bytes at 0, and run_campaign then writes both files afresh.
  if (line == 0) throw InputError(file.string(), 0, "the journal is empty");
  return done;
}

// Removes the result files of runs that were flying when an earlier campaign in DIR was killed.
void clear_work(const fs::path& work) {
  std::error_code ec;
  // symlink_status means a link at .work is not followed. Only a real folder is emptied, and only
  // of the program's own files.
  if (fs::is_directory(fs::symlink_status(work)))
    for (const auto& e : fs::directory_iterator(work))
      if (is_orbhost_file(fs::path(".work") / e.path().filename())) fs::remove(e.path(), ec);
  // Does nothing to a folder that is already there, so the folder is kept empty of old results and
  // is made when absent.
  fs::create_directories(work, ec);
  if (ec) throw OutputError("cannot create " + work.string() + ": " + ec.message());
}

// A failed run's replay beside its scenario: the run flown again alone from that scenario with its
// seed (the same flight), as `orbhost run` does with --replay. A replay that cannot be written is
// reported; the campaign's results stand without it.
void write_failed_replay(const Config& c, const fs::path& scenario, std::uint64_t seed, std::ostream& err) {
  fs::path page = scenario;
  // The page sits beside the scenario with .html in place of .scn: run_000042.scn gives
  // run_000042.html, the name read_campaign_folder looks for.
  page.replace_extension(".html");
  RunOptions o;
  o.scenario = scenario.string();
  o.seed = seed;
  o.dt = c.dt_s;
  o.duration = c.duration_s;
  // Flies until landing, with quiet set and the campaign's step, duration, target and modules, so
  // the replay repeats the campaign's flight from the saved scenario and seed.
  o.until = "landed";
  o.replay_file = page.string();
  o.quiet = true;
  o.target = c.target;
  o.modules_dir = c.host.modules_dir.string();
  // Output goes into strings. Only a failure reaches the campaign's err, shortened by excerpt to
  // 300 characters.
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
  // Status 1 with the page written passes silently. Any status above 1, or a missing page, is
  // reported.
  if (status > 1 || !fs::exists(page))
    err << "orbhost: no replay for " << scenario.filename().string() << ": " << excerpt(run_err.str(), 300)
        << "\n";
}

}  // namespace

// Polled by the wait loop each time a wait returns.
int stop_signal() { return g_stop_signal; }

// Called in every run's process. It restores the default action only where this file's handler is
// installed, so a stop signal ends a run at once while an ignored signal stays ignored.
void reset_stop_signals() {
  for (int sig : kStopSignals) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == on_stop_signal) ::signal(sig, SIG_DFL);
  }
}

int run_campaign(const Config& c, const Plan& plan, std::ostream& out, std::ostream& err) {
  // A shard's runs are those whose index modulo the shard count equals the shard: 10 runs in 3
  // shards give shard 1 the runs 1, 4 and 7.
  std::set<int> mine;
  for (int i = 0; i < c.runs; ++i)
    if (i % plan.shard_count == plan.shard) mine.insert(i);

  // Bad input shows before any run is started: the scenario, and what the draws need of it.
  disperse_scenario(c.scenario_text, c.scenario_file.string(),
                    draw_dispersion(run_seed(c.seed, 0), c.dispersion), 6371010.0);
  // The shard is added so that shards of one campaign differ only there; the merge erases it
  // before comparing them.
  nlohmann::json campaign = describe(c);
  campaign["shard"] = {plan.shard, plan.shard_count};
  const nlohmann::json header = journal_header(campaign, c);

  std::optional<FolderLock> lock;
  const bool existed = prepare_folder(plan.out_dir, "campaign.json", plan.existing, lock);
  const fs::path journal_file = plan.out_dir / kJournal;
  std::map<int, Finished> finished;
  long long whole_bytes = -1;
  if (existed && plan.existing == Existing::resume) {
    // A campaign.json that does not parse becomes a discarded value, which never equals an object,
    // so the resume is refused as 'unreadable'.
    const auto j = nlohmann::json::parse(read_input_file(plan.out_dir / "campaign.json"), nullptr, false);
    if (j != campaign)
      throw InputError((plan.out_dir / "campaign.json").string(), 0,
                       "--resume: the campaign in the folder was started with other parameters (" +
                           (j.is_object() ? differing_keys(j, campaign) : std::string("unreadable")) + ")");
    // Only checks that the name is present (a link counts as present); read_journal then reads and
    // checks the file itself.
    if (!fs::exists(fs::symlink_status(journal_file)))
      throw InputError(
          journal_file.string(), 0,
          "--resume: the folder has no journal (written by campaign-merge?); nothing to continue");
    finished = read_journal(journal_file, header, mine, whole_bytes);
  }
  std::optional<AppendFile> journal;
  // A fresh campaign, or a resumed one whose journal held no whole line, writes both files anew.
  // Otherwise the journal is appended to, with whole_bytes as the length of its whole lines.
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

  // Installed only after the folder, journal and work folder are set up. Before this, a stop
  // signal takes its former action.
  const StopSignals signals;
  std::fflush(nullptr);  // nothing buffered is written twice by the run processes
  // Each child compares its parent with this pid, to catch a campaign that died before the child
  // set PR_SET_PDEATHSIG.
  const pid_t self = ::getpid();
  const auto t0 = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  std::map<pid_t, int> running;
  std::string input_error;
  size_t next = 0;
  // Always at least one process, whatever plan.jobs holds.
  const size_t jobs = static_cast<size_t>(std::max(1, plan.jobs));
  // Ends the runs still flying and waits for them: none outlives the campaign.
  auto stop_runs = [&] {
    // SIGTERM goes to every run first and the waits come after, so the runs end together. A run
    // that has already ended is reaped by the same wait.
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
    if (plan.progress) draw_progress(err, finished.size(), mine.size(), successes, 0.0);
    // Runs are started while any remain and no run has reported bad input, and the loop also
    // continues while any run is flying. After bad input, no new run starts, but the runs still
    // flying are waited for and booked.
    while ((next < todo.size() && input_error.empty()) || !running.empty()) {
      // Checked after each wait. A caught signal makes waitpid fail with EINTR, because the
      // handler does not restart calls.
      if (g_stop_signal != 0) {
        stopped_by = g_stop_signal;
        break;
      }
      // Fills every free slot before waiting: with 4 jobs and 10 runs, 4 start, then one more each
      // time one finishes.
      while (running.size() < jobs && next < todo.size() && input_error.empty()) {
        const int index = todo[next++];
        const pid_t pid = ::fork();
        // The catch below stops the runs already started before this error leaves the function.
        if (pid < 0)
          throw std::runtime_error(std::string("cannot start a run process: ") + std::strerror(errno));
        // run_child never returns, so the child never reaches the parent's bookkeeping below.
        if (pid == 0) run_child(c, index, work / (run_name(index) + ".json"), self);
        running[pid] = index;
      }
      int status = 0;
      // Waits for any child, so runs are booked in the order they finish, not by index.
      const pid_t pid = ::waitpid(-1, &status, 0);
      if (pid < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("waiting for a run: ") + std::strerror(errno));
      }
      const auto it = running.find(pid);
      // A pid that is not in running is ignored.
      if (it == running.end()) continue;
      const int index = it->second;
      running.erase(it);

      const fs::path file = work / (run_name(index) + ".json");
      // Booking such a run as failed would count a fault of the machine as a failed flight.
      if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotWrite)
        throw OutputError("cannot write the result of run " + std::to_string(index) + " into " +
                          work.string());
      if (WIFSIGNALED(status) && std::find(std::begin(kStopSignals), std::end(kStopSignals),
                                           WTERMSIG(status)) != std::end(kStopSignals)) {
        // A run stopped from outside (Ctrl-C reaches the whole process group): the campaign stops.
        stopped_by = WTERMSIG(status);
        break;
      }
      Finished f;
      nlohmann::json j;
      std::error_code ec;
      // A missing file (a process that died) or one that does not parse leaves j null or
      // discarded, and the run is booked as failed below.
      if (fs::exists(file, ec)) j = nlohmann::json::parse(read_input_file(file), nullptr, false);
      if (j.is_object() && j.contains("input_error")) {
        // Only the first input error is kept. That run is neither journaled nor counted, so it
        // stays unflown.
        if (input_error.empty()) input_error = j["input_error"].get<std::string>();
        continue;
      }
      if (j.is_object() && j.contains("row")) {
        f.row = j["row"].get<std::string>();
        // The row is parsed by the same reader as runs.csv, and errors are named after the run. A
        // row it refuses throws, and the campaign stops.
        f.result = parse_row(f.row, run_name(index), 0);
        f.track = j["track"].get<std::string>();
        f.log = j["log"].get<std::string>();
        f.scenario = j["scenario"].get<std::string>();
      } else {
        // The run's process died or failed inside the host: the run failed, the campaign goes on.
        f.result.index = index;
        // The seed and draws follow from the campaign's seed and the index alone, so the row of a
        // run that died holds what the run would have flown.
        f.result.seed = run_seed(c.seed, index);
        f.result.draw = draw_dispersion(f.result.seed, c.dispersion);
        round_to_csv(f.result);
        f.result.outcome = "failed";
        // Judged against the limits like any other run, so its success and causes follow the same
        // rule that read_campaign_folder checks again.
        judge(f.result, c.criteria);
        f.row = csv_row(f.result);
        std::ostringstream why;
        // A signal that ended the process (a crash or a kill) is named first; otherwise the
        // exception text the child wrote; otherwise the bare exit status.
        if (WIFSIGNALED(status))
          why << "the run's process was ended by signal " << WTERMSIG(status) << " ("
              << strsignal(WTERMSIG(status)) << ")";
        else if (j.is_object() && j.contains("error"))
          why << "internal failure: " << j["error"].get<std::string>();
        else
          why << "the run's process ended with status " << WEXITSTATUS(status) << " and no result";
        f.log = why.str() + "\n";
        // The leading newline keeps the message off the progress bar's line.
        err << (plan.progress ? "\n" : "") << "orbhost: run " << index << ": " << why.str() << "\n";
      }
      // The run is journaled before its result file is removed. A kill between the two leaves a
      // file for the next clear_work to remove, and the run is not lost.
      journal->append(f.entry().dump() + "\n");
      fs::remove(file, ec);
      successes += f.result.success ? 1 : 0;
      finished[index] = std::move(f);
      if (plan.progress) draw_progress(err, finished.size(), mine.size(), successes, elapsed());
    }
  } catch (...) {
    // The runs are stopped before the error leaves, so none outlives the campaign. The journal
    // keeps what had finished, for --resume.
    stop_runs();
    if (plan.progress) err << "\n";
    throw;
  }
  stop_runs();
  if (plan.progress) err << "\n";
  std::error_code ec;
  // A campaign that was not stopped removes the whole work folder. A stopped one only empties the
  // folder of its own files.
  if (stopped_by == 0) fs::remove_all(work, ec);
  if (stopped_by != 0) {
    clear_work(work);
    err << "orbhost: stopped by " << strsignal(stopped_by) << ": " << finished.size() << " of the "
        << mine.size() << " runs are kept in " << journal_file.string()
        << "; the same command with --resume flies the other " << mine.size() - finished.size() << "\n";
    // As in write_outputs: SIGTERM (15) gives 143.
    return 128 + stopped_by;
  }
  if (!input_error.empty()) {
    // Bad input found by a run: a folder this command made a campaign folder of is left as it was.
    if (!existed && finished.empty()) {
      // The journal is closed before its file is removed. A resumed folder, or one with runs
      // already kept, keeps both files.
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
  // finished is keyed by index, so the rewritten journal, the runs and the tracks come out in
  // index order however the runs finished.
  for (const auto& [index, f] : finished) {
    journal_text += f.entry().dump() + "\n";
    runs.push_back(f.result);
    tracks[index] = f.track;
    if (!f.result.success) failed[index] = {f.scenario, f.log};
  }
  // The append handle is closed before the journal is replaced with the sorted text.
  journal.reset();
  write_file_atomic(journal_file, journal_text);
  // First the files of runs that no longer fail are removed; then each failed run is flown once
  // more, alone in this process, to draw its replay beside its scenario.
  write_failed(plan.out_dir, failed);
  for (const auto& [index, files] : failed)
    write_failed_replay(c, plan.out_dir / "failed" / (run_name(index) + ".scn"),
                        finished.at(index).result.seed, err);
  char buf[200];
  // Only the runs flown now are counted, so a resume's journaled runs are not in the rate. The
  // jobs shown are never more than the runs flown, and never less than 1.
  std::snprintf(buf, sizeof buf, "campaign: %zu runs flown in %.1f s (%.2f runs/s, %zu jobs)\n", todo.size(),
                wall_s, wall_s > 0.0 ? static_cast<double>(todo.size()) / wall_s : 0.0,
                std::min(jobs, std::max<size_t>(todo.size(), 1)));
  out << buf;
  // A shard's report would show a part of the campaign: the merge draws the whole.
  const int rc = write_outputs(plan.out_dir, campaign, runs, tracks, plan.shard_count == 1, out, err);
  // Released only on this path; every return or throw above leaves without releasing it.
  lock->release();
  return rc;
}

namespace {

// Escapes the five characters that are special in HTML text and quoted attributes, so names and
// causes show as written: 'a<b & c' becomes 'a&lt;b &amp; c'.
std::string html_escape(const std::string& s) {
  std::string o;
  for (char ch : s) {
    switch (ch) {
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '&':
        o += "&amp;";
        break;
      case '\'':
        o += "&#39;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        o += ch;
    }
  }
  return o;
}

// The line of a JSON text where a key first appears (0: not found), for messages.
int line_of_key(const std::string& text, const std::string& key) {
  // Counts the newlines before the first quoted occurrence of the key, which may also be a value
  // or a nested key: a key on the third line gives 3.
  const size_t at = text.find("\"" + key + "\"");
  return at == std::string::npos ? 0
                                 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Reads and checks the campaign.json of a campaign folder: every parameter of the type and in the
// range the campaign command gives it.
nlohmann::json read_campaign_json(const fs::path& dir) {
  const fs::path file = dir / "campaign.json";
  const std::string text = read_input_file(file);
  nlohmann::json j;
  try {
    // Parsed with exceptions here, unlike the journal, to get the byte where parsing failed and
    // turn it into a line number.
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // Clamped to the text's length, so counting the newlines never goes past the end.
    const size_t byte = std::min(e.byte, text.size());
    throw InputError(file.string(), 1 + static_cast<int>(std::count(text.begin(), text.begin() + byte, '\n')),
                     "not valid JSON");
  }
  auto bad = [&](const std::string& key, const std::string& what) {
    return InputError(file.string(), line_of_key(text, key), "'" + key + "' must be " + what);
  };
  if (!j.is_object()) throw InputError(file.string(), 1, "not the campaign.json of a campaign");
  // The negated comparison also refuses NaN, and isfinite refuses infinities.
  auto positive = [&](const nlohmann::json& o, const std::string& key) {
    if (!o.contains(key) || !o[key].is_number() || !(o[key].get<double>() > 0.0) ||
        !std::isfinite(o[key].get<double>()))
      throw bad(key, "a positive number");
  };
  for (const char* key : {"scenario", "scenario_fnv1a", "target"})
    if (!j.contains(key) || !j[key].is_string()) throw bad(key, "a string");
  // runs must fit an int, which is how read_campaign_folder takes it.
  if (!j.contains("runs") || !j["runs"].is_number_integer() || j["runs"].get<long long>() < 1 ||
      j["runs"].get<long long>() > std::numeric_limits<int>::max())
    throw bad("runs", "a whole number from 1 to " + std::to_string(std::numeric_limits<int>::max()));
  // The JSON library parses non-negative integers as unsigned, so a negative seed or a fraction
  // such as 1.5 is refused.
  if (!j.contains("seed") || !j["seed"].is_number_unsigned()) throw bad("seed", "a whole number from 0");
  positive(j, "duration_s");
  positive(j, "dt_s");
  if (!j.contains("criteria") || !j["criteria"].is_object()) throw bad("criteria", "an object");
  // These are the three limits that read_campaign_folder puts into Criteria to judge each row
  // again.
  for (const char* key : {"max_vspeed_m_s", "max_miss_m", "max_tilt_deg"}) positive(j["criteria"], key);
  if (!j.contains("dispersion") || !j["dispersion"].is_object()) throw bad("dispersion", "an object");
  // An absent or null dispersion key draws nothing. A present one must be a finite [MIN, MAX] with
  // MIN not above MAX, such as [-5, 5].
  for (const char* key : {"alt_m", "offset_m", "vspeed_m_s", "wind_m_s"}) {
    const nlohmann::json& r = j["dispersion"].contains(key) ? j["dispersion"][key] : nlohmann::json();
    if (r.is_null()) continue;
    if (!r.is_array() || r.size() != 2 || !r[0].is_number() || !r[1].is_number() ||
        !std::isfinite(r[0].get<double>()) || !std::isfinite(r[1].get<double>()) ||
        r[0].get<double>() > r[1].get<double>())
      throw bad(key, "null or [MIN, MAX]");
  }
  const nlohmann::json& s = j.contains("shard") ? j["shard"] : nlohmann::json();
  // [1, 3] is the second of three shards. [3, 3], [0, 0] and [-1, 2] are refused.
  if (!s.is_array() || s.size() != 2 || !s[0].is_number_integer() || !s[1].is_number_integer() ||
      s[1].get<long long>() < 1 || s[1].get<long long>() > std::numeric_limits<int>::max() ||
      s[0].get<long long>() < 0 || s[0].get<long long>() >= s[1].get<long long>())
    throw bad("shard", "[K, N] with 0 <= K < N");
  return j;
}

// A campaign folder as a merge or a comparison reads it: everything checked against its campaign.json.
struct CampaignFolder {
  fs::path dir;
  nlohmann::json campaign;
  int shard = 0, shard_count = 1;
  std::vector<RunResult> runs;
  std::map<int, std::string> tracks;
  std::map<int, std::pair<std::string, std::string>> failed;  // scenario and log of failed runs
  std::map<int, std::string> replays;                         // replay pages of failed runs
};

CampaignFolder read_campaign_folder(const fs::path& d, bool with_tracks) {
  CampaignFolder f;
  f.dir = d;
  f.campaign = read_campaign_json(d);
  // The fields below are read without further checks because read_campaign_json has already
  // checked their types and ranges.
  f.shard = f.campaign["shard"][0].get<int>();
  f.shard_count = f.campaign["shard"][1].get<int>();
  const int planned = f.campaign["runs"].get<int>();
  const auto seed = f.campaign["seed"].get<std::uint64_t>();
  Criteria criteria;
  criteria.max_vspeed_m_s = f.campaign["criteria"]["max_vspeed_m_s"].get<double>();
  criteria.max_miss_m = f.campaign["criteria"]["max_miss_m"].get<double>();
  criteria.max_tilt_deg = f.campaign["criteria"]["max_tilt_deg"].get<double>();
  const nlohmann::json& disp = f.campaign["dispersion"];
  const fs::path csv_file = d / "runs.csv";
  std::istringstream csv(read_input_file(csv_file));
  std::set<int> indices;
  // The callback sees each row together with its line number, so every error names the runs.csv
  // line.
  f.runs = read_runs_csv(csv, csv_file.string(), [&](const RunResult& r, int line) {
    auto bad = [&](const std::string& what) { return InputError(csv_file.string(), line, what); };
    if (r.index >= planned)
      throw bad("run " + std::to_string(r.index) + " is beyond the campaign's " + std::to_string(planned) +
                " runs");
    // With N shards, a run belongs to shard index mod N: run 7 passes in shard 1 of 3 and fails in
    // shard 2.
    if (r.index % f.shard_count != f.shard)
      throw bad("run " + std::to_string(r.index) + " is not one of shard " + std::to_string(f.shard) + "/" +
                std::to_string(f.shard_count));
    if (!indices.insert(r.index).second)
      throw bad("run " + std::to_string(r.index) + " is in the file twice");
    // The seed must be the one the campaign gives that index, so a row edited or taken from
    // another campaign is refused.
    if (r.seed != run_seed(seed, r.index))
      throw bad("the seed of run " + std::to_string(r.index) + " is not the campaign's (" +
                std::to_string(run_seed(seed, r.index)) + ")");
    // Each drawn quantity within its range (to the rounding of the file), the others absent.
    const std::pair<const char*, const std::optional<double>*> draws[] = {{"alt_m", &r.draw.alt_m},
                                                                          {"offset_m", &r.draw.offset_m},
                                                                          {"vspeed_m_s", &r.draw.vspeed_m_s},
                                                                          {"wind_m_s", &r.draw.wind_m_s}};
    for (const auto& [key, v] : draws) {
      const nlohmann::json& range = disp.contains(key) ? disp[key] : nlohmann::json();
      // A draw must be present exactly when the campaign disperses that quantity, and within its
      // range widened by 5e-4 for the file's rounding: a range of [0, 10] accepts 10.0004 but not
      // 10.001.
      if (range.is_null() != !v->has_value() ||
          (v->has_value() && (**v < range[0].get<double>() - 5e-4 || **v > range[1].get<double>() + 5e-4)))
        throw bad(std::string("the draw ") + key + " is not within the campaign's range");
    }
    // The verdict is computed again from the row's figures and the campaign's limits; a row whose
    // success or causes disagree is refused.
    RunResult judged = r;
    judge(judged, criteria);
    if (judged.success != r.success || judged.fail_reason != r.fail_reason)
      throw bad("the success flag or causes of run " + std::to_string(r.index) +
                " do not follow from its figures and the campaign's limits");
  });

  std::map<int, bool> success_of;
  for (const RunResult& r : f.runs) success_of[r.index] = r.success;
  if (with_tracks) {
    const fs::path traj_file = d / "trajectories.csv";
    const std::string text = read_input_file(traj_file);
    std::istringstream is(text);
    std::string line;
    int ln = 1;
    // The header must match exactly, with no spaces and in lower case.
    if (!std::getline(is, line) || line != "index,t_s,alt_m,dist_m")
      throw InputError(traj_file.string(), 1, "not the trajectories.csv of a campaign (header differs)");
    while (std::getline(is, line)) {
      ++ln;
      int index = -1;
      double t = 0, alt = 0, dist = 0;
      int used = 0;
      // %9d takes at most nine digits, and %n records how much was read, so text after the fourth
      // number is refused: '7,1.23,500.1,3.0' passes, '7,1.23,500.1,3.0,x' does not.
      if (std::sscanf(line.c_str(), "%9d,%lf,%lf,%lf%n", &index, &t, &alt, &dist, &used) != 4 ||
          used != static_cast<int>(line.size()) || !std::isfinite(t) || !std::isfinite(alt) ||
          !std::isfinite(dist) || dist < 0.0)
        throw InputError(traj_file.string(), ln, "expected INDEX,T_S,ALT_M,DIST_M");
      // Every trajectory line must belong to a run in runs.csv.
      if (success_of.count(index) == 0)
        throw InputError(traj_file.string(), ln, "run " + std::to_string(index) + " is not in runs.csv");
      // The lines of one run are gathered in file order, wherever they sit in the file.
      f.tracks[index] += line + "\n";
    }
  }

  // The scenario and log of each failed run, never through a link.
  const fs::path failed_dir = d / "failed";
  const auto st = fs::symlink_status(failed_dir);
  if (fs::is_symlink(st))
    throw InputError(failed_dir.string(), 0, "is a symbolic link (links in inputs are not followed)");
  for (const auto& [index, ok] : success_of) {
    // Only failed runs are read, and only when failed/ is a real folder. A missing .scn or .log
    // leaves its text empty.
    if (ok || !fs::is_directory(st)) continue;
    auto& files = f.failed[index];
    for (auto [ext, text] : {std::pair{".scn", &files.first}, std::pair{".log", &files.second}}) {
      const fs::path p = failed_dir / (run_name(index) + ext);
      if (fs::exists(fs::symlink_status(p))) *text = read_input_file(p);
    }
    const fs::path page = failed_dir / (run_name(index) + ".html");
    // The replay page is read only when it is a regular file, not a link.
    if (fs::is_regular_file(fs::symlink_status(page))) f.replays[index] = read_input_file(page);
  }
  return f;
}

// Whether path p is folder d or inside it.
bool within(const fs::path& p, const fs::path& d) {
  // Compares path elements, not characters: /a/b is within /a, /ab is not, and /a is within
  // itself. Both paths must be in the same form for this to hold.
  const auto [end, _] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
  return end == d.end();
}

}  // namespace

int merge_campaigns(const std::vector<fs::path>& dirs, const fs::path& out_dir, Existing existing,
                    std::ostream& out, std::ostream& err) {
  if (dirs.empty()) throw InputError("campaign-merge", 0, "no shard folders given");
  // weakly_canonical allows an output folder that does not exist yet.
  const fs::path out_abs = fs::weakly_canonical(fs::absolute(out_dir));
  for (const fs::path& d : dirs) {
    std::error_code ec;
    // canonical needs the folder to exist and resolves links, so a shard reached through a link is
    // compared by where it really is.
    const fs::path in = fs::canonical(d, ec);
    if (ec) throw InputError(d.string(), 0, "cannot read the folder: " + ec.message());
    // Never into a shard: not into one (or below it), nor over one kept where the merge writes.
    if (within(out_abs, in) || within(in, out_abs / "failed") || within(in, out_abs / ".work"))
      throw InputError(out_dir.string(), 0, "the merged output must go to a folder apart from the shards");
  }
  nlohmann::json campaign;
  std::map<int, RunResult> runs;
  std::map<int, std::string> tracks;
  std::map<int, std::pair<std::string, std::string>> failed;
  std::map<int, std::string> replays;
  std::set<int> shards_seen;
  int shard_count = 0;
  for (const fs::path& d : dirs) {
    // Read with its trajectories, so the merge can write trajectories.csv from every shard.
    CampaignFolder f = read_campaign_folder(d, true);
    nlohmann::json c = f.campaign;
    // The shard is dropped so that shards of one campaign compare equal; every other parameter
    // must agree with the first folder's.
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
    for (RunResult& r : f.runs) {
      // A run found in two shards is refused, rather than one of the copies being chosen.
      if (runs.count(r.index) != 0)
        throw InputError((d / "runs.csv").string(), 0,
                         "run " + std::to_string(r.index) + " is in more than one shard");
      runs[r.index] = std::move(r);
    }
    // std::map::merge moves only keys not already present. Indices are distinct across shards by
    // this point, so every entry moves.
    tracks.merge(f.tracks);
    failed.merge(f.failed);
    replays.merge(f.replays);
  }

  const int planned = campaign["runs"].get<int>();
  // A merge of some of the shards still writes its outputs, with a warning: 2 of 3 shards of 9
  // runs hold 6.
  if (static_cast<int>(runs.size()) != planned)
    err << "orbhost: warning: the shards hold " << runs.size() << " of the campaign's " << planned
        << " runs (shards found: " << shards_seen.size() << " of " << shard_count << ")\n";

  std::optional<FolderLock> lock;
  // The output folder is touched only after every shard has been read and checked, so bad input
  // leaves it as it was.
  prepare_folder(out_dir, "campaign.json", existing, lock);
  write_failed(out_dir, failed);
  // A replay page is copied only for a run whose scenario and log are in failed.
  for (const auto& [index, page] : replays)
    if (failed.count(index) != 0) write_file_atomic(out_dir / "failed" / (run_name(index) + ".html"), page);
  std::vector<RunResult> sorted;
  for (auto& [index, r] : runs) sorted.push_back(r);
  // The merged campaign is written as one whole, with shard [0, 1], the form of an unsharded
  // campaign.
  campaign["shard"] = {0, 1};
  const int rc = write_outputs(out_dir, campaign, sorted, tracks, true, out, err);
  lock->release();
  return rc;
}

int compare_campaigns(const fs::path& a_dir, const fs::path& b_dir, const fs::path& out_dir,
                      Existing existing, std::ostream& out, std::ostream& /*err*/) {
  const fs::path out_abs = fs::weakly_canonical(fs::absolute(out_dir));
  for (const fs::path& d : {a_dir, b_dir}) {
    std::error_code ec;
    const fs::path in = fs::canonical(d, ec);
    if (ec) throw InputError(d.string(), 0, "cannot read the folder: " + ec.message());
    if (within(out_abs, in))
      throw InputError(out_dir.string(), 0, "the comparison must go to a folder apart from the campaigns");
  }
  // Read without trajectories; the comparison uses the rows alone.
  const CampaignFolder a = read_campaign_folder(a_dir, false), b = read_campaign_folder(b_dir, false);
  // The same draws: the same runs, seed and dispersion (the scenario, guidance or limits may differ).
  for (const char* key : {"runs", "seed", "dispersion"})
    if (a.campaign[key] != b.campaign[key])
      throw InputError(
          (b_dir / "campaign.json").string(), 0,
          std::string("not flown on the same draws as ") + a_dir.string() + " ('" + key + "' differs)");
  // Runs are paired by index. A run found in only one folder (a shard, or an unfinished campaign)
  // is left out of every count.
  std::map<int, const RunResult*> in_b;
  for (const RunResult& r : b.runs) in_b[r.index] = &r;
  std::vector<std::pair<const RunResult*, const RunResult*>> pairs;
  for (const RunResult& r : a.runs)
    if (in_b.count(r.index) != 0) pairs.emplace_back(&r, in_b[r.index]);

  int both = 0, only_a = 0, only_b = 0, neither = 0;
  std::string csv =
      "index,seed,outcome_a,success_a,fail_reason_a,miss_m_a,outcome_b,success_b,fail_reason_b,miss_m_b\n";
  nlohmann::json differing = nlohmann::json::array();
  std::string rows_html;
  for (const auto& [ra, rb] : pairs) {
    // Each pair adds to exactly one of the four counts, so they sum to the number of pairs.
    both += ra->success && rb->success;
    only_a += ra->success && !rb->success;
    only_b += !ra->success && rb->success;
    neither += !ra->success && !rb->success;
    // A pair is listed only when success or outcome differs; the same outcome with other causes is
    // not listed.
    if (ra->success == rb->success && ra->outcome == rb->outcome) continue;
    // Three decimals, and empty when the run has no miss distance.
    auto miss = [](const RunResult& r) {
      char buf[32];
      if (!r.miss_m) return std::string();
      std::snprintf(buf, sizeof buf, "%.3f", *r.miss_m);
      return std::string(buf);
    };
    csv += std::to_string(ra->index) + "," + std::to_string(ra->seed) + "," + ra->outcome + "," +
           (ra->success ? "1" : "0") + "," + ra->fail_reason + "," + miss(*ra) + "," + rb->outcome + "," +
           (rb->success ? "1" : "0") + "," + rb->fail_reason + "," + miss(*rb) + "\n";
    differing.push_back({{"index", ra->index},
                         {"seed", ra->seed},
                         {"a", ra->outcome + (ra->success ? "" : ": " + ra->fail_reason)},
                         {"b", rb->outcome + (rb->success ? "" : ": " + rb->fail_reason)}});
    rows_html += "<tr><td>" + std::to_string(ra->index) + "</td><td>" + std::to_string(ra->seed) +
                 "</td><td>" + html_escape(differing.back()["a"].get<std::string>()) + "</td><td>" +
                 html_escape(differing.back()["b"].get<std::string>()) + "</td></tr>";
  }
  const int n = static_cast<int>(pairs.size());
  auto side = [&](const CampaignFolder& f, int successes) {
    // The interval and the rate are taken over the paired runs only. With no pairs, the rate is 0.
    const Interval ci = wilson_interval(successes, n);
    return nlohmann::json{{"folder", f.dir.string()},
                          {"scenario", f.campaign["scenario"]},
                          {"target", f.campaign["target"]},
                          {"criteria", f.campaign["criteria"]},
                          {"successes", successes},
                          {"success_rate", n > 0 ? static_cast<double>(successes) / n : 0.0},
                          {"success_rate_ci95", {ci.lo, ci.hi}}};
  };
  const nlohmann::json result = {{"runs", n},
                                 {"a", side(a, both + only_a)},
                                 {"b", side(b, both + only_b)},
                                 {"both_succeeded", both},
                                 {"only_a_succeeded", only_a},
                                 {"only_b_succeeded", only_b},
                                 {"neither_succeeded", neither},
                                 {"differing", differing}};

  std::string page =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Campaign comparison</title><style>"
      "body{font-family:sans-serif;max-width:1000px;margin:2em "
      "auto;color:#222}table{border-collapse:collapse;"
      "margin:1em 0}td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}th{background:#f3f3f3}"
      "</style></head><body><h1>Campaign comparison</h1><p>" +
      std::to_string(n) +
      " runs flown on the same draws by both campaigns.</p><table><tr><th></th><th>A</th><th>B</th></tr>";
  auto cell_row = [&](const std::string& label, const std::string& va, const std::string& vb) {
    page += "<tr><th>" + label + "</th><td>" + html_escape(va) + "</td><td>" + html_escape(vb) + "</td></tr>";
  };
  // 87 of 100 with an interval from 0.79 to 0.92 gives '87 of 100 (87.0 %, 95 % interval 79.0 to
  // 92.0 %)'.
  auto rate = [&](const nlohmann::json& s) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "%d of %d (%.1f %%, 95 %% interval %.1f to %.1f %%)",
                  s["successes"].get<int>(), n, 100.0 * s["success_rate"].get<double>(),
                  100.0 * s["success_rate_ci95"][0].get<double>(),
                  100.0 * s["success_rate_ci95"][1].get<double>());
    return std::string(buf);
  };
  cell_row("folder", a_dir.string(), b_dir.string());
  cell_row("scenario", a.campaign["scenario"].get<std::string>(), b.campaign["scenario"].get<std::string>());
  cell_row("succeeded", rate(result["a"]), rate(result["b"]));
  page += "</table><p>Both succeeded: " + std::to_string(both) + "; only A: " + std::to_string(only_a) +
          "; only B: " + std::to_string(only_b) + "; neither: " + std::to_string(neither) +
          ".</p><h2>Runs whose outcome differs</h2>";
  // The table is left out when no pair differs.
  page += differing.empty()
              ? "<p>None.</p>"
              : "<table><tr><th>run</th><th>seed</th><th>A</th><th>B</th></tr>" + rows_html + "</table>";
  page += "</body></html>\n";

  std::optional<FolderLock> lock;
  // The output folder is prepared only after both folders have been read and compared, so bad
  // input leaves it as it was.
  prepare_folder(out_dir, "compare.json", existing, lock);
  write_file_atomic(out_dir / "compare.json", result.dump(2) + "\n");
  write_file_atomic(out_dir / "differing.csv", csv);
  write_file_atomic(out_dir / "compare.html", page);
  lock->release();
  out << "compare: " << n << " runs; A " << rate(result["a"]) << "; B " << rate(result["b"]) << "; "
      << differing.size() << " runs differ (" << (out_dir / "differing.csv").string() << ")\n";
  return 0;
}

}  // namespace sim::campaign
