// What an output's name may be: a regular file the system can make whole, or a character device.
// A FIFO, a name over the file system's limit or a missing folder is refused before the flight; an
// event output is written into the folder checked before the flight, whatever becomes of the path to
// it; a picture never replaces the trace it is drawn from; a replay page is written whole or not at
// all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "sim/flight/events.h"
#include "sim/flight/flight.h"
#include "sim/flight/output_paths.h"
#include "sim/output/replay_page.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::CliResult;
using test_support::run_orbhost;
using test_support::slurp;

struct Dir : test_support::ScratchDir {
  Dir() : ScratchDir("orbhost_output_paths_") {}
};

const std::string kScenario = test_support::scenario(test_support::kProbeVessel);

// A FIFO with a reader that drains it, so that a writer that wrongly opens it finishes (and the test
// fails on what it checks) instead of waiting for ever.
class DrainedFifo {
 public:
  explicit DrainedFifo(const fs::path& file) : file_(file) {
    ::mkfifo(file.c_str(), 0666);
    fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) (void)::read(fd_, buf, sizeof buf);
      }
    });
  }
  ~DrainedFifo() {
    stop_ = true;
    reader_.join();
    ::close(fd_);
  }
  std::string path() const { return file_.string(); }

 private:
  fs::path file_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

TEST(OutputPaths, OutputsTheSystemCannotTakeAreRefusedBeforeTheFlight) {
  Dir d;
  const std::string scn = d.file("a.scn", kScenario);
  const DrainedFifo fifo(d.path / "pipe"), svg_fifo(d.path / "pipe.svg");
  const std::string long_name = d.at(std::string(300, 'n') + ".json");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string events;  // the events file's text, none when empty
    std::string says;
  };
  const Case cases[] = {
      {"--dump FIFO", {"--dump", fifo.path()}, "", "--dump: cannot write " + fifo.path()},
      {"--trace FIFO", {"--trace", fifo.path()}, "", "--trace: cannot write " + fifo.path()},
      {"--dump name too long", {"--dump", long_name}, "", "--dump: cannot write " + d.at("nnnn")},
      {"dump event FIFO",
       {},
       "1 dump " + fifo.path() + "\n",
       "e.events:1: '" + fifo.path() + "': it is neither"},
      {"hud event FIFO",
       {},
       "1 hud " + svg_fifo.path() + "\n",
       "e.events:1: '" + svg_fifo.path() + "': it is neither"},
      {"save event name too long", {}, "1 save " + long_name + "\n", "e.events:1: '" + d.at("nnnn")},
      {"save event name too long, outputs anywhere",
       {"--event-outputs-anywhere"},
       "1 save " + long_name + "\n",
       "is longer than its file system takes (305 bytes, at most 255)"},
      {"dump event into no folder", {}, "1 dump " + d.at("none/d.json") + "\n", "No such file or directory"},
      {"dump event into no folder, outputs anywhere",
       {"--event-outputs-anywhere"},
       "1 dump " + d.at("none/d.json") + "\n",
       "no folder " + d.at("none")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"run", scn, "--duration", "2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (!c.events.empty()) {
      args.push_back("--events");
      args.push_back(d.file("e.events", c.events));
    }
    const CliResult r = run_orbhost(args);
    EXPECT_EQ(r.rc, 2) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(r.out.find("loaded"), std::string::npos) << c.what << ": flown";
  }
}

TEST(OutputPaths, DevicesAndTheLongestNamesAreOutputs) {
  Dir d;
  const std::string scn = d.file("a.scn", kScenario);
  fs::create_symlink("/dev/zero", d.path / "zero");
  // The temporary file beside an output is named within the file system's limit however long the
  // output's own name.
  const std::string longest = std::string(250, 'n') + ".scn";
  const CliResult r = run_orbhost({"run", scn, "--duration", "1", "--quiet", "--dump", "/dev/null", "--trace",
                                   d.at("zero"), "--save", d.at(longest)});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(d.path / "zero"));
  EXPECT_NE(slurp(d.at(longest)).find("BEGIN_SHIPS"), std::string::npos);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a.scn", longest, "zero"}));
}

