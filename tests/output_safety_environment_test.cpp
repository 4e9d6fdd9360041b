// Outputs under a hostile environment: a folder that takes no new files and a file-size limit. An
// output that cannot be replaced whole is refused before the flight, never written in place; a
// write past the size limit is an error the run reports (exit 1, the file named, no temporary
// left), not a signal that ends the process without a word.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>

#include "sim/flight/output_paths.h"
#include "sim/output/atomic_file.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::slurp;

struct Dir : test_support::ScratchDir {
  Dir() : ScratchDir("orbhost_output_env_") {}
};

// How a child process ended and what it reported through its pipe.
struct ChildEnd {
  bool exited = false;
  int code = -1;   // exit status when exited
  int signal = 0;  // the signal that ended it otherwise
  std::string said;
};

// Runs body in a child process (so that a limit or a signal there cannot touch the test) and
// gives how it ended; body writes its report with say() and returns the exit status.
ChildEnd in_child(const std::function<int(const std::function<void(const std::string&)>& say)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const auto say = [&](const std::string& text) {
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
    };
    ::_exit(body(say));
  }
  ::close(fds[1]);
  ChildEnd end;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) end.said.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

// In a child: gives up the superuser's rights (which write into any folder) for those of nobody.
bool become_nobody() { return ::getuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }

// A folder that takes no new files (for anyone but its owner, root) holding a file anyone may write.
struct ReadOnlyFolderWithWritableFile {
  explicit ReadOnlyFolderWithWritableFile(const Dir& d) : folder(d.path / "ro"), file(folder / "out.json") {
    fs::create_directories(folder);
    d.file("ro/out.json", "{\"earlier\": true}\n");
    fs::permissions(
        file, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
  fs::path folder, file;
};

TEST(OutputEnvironment, AFileThatCannotBeReplacedWholeIsRefusedNotWrittenInPlace) {
  Dir d;
  const std::string scn = d.file("a.scn", test_support::scenario(test_support::kProbeVessel));
  const ReadOnlyFolderWithWritableFile ro(d);
  const std::string earlier = slurp(ro.file);
  const ChildEnd end = in_child([&](const auto& say) {
    if (!become_nobody()) return 3;
    // Checked before a flight: refused with the reason.
    const std::string why = sim::output_problem(ro.file.string());
    say("problem: " + why + "\n");
    // Written anyway: refused by the writer too.
    try {
      sim::write_file_atomically(ro.file, std::string(100000, 'x'));
      say("written\n");
    } catch (const sim::OutputError& e) {
      say(std::string("error: ") + e.what() + "\n");
    }
    // The run: refused before the flight, exit status 2.
    const test_support::CliResult r =
        test_support::run_orbhost({"run", scn, "--duration", "1", "--dump", ro.file.string()});
    say("run: " + std::to_string(r.rc) + " " + r.out + r.err);
    return 0;
  });
  ASSERT_TRUE(end.exited && end.code == 0) << end.said;
  EXPECT_NE(end.said.find("problem: its folder " + ro.folder.string() + " takes no new files"),
            std::string::npos)
      << end.said;
  EXPECT_NE(end.said.find("error: cannot write " + ro.file.string() + ": no file can be made"),
            std::string::npos)
      << end.said;
  EXPECT_NE(end.said.find("run: 2 orbhost: --dump: cannot write " + ro.file.string()), std::string::npos)
      << end.said;
  EXPECT_EQ(end.said.find("loaded"), std::string::npos) << end.said;  // no flight
  EXPECT_EQ(slurp(ro.file), earlier);
}

// A write past the file-size limit: the file named, exit status 1, the earlier file and no
// temporary left; the process is never ended by the signal the limit raises by default.
TEST(OutputEnvironment, AFileSizeLimitIsAWriteErrorNotASignal) {
  Dir d;
  const std::string scn = d.file("a.scn", test_support::scenario(test_support::kProbeVessel));
  const std::string earlier = "the previous flight\n";
  d.file("t.csv", earlier);
  d.file("d.json", earlier);
  const ChildEnd end = in_child([&](const auto& say) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit l{};
    ::getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = 2000;
    ::setrlimit(RLIMIT_FSIZE, &l);
    // One file alone, then a run whose trace outgrows the limit during the flight and whose dump
    // does at the end.
    try {
      sim::write_file_atomically(d.path / "one.txt", std::string(5000, 'x'));
    } catch (const sim::OutputError& e) {
      say(std::string("error: ") + e.what() + " errno " + std::to_string(e.error_number) + "\n");
    }
    const test_support::CliResult r =
        test_support::run_orbhost({"run", scn, "--duration", "10", "--quiet", "--trace-every", "0.02",
                                   "--trace", d.at("t.csv"), "--dump", d.at("d.json")});
    say("run: " + std::to_string(r.rc) + "\n" + r.err);
    return 0;
  });
  ASSERT_TRUE(end.exited) << "ended by signal " << end.signal << ": " << end.said;
  EXPECT_EQ(end.code, 0) << end.said;
  EXPECT_NE(end.said.find("error: cannot write " + d.at("one.txt") + ": File too large errno " +
                          std::to_string(EFBIG)),
            std::string::npos)
      << end.said;
  EXPECT_NE(end.said.find("run: 1\n"), std::string::npos) << end.said;
  EXPECT_NE(end.said.find("--trace: cannot write " + d.at("t.csv") + ": File too large"), std::string::npos)
      << end.said;
  EXPECT_NE(end.said.find("--dump: cannot write " + d.at("d.json") + ": File too large"), std::string::npos)
      << end.said;
  EXPECT_EQ(slurp(d.at("t.csv")), earlier);
  EXPECT_EQ(slurp(d.at("d.json")), earlier);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a.scn", "d.json", "t.csv"}));  // no temporary
}

}  // namespace
