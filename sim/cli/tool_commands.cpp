// The command lines of campaign, campaign-merge, campaign-compare and plot (campaign-replay's in its
// own file), and the Python tools they call.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "sim/cli/campaign_progress.h"
#include "sim/cli/campaign_replay_command.h"
#include "sim/cli/commands.h"
#include "sim/flight/output_paths.h"

extern char** environ;

namespace sim {

namespace fs = std::filesystem;

struct ToolCommands {
  CLI::App* campaign = nullptr;
  CLI::App* merge = nullptr;
  CLI::App* compare = nullptr;
  CLI::App* plot = nullptr;
  std::shared_ptr<CampaignReplayCommand> replay;

  // campaign
  std::string scenario, out_dir, target, alt, offset, vspeed, wind, shard, modules_dir, guidance, turbulence;
  int runs = 0, jobs = 0;
  std::uint64_t seed = 1;
  double max_vspeed = 3.0, max_miss = 100.0, max_tilt = 5.0, duration = 900.0, dt = 0.02;
  bool quiet = false, resume = false, overwrite = false;
  // campaign-merge
  std::vector<std::string> merge_dirs;
  std::string merge_out;
  bool merge_overwrite = false;
  // campaign-compare
  std::string compare_a, compare_b, compare_out;
  bool compare_overwrite = false;
  // plot
  std::string trace, png;
};

namespace {

// The report of a campaign folder, drawn by the project's Python tool.
int draw_campaign_report(const fs::path& dir, std::ostream& err) {
  return run_python_tool("campaign_report.py", {dir.string()}, err);
}

int campaign_command(const ToolCommands& t, std::ostream& out, std::ostream& err) {
  auto bad = [&](const std::string& msg) {
    err << "orbhost: " << msg << "\n";
    return 2;
  };
  campaign::Config c;
  campaign::Plan plan;
  try {
    if (!t.alt.empty())
      c.dispersion.alt_m = campaign::parse_range(t.alt, "--alt", true, campaign::dispersion_limit("alt_m"));
    if (!t.offset.empty())
      c.dispersion.offset_m =
          campaign::parse_range(t.offset, "--offset", true, campaign::dispersion_limit("offset_m"));
    if (!t.vspeed.empty())
      c.dispersion.vspeed_m_s =
          campaign::parse_range(t.vspeed, "--vspeed", false, campaign::dispersion_limit("vspeed_m_s"));
    if (!t.wind.empty())
      c.dispersion.wind_m_s =
          campaign::parse_range(t.wind, "--wind", true, campaign::dispersion_limit("wind_m_s"));
  } catch (const std::invalid_argument& e) {
    return bad(e.what());
  }
  if (!t.guidance.empty() && t.guidance != "specified" && t.guidance != "precise")
    return bad("--guidance expects specified or precise, got '" + t.guidance + "'");
  const auto turbulence = campaign::turbulence_word(t.turbulence);
  if (!t.turbulence.empty() && !turbulence)
    return bad(
        "--turbulence expects light, moderate, severe or an intensity in m/s (above 0, at most 50), got '" +
        t.turbulence + "'");
  if (t.runs < 1 || t.runs > kMaxCampaignRuns)
    return bad("--runs must be from 1 to " + std::to_string(kMaxCampaignRuns) + ", got " +
               std::to_string(t.runs));
  if (t.jobs < 0) return bad("--jobs must be at least 1");
  if (!(t.dt > 0.0) || !(t.dt <= 10.0)) return bad("--dt must be in (0, 10]");
  if (!(t.duration > 0.0) || !std::isfinite(t.duration))
    return bad("--duration must be a positive number of seconds");
  if (const std::string e = frames_beyond_limit(t.duration, t.dt); !e.empty()) return bad(e);
  for (double limit : {t.max_vspeed, t.max_miss, t.max_tilt})
    if (!(limit > 0.0) || !std::isfinite(limit))
      return bad("--max-vspeed, --max-miss and --max-tilt must be positive");
  if (t.shard == "slurm") {
    // A task of a Slurm array job: K is the task's place in the array, N the array's size.
    auto env = [](const char* name) -> long {
      const char* v = std::getenv(name);
      char* end = nullptr;
      const long n = v != nullptr ? std::strtol(v, &end, 10) : -1;
      return v != nullptr && *v != '\0' && *end == '\0' ? n : -1;
    };
    const long id = env("SLURM_ARRAY_TASK_ID"), count = env("SLURM_ARRAY_TASK_COUNT"),
               min = env("SLURM_ARRAY_TASK_MIN"), step = env("SLURM_ARRAY_TASK_STEP");
    if (id < 0 || count < 1 || min < 0)
      return bad(
          "--shard slurm needs SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_COUNT and SLURM_ARRAY_TASK_MIN "
          "(run it as a task of an array job: sbatch --array=0-N-1)");
    const long k = (id - min) / std::max(1L, step);
    if (k < 0 || k >= count || count > 1000000)
      return bad("--shard slurm: task " + std::to_string(id) + " is not one of an array of " +
                 std::to_string(count));
    plan.shard = static_cast<int>(k);
    plan.shard_count = static_cast<int>(count);
  } else if (!t.shard.empty()) {
    int k = -1, n = 0;
    char rest = 0;
    if (std::sscanf(t.shard.c_str(), "%d/%d%c", &k, &n, &rest) != 2 || n < 1 || k < 0 || k >= n)
      return bad("--shard expects K/N with 0 <= K < N or slurm, got '" + t.shard + "'");
    plan.shard = k;
    plan.shard_count = n;
  }
  if (t.resume && t.overwrite) return bad("--resume and --overwrite exclude each other");
  std::ifstream in(t.scenario, std::ios::binary);
  if (!in) return bad(t.scenario + ": cannot read the file");
  std::ostringstream text;
  text << in.rdbuf();

  c.scenario_file = t.scenario;
  c.scenario_text = text.str();
  c.runs = t.runs;
  c.seed = t.seed;
  c.target = t.target;
  c.criteria = {t.max_vspeed, t.max_miss, t.max_tilt};
  c.duration_s = t.duration;
  c.dt_s = t.dt;
  c.guidance = t.guidance;
  c.turbulence = turbulence.value_or("");
  if (!t.modules_dir.empty()) c.host.modules_dir = t.modules_dir;
  plan.out_dir = t.out_dir;
  plan.jobs = t.jobs > 0 ? t.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (!t.quiet && ::isatty(STDERR_FILENO) == 1)
    plan.progress = [&err](size_t done, size_t total, int successes, double elapsed_s) {
      draw_campaign_progress(err, done, total, successes, elapsed_s);
    };
  plan.draw_report = draw_campaign_report;
  plan.existing = t.resume      ? campaign::Existing::resume
                  : t.overwrite ? campaign::Existing::overwrite
                                : campaign::Existing::refuse;
  return campaign::run_campaign(c, plan, out, err);
}

int plot_command(const ToolCommands& t, std::ostream& err) {
  auto bad = [&](const std::string& what) {
    err << "orbhost: plot: " << excerpt(what, 400) << "\n";
    return 2;
  };
  std::error_code ec;
  if (fs::is_directory(t.trace, ec)) return bad(t.trace + ": is a directory, not a file");
  if (!fs::is_regular_file(t.trace, ec)) return bad(t.trace + ": cannot read the file");
  // The picture: a file NAME.png in a folder that exists.
  const fs::path png(t.png);
  std::string ext = png.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (png.stem().empty() || ext != ".png" || fs::is_directory(png, ec))
    return bad("--out expects a picture file NAME.png, got '" + t.png + "'");
  const fs::path dir = png.has_parent_path() ? png.parent_path() : fs::path(".");
  if (!fs::is_directory(dir, ec)) return bad("--out: no folder " + dir.string());
  // The picture never replaces the trace it is drawn from (by any name, a link included), and is a
  // file the system can make whole: a FIFO or a name too long is refused before the tool runs.
  if (names_same_file(t.png, t.trace))
    return bad("--out names the same file as the trace; an output never replaces an input");
  if (const std::string why = output_problem(t.png); !why.empty())
    return bad("--out: cannot write " + t.png + ": " + why);
  return run_python_tool("plot_flight.py", {t.trace, "--out", t.png}, err);
}

}  // namespace

std::shared_ptr<ToolCommands> add_tool_commands(CLI::App& app) {
  auto t = std::make_shared<ToolCommands>();
  CLI::App* c = app.add_subcommand("campaign", "Fly a scenario many times with dispersed start conditions");
  t->campaign = c;
  c->add_option("SCENARIO", t->scenario, "Scenario file")->required();
  c->add_option("--runs", t->runs, "Number of runs")->required();
  c->add_option("--out", t->out_dir, "Output folder")->required();
  c->add_option("--jobs", t->jobs, "Runs flown at a time (default: the number of cores)");
  add_seed_option(*c, t->seed, "Campaign seed (run i's seed is SplitMix64(SplitMix64(S) + i))");
  c->add_option("--target", t->target, "Vessel or base the miss distance is measured against");
  c->add_option("--alt", t->alt, "Start height above ground MIN:MAX (m)");
  c->add_option("--offset", t->offset, "Horizontal offset MIN:MAX (m), random direction");
  c->add_option("--vspeed", t->vspeed, "Descent speed MIN:MAX (m/s)");
  c->add_option("--wind", t->wind, "Wind speed MIN:MAX (m/s), random direction, constant with height");
  c->add_option("--max-vspeed", t->max_vspeed, "Success: touchdown vertical speed under V (m/s)");
  c->add_option("--max-miss", t->max_miss, "Success: miss distance under M (m)");
  c->add_option("--max-tilt", t->max_tilt, "Success: tilt under D (deg)");
  c->add_option("--shard", t->shard,
                "Fly only the runs i with i mod N = K (K/N, or slurm: K and N of the Slurm array task)");
  c->add_option("--duration", t->duration, "Time limit of a run (s)");
  c->add_option("--dt", t->dt, "Frame length (s)");
  c->add_option("--modules", t->modules_dir, "Folder of the modules and class configurations");
  c->add_option("--guidance", t->guidance,
                "Guidance of the focus rocket: specified or precise (default: the scenario's)");
  c->add_option("--turbulence", t->turbulence,
                "Turbulence of every run: light, moderate, severe or an intensity in m/s (default: the "
                "scenario's)");
  c->add_flag("--quiet", t->quiet, "No progress bar");
  c->add_flag("--resume", t->resume, "Continue the campaign in --out: fly only its missing runs");
  c->add_flag("--overwrite", t->overwrite, "Replace the campaign in --out (only the files orbhost wrote)");

  CLI::App* m = app.add_subcommand("campaign-merge", "Join the shards of one campaign");
  t->merge = m;
  m->add_option("DIR", t->merge_dirs, "Output folders of the shards")->required();
  m->add_option("--out", t->merge_out, "Output folder of the whole campaign")->required();
  m->add_flag("--overwrite", t->merge_overwrite,
              "Replace the campaign in --out (only the files orbhost wrote)");

  CLI::App* cmp = app.add_subcommand("campaign-compare", "Compare two campaigns flown on the same draws");
  t->compare = cmp;
  cmp->add_option("A", t->compare_a, "Folder of the first campaign")->required();
  cmp->add_option("B", t->compare_b, "Folder of the second campaign")->required();
  cmp->add_option("--out", t->compare_out, "Output folder of the comparison")->required();
  cmp->add_flag("--overwrite", t->compare_overwrite, "Replace the comparison in --out");

  t->replay = add_campaign_replay_command(app);

  CLI::App* p = app.add_subcommand("plot", "Draw one flight from its trace");
  t->plot = p;
  p->add_option("TRACE", t->trace, "Trace CSV written by run --trace")->required();
  p->add_option("--out", t->png, "Picture to write (PNG)")->required();
  return t;
}

std::string seed_text_error(const std::string& text) {
  std::uint64_t v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (text.empty() || r.ec != std::errc() || r.ptr != end)
    return "takes a whole number from 0 to 18446744073709551615, got '" + excerpt(text) + "'";
  return {};
}

void add_seed_option(CLI::App& cmd, std::uint64_t& seed, const std::string& description) {
  cmd.add_option("--seed", seed, description)
      ->check(CLI::Validator([](std::string& text) { return seed_text_error(text); }, "SEED", "seed"));
}

int exit_status_of(const std::function<int()>& body, std::ostream& err) {
  try {
    return body();
  } catch (const InputError& e) {
    err << "orbhost: " << e.what() << "\n";
    return 2;
  } catch (const campaign::OutputError& e) {
    err << "orbhost: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "orbhost: internal failure: " << e.what() << "\n";
    return 1;
  }
}

int run_tool_command(const ToolCommands& t, std::ostream& out, std::ostream& err) {
  return exit_status_of(
      [&] {
        if (t.campaign->parsed()) return campaign_command(t, out, err);
        if (t.merge->parsed()) {
          std::vector<fs::path> dirs(t.merge_dirs.begin(), t.merge_dirs.end());
          return campaign::merge_campaigns(
              dirs, t.merge_out,
              t.merge_overwrite ? campaign::Existing::overwrite : campaign::Existing::refuse,
              draw_campaign_report, out, err);
        }
        if (t.compare->parsed())
          return campaign::compare_campaigns(
              t.compare_a, t.compare_b, t.compare_out,
              t.compare_overwrite ? campaign::Existing::overwrite : campaign::Existing::refuse, out, err);
        if (t.plot->parsed()) return plot_command(t, err);
        return run_campaign_replay_command(*t.replay, out, err);
      },
      err);
}

int run_python_tool(const std::string& script, const std::vector<std::string>& args, std::ostream& err) {
  const char* env_python = std::getenv("ORBHOST_PYTHON");
  const std::string python = env_python != nullptr && *env_python != '\0' ? env_python : "/usr/bin/python3";
  const std::string path = (fs::path(ORBHOST_SOURCE_DIR) / "tools" / script).string();
  std::vector<std::string> argv_s{python, path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    err << "orbhost: cannot start " << python << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (pid == 0) {
    // The script ends with orbhost, however orbhost ends.
    campaign::reset_stop_signals();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) _exit(127);
    ::execvp(python.c_str(), argv.data());
    std::fprintf(stderr, "orbhost: cannot start %s: %s\n", python.c_str(), std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  bool stopped = false;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      err << "orbhost: lost " << python << " running " << script << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    // A campaign asked to stop ends the script too.
    if (campaign::stop_signal() != 0 && !stopped) {
      ::kill(pid, SIGTERM);
      stopped = true;
    }
  }
  // The tools report bad input themselves and exit with 2; any other failure is reported here, since
  // the interpreter may have said nothing.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2)) return WEXITSTATUS(status);
  err << "orbhost: " << excerpt(python) << " " << script << " failed ("
      << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                            : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0))
      << ")\n";
  return 1;
}

}  // namespace sim
