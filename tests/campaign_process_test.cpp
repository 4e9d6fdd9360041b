// Landing campaigns as processes: orbhost started as a program, stopped by signals at chosen
// moments (a kill, Ctrl-C to its process group, a termination request to it alone), and run on a
// disk that fills up. What is done is kept, --resume ends with the very files of a campaign never
// interrupted, and no run's process outlives the campaign.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_fixture.h"

namespace fs = std::filesystem;

namespace {

using test_support::slurp;

// Every file under a folder (relative path -> bytes), links and the lock aside.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
  return files;
}

// Finished runs in a campaign's journal: its whole lines after the first.
int journal_runs(const fs::path& dir) {
  const std::string j = slurp(dir / "journal.jsonl");
  const int lines = static_cast<int>(std::count(j.begin(), j.end(), '\n'));
  return std::max(0, lines - 1);
}

class CampaignProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("orbhost_campaign_proc_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // Run processes orphaned by a dying campaign come to this process, where the tests see them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  // The campaign of these tests: skydives onto the pad (a tenth of a second of CPU each), two at a
  // time, so that a signal finds runs in flight.
  static std::vector<std::string> campaign(const fs::path& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> a{ORBHOST_BINARY_DIR "/orbhost",
                               "campaign",
                               ORBHOST_SOURCE_DIR "/scenarios/skydive_campaign.scn",
                               "--runs",
                               std::to_string(kRuns),
                               "--out",
                               out.string(),
                               "--seed",
                               "5",
                               "--target",
                               "Pad",
                               "--alt",
                               "10000:15000",
                               "--offset",
                               "1000:5000",
                               "--wind",
                               "0:12",
                               "--jobs",
                               "2",
                               "--quiet"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // Starts a program in a process group of its own (as a shell starts a command), its errors into
  // a file; file_limit_bytes >= 0 limits the size of the files it writes (a disk that fills up;
  // with xfsz_default, as `ulimit -f` does it, a write beyond the limit sends SIGXFSZ).
  static pid_t start(const std::vector<std::string>& args, const fs::path& err_file,
                     long file_limit_bytes = -1, bool nohup = false, bool xfsz_default = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);
      if (nohup) ::signal(SIGHUP, SIG_IGN);
      const int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 2);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      if (file_limit_bytes >= 0) {
        const rlimit rl{static_cast<rlim_t>(file_limit_bytes), static_cast<rlim_t>(file_limit_bytes)};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        // A write beyond the limit fails with EFBIG, as on a full disk.
        ::signal(SIGXFSZ, xfsz_default ? SIG_DFL : SIG_IGN);
      }
      std::vector<char*> argv;
      for (const std::string& s : args) argv.push_back(const_cast<char*>(s.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
  }

  // Exit status of a process, 128 + the signal that ended it.
  static int wait_for(pid_t pid) {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  static int run(const std::vector<std::string>& args, const fs::path& err_file, long file_limit_bytes = -1) {
    return wait_for(start(args, err_file, file_limit_bytes));
  }

  // Processes orphaned by a campaign that ended (reaped here as the subreaper): those still alive
  // after `grace` count.
  static int orphans_alive_after(std::chrono::milliseconds grace) {
    const auto until = std::chrono::steady_clock::now() + grace;
    for (;;) {
      int st = 0;
      const pid_t p = ::waitpid(-1, &st, WNOHANG);
      if (p < 0) return 0;  // no child left
      if (p == 0) {
        if (std::chrono::steady_clock::now() > until) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }

  static bool wait_until(const std::function<bool()>& cond,
                         std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The campaign flown once without interruption, for the comparisons.
  static const std::map<std::string, std::string>& reference() {
    static std::map<std::string, std::string> files;
    if (files.empty()) {
      const fs::path d = dir_ / "reference";
      EXPECT_EQ(run(campaign(d), dir_ / "reference.err"), 0) << slurp(dir_ / "reference.err");
      files = files_of(d);
    }
    return files;
  }

#ifdef __SANITIZE_ADDRESS__
  static constexpr int kRuns = 8;  // the sanitizers' build flies about ten times slower
#else
  static constexpr int kRuns = 24;
#endif
  static fs::path dir_;
};

fs::path CampaignProcess::dir_;

TEST_F(CampaignProcess, StoppedAtAnyMomentItKeepsTheFinishedRunsLeavesNoRunBehindAndResumesToTheSameFiles) {
  ASSERT_FALSE(reference().empty());
  ASSERT_EQ(reference().count("journal.jsonl"), 1u);
  ASSERT_EQ(reference().count("report.html"), 1u);
  struct Case {
    const char* name;
    int signal;
    bool whole_group;  // Ctrl-C on a terminal reaches every process of the group
    std::function<bool(const fs::path&)> when;
    int status;          // -1: 130, or 0 when it finished before the signal
    bool nohup = false;  // started ignoring hangups
  };
  const Case cases[] = {
      {"killed at half", SIGKILL, false, [](const fs::path& d) { return journal_runs(d) >= kRuns / 2; },
       128 + SIGKILL},
      {"Ctrl-C at the first run", SIGINT, true, [](const fs::path& d) { return journal_runs(d) >= 1; }, 130},
      {"Ctrl-C at half", SIGINT, true, [](const fs::path& d) { return journal_runs(d) >= kRuns / 2; }, 130},
      {"terminated at half, the runs not told", SIGTERM, false,
       [](const fs::path& d) { return journal_runs(d) >= kRuns / 2; }, 128 + SIGTERM},
      {"Ctrl-C while the report is drawn", SIGINT, true,
       [](const fs::path& d) { return fs::exists(d / "runs.csv"); }, -1},
      // Started under nohup: the hangup is ignored by the campaign and its runs alike.
      {"a hangup under nohup", SIGHUP, true, [](const fs::path& d) { return journal_runs(d) >= kRuns / 2; },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path d = dir_ / c.name;
    const fs::path err_file = dir_ / (std::string(c.name) + ".err");
    const pid_t pid = start(campaign(d), err_file, -1, c.nohup);
    ASSERT_TRUE(wait_until([&] { return fs::exists(d) && c.when(d); })) << slurp(err_file);
    ::kill(c.whole_group ? -pid : pid, c.signal);
    const int status = wait_for(pid);
    EXPECT_EQ(orphans_alive_after(std::chrono::milliseconds(2000)), 0);
    const std::string err = slurp(err_file);
    if (c.status >= 0 || status != 0) {
      EXPECT_EQ(status, c.status < 0 ? 130 : c.status) << err;
    }
    if (c.signal != SIGKILL && status != 0) {
      // It says what it kept and how to go on.
      EXPECT_NE(err.find("--resume"), std::string::npos) << err;
    }
    const int kept = journal_runs(d);
    EXPECT_GE(kept, c.status == 0 ? kRuns : 1);
    EXPECT_LE(kept, kRuns);

    ASSERT_EQ(run(campaign(d, {"--resume"}), err_file), 0) << slurp(err_file);
    EXPECT_EQ(orphans_alive_after(std::chrono::milliseconds(0)), 0);
    const auto files = files_of(d);
    EXPECT_EQ(files.size(), reference().size());
    for (const auto& [name, bytes] : reference()) {
      const auto it = files.find(name);
      ASSERT_NE(it, files.end()) << name;
      EXPECT_TRUE(it->second == bytes) << name << " differs from the uninterrupted campaign's";
    }
  }
}

TEST_F(CampaignProcess, AFullDiskStopsWithTheFileAndTheReasonAndLeavesEarlierOutputsWhole) {
  ASSERT_FALSE(reference().empty());
  const fs::path d = dir_ / "full_disk";
  fs::create_directories(d);
  for (const auto& [name, bytes] : reference()) {
    fs::create_directories((d / name).parent_path());
    std::ofstream(d / name, std::ios::binary) << bytes;
  }
  // Rewriting the outputs of the finished campaign on a disk with room for 20 kB per file: the
  // journal and the trajectories do not fit. The command names the file and the reason and ends
  // with status 1; every earlier output is still there, whole, and no temporary file is left.
  const fs::path err_file = dir_ / "full_disk.err";
  EXPECT_EQ(run(campaign(d, {"--resume"}), err_file, 20000), 1);
  const std::string err = slurp(err_file);
  EXPECT_NE(err.find("orbhost: cannot write " + (d / "journal.jsonl").string() + ": File too large"),
            std::string::npos)
      << err;
  const auto files = files_of(d);
  EXPECT_EQ(files.size(), reference().size());
  for (const auto& [name, bytes] : reference()) EXPECT_TRUE(files.at(name) == bytes) << name;

  // A campaign whose runs cannot be recorded stops rather than count them as failed runs.
  const fs::path fresh = dir_ / "full_disk_fresh";
  EXPECT_EQ(run(campaign(fresh), err_file, 20000), 1);
  const std::string err2 = slurp(err_file);
  EXPECT_NE(err2.find("File too large"), std::string::npos) << err2;
  EXPECT_EQ(err2.find("failed"), std::string::npos) << err2;
  EXPECT_FALSE(fs::exists(fresh / "runs.csv"));
  EXPECT_EQ(orphans_alive_after(std::chrono::milliseconds(2000)), 0);
}

TEST_F(CampaignProcess, AFileSizeLimitStopsTheCampaignRatherThanBookItsRunsAsFailed) {
  ASSERT_FALSE(reference().empty());
  // Under `ulimit -f` a write beyond the limit sends SIGXFSZ, whose default action ends a process
  // without a word. The campaign and its runs ignore it: the write fails, the campaign says which
  // file and why and stops with status 1, leaves no temporary file, and books no run as failed.
  const fs::path d = dir_ / "file_limit";
  const fs::path err_file = dir_ / "file_limit.err";
  EXPECT_EQ(wait_for(start(campaign(d), err_file, 20000, false, /*xfsz_default=*/true)), 1);
  EXPECT_EQ(orphans_alive_after(std::chrono::milliseconds(2000)), 0);
  const std::string err = slurp(err_file);
  EXPECT_NE(err.find("File too large"), std::string::npos) << err;
  EXPECT_EQ(err.find("host failure"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(d / "runs.csv"));
  EXPECT_EQ(slurp(d / "journal.jsonl").find("failed"), std::string::npos);
  EXPECT_FALSE(fs::exists(d / ".work"));  // no run's result left behind
  for (const auto& e : fs::recursive_directory_iterator(d))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();

  // Without the limit, --resume ends with the files of the campaign never stopped.
  ASSERT_EQ(run(campaign(d, {"--resume"}), err_file), 0) << slurp(err_file);
  const auto files = files_of(d);
  EXPECT_EQ(files.size(), reference().size());
  for (const auto& [name, bytes] : reference())
    EXPECT_TRUE(files.count(name) && files.at(name) == bytes) << name;
}

}  // namespace
