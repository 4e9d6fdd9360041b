// The run's outputs are data: each is written whole or not at all, a failed one is reported with
// exit status 1 and loses none of the others, no output replaces an input or another output, and the
// outputs an events file asks for stay in its folder or the current one.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/cli/runner.h"
#include "sim/output/atomic_file.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::scenario;

struct Dir : test_support::ScratchDir {
  Dir() : ScratchDir("orbhost_outputs_") {}
};

using test_support::slurp;

using Result = test_support::CliResult;
Result run(std::vector<std::string> args) { return test_support::run_orbhost(std::move(args)); }

// A full disk, as far as this process is concerned: files may not grow beyond limit_bytes (writes
// past it fail with EFBIG instead of raising SIGXFSZ). Restored when the object goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit_bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit l = old_;
    l.rlim_cur = limit_bytes;
    ::setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

// A probe in free fall, with a long description: its save (which copies the description) is
// larger than its dump.
std::string probe_scenario(size_t description_bytes = 0) {
  return "BEGIN_DESC\n" + std::string(description_bytes, 'd') + "\nEND_DESC\n" +
         scenario("A:probe_vessel\n  STATUS Flying Earth\n  POS 0 0\n  ALT 1000\nEND\n");
}

// --- Checked writes ---

TEST(RunOutputs, FullDiskFailsTheRunAndKeepsTheFilesThatWereThere) {
  Dir d;
  const std::string scn = d.file("a.scn", probe_scenario());
  const std::string old_text = "the previous flight\n";
  for (const char* name : {"s.scn", "d.json", "t.csv", "l.txt", "e.json"}) d.file(name, old_text);
  const std::string ev = d.file("e.events", "0.5 dump " + d.at("e.json") + "\n");
  Result r;
  {
    // Each output of this run is larger than 200 bytes (a trace row every 0.1 s for 20 s, a dump of
    // the world, a save, a log with the event's failure): none fits.
    FileSizeLimit full(200);
    r = run({"run", scn, "--duration", "20", "--trace-every", "0.1", "--quiet", "--events", ev, "--save",
             d.at("s.scn"), "--dump", d.at("d.json"), "--trace", d.at("t.csv"), "--log", d.at("l.txt")});
  }
  EXPECT_EQ(r.rc, 1) << r.err;
  for (const std::string option : {"--save", "--dump", "--trace"})
    EXPECT_NE(r.err.find(option + ": cannot write " + d.path.string()), std::string::npos) << option << r.err;
  EXPECT_NE(r.err.find("events line 1: cannot write " + d.at("e.json")), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("summary:"), std::string::npos);  // the flight itself was flown
  // The files that were there are as they were, and no temporary file is left behind.
  for (const char* name : {"s.scn", "d.json", "t.csv", "e.json"})
    EXPECT_EQ(slurp(d.at(name)), old_text) << name;
  EXPECT_EQ(d.names(),
            (std::vector<std::string>{"a.scn", "d.json", "e.events", "e.json", "l.txt", "s.scn", "t.csv"}));

  // A device that takes nothing: the dump fails, the exit status says so.
  const Result dev = run({"run", scn, "--duration", "0", "--quiet", "--dump", "/dev/full"});
  EXPECT_EQ(dev.rc, 1);
  EXPECT_NE(dev.err.find("--dump: cannot write /dev/full"), std::string::npos) << dev.err;
}

TEST(RunOutputs, AFailingOutputLosesNoneOfTheOthers) {
  Dir d;
  // A 64 kB description: the save (which holds it) cannot be written under a 32 kB limit, the dump
  // (which does not) and the log can.
  const std::string scn = d.file("a.scn", probe_scenario(64 * 1024));
  Result r;
  {
    FileSizeLimit full(32 * 1024);
    r = run({"run", scn, "--duration", "1", "--quiet", "--save", d.at("s.scn"), "--dump", d.at("d.json"),
             "--log", d.at("l.txt")});
  }
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("--save: cannot write " + d.at("s.scn")), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(d.at("s.scn")));
  const nlohmann::json dump = nlohmann::json::parse(slurp(d.at("d.json")));  // whole, valid JSON
  EXPECT_NEAR(dump["time"].get<double>(), 1.0, 1e-9);
  EXPECT_FALSE(slurp(d.at("l.txt")).empty());
}