// The folder of an event output is the one checked before the flight: swapped for a link to a
// folder elsewhere during the flight, the output still lands in it, and a link put in place of the
// file is replaced, not followed.
TEST(OutputPaths, AnEventOutputLandsInTheFolderCheckedBeforeTheFlight) {
  Dir d;
  const fs::path out = d.path / "out", moved = d.path / "moved", elsewhere = d.path / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  const std::string events_file = d.file("e.events");
  std::vector<sim::Event> events = sim::parse_events(
      "0 dump " + (out / "d.json").string() + "\n0 save " + (out / "s.scn").string() + "\n", events_file);
  sim::confine_event_outputs(events, events_file);

  fs::rename(out, moved);
  fs::create_symlink(elsewhere, out);
  const std::string untouched = "not to be written through\n";
  d.file("elsewhere/s.scn", untouched);
  fs::create_symlink(elsewhere / "s.scn", moved / "s.scn");

  auto s = test_support::load(kScenario);
  std::ostringstream said, err;
  sim::Flight flight(*s, sim::FlightRules{}, said, err);
  for (const sim::Event& e : events) EXPECT_TRUE(flight.apply(e)) << err.str();
  EXPECT_TRUE(fs::is_regular_file(moved / "d.json"));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(moved / "s.scn")));
  EXPECT_NE(slurp(moved / "s.scn").find("BEGIN_SHIPS"), std::string::npos);
  EXPECT_FALSE(fs::exists(elsewhere / "d.json"));
  EXPECT_EQ(slurp(elsewhere / "s.scn"), untouched);
}

// A full disk while the page is written leaves the page of the earlier flight whole, and no
// temporary file.
TEST(OutputPaths, AReplayPageIsWrittenWholeOrNotAtAll) {
  std::string missing;
  if (!sim::ReplayRecorder::parts_present(missing)) GTEST_SKIP() << "no replay parts: " << missing;
  Dir d;
  const std::string scn = d.file("a.scn", kScenario);
  const std::string earlier = "<!doctype html><p>the earlier flight</p>\n";
  d.file("r.html", earlier);
  CliResult r;
  {
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old;
    l.rlim_cur = 64 * 1024;  // far less than three.js alone
    ::setrlimit(RLIMIT_FSIZE, &l);
    r = run_orbhost({"run", scn, "--duration", "1", "--quiet", "--replay", d.at("r.html")});
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("--replay: cannot write " + d.at("r.html") + ": File too large"), std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(d.at("r.html")), earlier);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"a.scn", "r.html"}));
}

// The picture never replaces the trace it is drawn from, by any name; nor is it a FIFO. Refused
// before the drawing tool runs (here one that would fail), with status 2.
TEST(OutputPaths, APictureNeverReplacesItsTrace) {
  Dir d;
  const std::string trace_text = "t,alt_ground\n0,1\n";
  const std::string trace = d.file("t.png", trace_text);  // a trace under a picture's name
  fs::create_symlink(trace, d.path / "link.png");
  fs::create_hard_link(trace, d.path / "hard.png");
  const DrainedFifo fifo(d.path / "pipe.png");
  struct Case {
    std::string out, says;
  };
  const Case cases[] = {
      {trace, "--out names the same file as the trace"},
      {"./" + fs::relative(trace).string(), "--out names the same file as the trace"},
      {d.at("link.png"), "--out names the same file as the trace"},
      {d.at("hard.png"), "--out names the same file as the trace"},
      {fifo.path(), "--out: cannot write " + fifo.path() + ": it is neither a regular file"},
  };
  ::setenv("ORBHOST_PYTHON", "/bin/false", 1);
  for (const Case& c : cases) {
    const CliResult r = run_orbhost({"plot", trace, "--out", c.out});
    EXPECT_EQ(r.rc, 2) << c.out << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.out << ": " << r.err;
  }
  ::unsetenv("ORBHOST_PYTHON");
  EXPECT_EQ(slurp(trace), trace_text);
}

}  // namespace