TEST(RunOutputs, AtomicFileReplacesWholeOrNotAtAll) {
  Dir d;
  const std::string f = d.file("x.txt", "old");
  sim::write_file_atomically(f, "new");
  EXPECT_EQ(slurp(f), "new");
  {
    sim::AtomicFile a(f);
    a.write("never committed");
  }
  EXPECT_EQ(slurp(f), "new");
  // Through a symbolic link the file it points to is replaced; the link stays a link.
  fs::create_symlink(f, d.path / "link.txt");
  sim::write_file_atomically(d.at("link.txt"), "via link");
  EXPECT_TRUE(fs::is_symlink(d.path / "link.txt"));
  EXPECT_EQ(slurp(f), "via link");
  EXPECT_THROW(sim::write_file_atomically(d.path, "a folder"), sim::OutputError);
  EXPECT_THROW(sim::write_file_atomically(d.path / "no" / "x", "no folder"), sim::OutputError);
  EXPECT_EQ(d.names(), (std::vector<std::string>{"link.txt", "x.txt"}));
}

// --- Outputs over inputs ---

TEST(RunOutputs, AnOutputOverAnInputOrAnotherOutputIsRefused) {
  Dir d;
  const std::string scn_text = probe_scenario();
  const std::string scn = d.file("mine.scn", scn_text);
  const std::string ev_text = "0 dump " + d.at("ev.json") + "\n";
  const std::string ev = d.file("e.events", ev_text);
  fs::create_hard_link(scn, d.path / "hard.scn");
  fs::create_directories(d.path / "sub");
  const std::string other = d.at("x.out");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--trace", scn}, "--trace names the same file as the scenario"},
      {{"--save", d.path.string() + "/./sub/../mine.scn"}, "--save names the same file as the scenario"},
      {{"--dump", d.at("hard.scn")}, "--dump names the same file as the scenario"},
      {{"--log", ev, "--events", ev}, "--log names the same file as the events file"},
      {{"--dump", other, "--trace", other}, "--trace names the same file as --dump"},
      {{"--save", d.at("ev.json"), "--events", ev},
       "e.events:1: '" + d.at("ev.json") + "' names the same file as --save"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"run", scn, "--duration", "0.1", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    EXPECT_EQ(r.rc, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(scn), scn_text);
  EXPECT_EQ(slurp(ev), ev_text);
  EXPECT_FALSE(fs::exists(other));
  const std::string ev_self = d.file("sub/self.events", "0 save " + scn + "\n");
  const Result r =
      run({"run", scn, "--duration", "0", "--quiet", "--events", ev_self, "--event-outputs-anywhere"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("self.events:1: '" + scn + "' names the same file as the scenario"), std::string::npos)
      << r.err;
}

// --- Where events may write ---

TEST(RunOutputs, EventOutputsStayInTheEventsFolderOrTheCurrentOne) {
  Dir d;
  const std::string scn = d.file("shared/a.scn", probe_scenario());
  fs::create_directories(d.path / "outside");
  fs::create_directory_symlink(d.path / "outside", d.path / "shared" / "escape");
  const std::string outside = (d.path / "outside" / "x.scn").string();
  for (const std::string& target : {outside, d.at("shared/../outside/x.scn"), d.at("shared/escape/x.scn")}) {
    const std::string ev = d.file("shared/e.events", "0 save " + target + "\n");
    const Result r = run({"run", scn, "--duration", "0", "--quiet", "--events", ev});
    EXPECT_EQ(r.rc, 2) << target;
    EXPECT_NE(r.err.find("e.events:1: '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("lies outside the current folder and the events file's folder"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(outside));
    // Allowed on request.
    const Result ok =
        run({"run", scn, "--duration", "0", "--quiet", "--events", ev, "--event-outputs-anywhere"});
    EXPECT_EQ(ok.rc, 0) << ok.err;
    EXPECT_TRUE(fs::exists(outside));
    fs::remove(outside);
  }
  // Inside the events file's folder (here not the current folder) is fine.
  const std::string ev = d.file("shared/e.events", "0 dump " + d.at("shared/out/d.json") + "\n");
  fs::create_directories(d.path / "shared" / "out");
  const Result r = run({"run", scn, "--duration", "0", "--quiet", "--events", ev});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(fs::exists(d.at("shared/out/d.json")));
}

}  // namespace
