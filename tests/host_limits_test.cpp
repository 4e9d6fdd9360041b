// The command line against careless and hostile use, second round: numbers out of range, folders
// given as files, work without bound, control bytes on the terminal, and the plot's bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/keys.h"
#include "sim/cli/runner.h"
#include "sim/physics/dynamics.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::scenario;

struct Dir : test_support::ScratchDir {
  Dir() : ScratchDir("orbhost_limits_") {}
};

using Result = test_support::CliResult;
Result run(std::vector<std::string> args) { return test_support::run_orbhost(std::move(args)); }

const std::string& kProbe = test_support::kProbeVessel;

TEST(CommandLimits, SeedIsAWholeNumberInRange) {
  Dir d;
  const std::string scn = d.file("a.scn", scenario(kProbe));
  for (const char* seed :
       {"-1", "99999999999999999999999", "18446744073709551616", "1.5", "0x10", "", " 7", "+3", "seven"}) {
    const Result r = run({"run", scn, "--duration", "0", "--quiet", "--seed", seed});
    EXPECT_EQ(r.rc, 2) << seed;
    EXPECT_NE(r.err.find("--seed: takes a whole number from 0 to 18446744073709551615"), std::string::npos)
        << r.err;
    const Result c = run({"campaign", scn, "--runs", "1", "--out", d.at("c"), "--seed", seed});
    EXPECT_EQ(c.rc, 2) << seed;
    EXPECT_FALSE(fs::exists(d.at("c")));
  }
  for (const char* seed : {"0", "18446744073709551615"})
    EXPECT_EQ(run({"run", scn, "--duration", "0", "--quiet", "--seed", seed}).rc, 0) << seed;
}

TEST(CommandLimits, AFolderIsNoScenarioAndNoEventsFile) {
  Dir d;
  const std::string scn = d.file("a.scn", scenario(kProbe));
  fs::create_directories(d.path / "folder");
  for (const auto& args : {std::vector<std::string>{"run", d.at("folder")},
                           std::vector<std::string>{"run", scn, "--events", d.at("folder")}}) {
    const Result r = run(args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_NE(r.err.find(d.at("folder") + ": is a directory"), std::string::npos) << r.err;
  }
}

TEST(CommandLimits, WorkIsBounded) {
  Dir d;
  const std::string scn = d.file("a.scn", scenario(kProbe));
  // 1e-4 s in frames of 1e-300 s would be 1e296 frames: never done. A run takes at most 1e8 frames.
  const Result r = run({"run", scn, "--dt", "1e-300", "--duration", "1e-4", "--quiet"});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("takes 1e+296 frames; a run takes at most 100000000"), std::string::npos) << r.err;
  EXPECT_EQ(run({"run", scn, "--dt", "1e-8", "--duration", "1e-4", "--quiet"}).rc, 0);  // 1e4 frames
  const Result c =
      run({"campaign", scn, "--runs", "10", "--dt", "1e-300", "--duration", "1", "--out", d.at("c")});
  EXPECT_EQ(c.rc, 2);
  EXPECT_NE(c.err.find("a run takes at most 100000000"), std::string::npos) << c.err;
  // A billion runs would need their results' memory before the first flies.
  const Result n = run({"campaign", scn, "--runs", "1000000000", "--out", d.at("c")});
  EXPECT_EQ(n.rc, 2);
  EXPECT_NE(n.err.find("--runs must be from 1 to 1000000, got 1000000000"), std::string::npos) << n.err;
  EXPECT_FALSE(fs::exists(d.at("c")));
}

TEST(CommandLimits, HudEventEscapesControlBytes) {
  Dir d;
  // The rocket's name, which is also its target's (its HUD shows "Flyback Target: NAME"), carries
  // escape sequences: a window title, and a C1 control (0x9B, CSI) in the HUD's 8-bit text.
  const std::string name = "K\x1b]0;pwned\x07\x9b";
  const std::string scn =
      d.file("k.scn",
             scenario(name + ":tarvon_kx7\n  STATUS Landed Earth\n  POS -80.675 28.52\n  HEADING 0\n  TGT " +
                      name + "\nEND\n"));
  const std::string ev = d.file("e.events", "0 hud\n");
  const Result r = run({"run", scn, "--duration", "0.1", "--quiet", "--events", ev});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.out.find("hud t=0.00 vessel=K\\x1B]0;pwned\\x07"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Target: K\\x1B]0;pwned\\x07\\x9B"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos);  // C1 control CSI, UTF-8 encoded
  for (char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST(CommandLimits, PlotBadInputGetsAClearError) {
  Dir d;
  // A trace of a short fall, under a name with a formula's markup in it.
  const std::string scn = d.file("a.scn", scenario(kProbe));
  const std::string trace = d.at("flight $\\frac$.csv");
  ASSERT_EQ(run({"run", scn, "--duration", "2", "--quiet", "--trace", trace}).rc, 0);
  EXPECT_EQ(run({"plot", trace, "--out", d.at("f.png")}).rc, 0);
  EXPECT_TRUE(fs::exists(d.at("f.png")));

  std::ifstream in(trace);
  std::string header, first, rest;
  std::getline(in, header);
  std::getline(in, first);
  std::getline(in, rest, '\0');
  const std::string inf =
      d.file("inf.csv", header + "\n" + first + "\n" + "inf" + rest.substr(rest.find(',')));
  const std::string huge = d.file(
      "huge.csv", header + "\n" + std::string(200 * 1024, '9') + first.substr(first.find(',')) + "\n" + rest);
  fs::create_directories(d.path / "pics");
  struct Case {
    std::string trace, out, says;
  } cases[] = {
      {inf, d.at("i.png"), "line 3: t is 'inf', an infinite number"},
      {huge, d.at("i.png"), "field larger than field limit"},
      {trace, d.at("pics") + "/", "--out expects a picture file NAME.png"},
      {trace, d.at("pics"), "--out expects a picture file NAME.png"},
      {trace, d.at("pics/flight"), "--out expects a picture file NAME.png"},
      {trace, d.at("pics/.png"), "--out expects a picture file NAME.png"},
      {trace, d.at("none/x.png"), "--out: no folder"},
      {d.at("pics"), d.at("i.png"), "is a directory"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();  // the script's own message
    const Result r = run({"plot", c.trace, "--out", c.out});
    const std::string script_err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.rc, 2) << c.says;
    EXPECT_NE((r.err + script_err).find(c.says), std::string::npos) << r.err << script_err;
    EXPECT_EQ(script_err.find("Traceback"), std::string::npos) << script_err;
  }
  EXPECT_TRUE(fs::is_empty(d.path / "pics"));

  // An interpreter that fails without a word: the failure is named.
  ::setenv("ORBHOST_PYTHON", "/bin/false", 1);
  const Result f = run({"plot", trace, "--out", d.at("g.png")});
  ::unsetenv("ORBHOST_PYTHON");
  EXPECT_EQ(f.rc, 1);
  EXPECT_NE(f.err.find("/bin/false plot_flight.py failed (exit status 1)"), std::string::npos) << f.err;
}

// Held keys: each key, Ctrl and Shift are down until the longest of their holds ends (holds end
// before the first frame that starts at or after their end). A hundred thousand holds in force
// are the same few times as one: a frame's input costs the same whatever their number.
TEST(CommandLimits, HeldKeysLastTheLongestHold) {
  auto s = test_support::load(scenario(kProbe));
  for (int i = 0; i < 100000; ++i) s->hold_key(OAPI_KEY_W, 0.1 * (i % 3));  // the longest: 0.2 s
  s->hold_key(OAPI_KEY_A, 0.06, true, false);
  s->hold_key(OAPI_KEY_D, 0.02, false, true);
  s->hold_key(0x1234, 0.3);  // no key of the state, but input all the same
  const auto down = [&](DWORD k) { return (s->input().key_state()[k] & 0x80) != 0; };
  struct Frame {
    double t;
    bool w, a, ctrl, d, shift, idle;
  } frames[] = {
      {0.00, true, true, true, true, true, false},      {0.02, true, true, true, false, false, false},
      {0.06, true, false, false, false, false, false},  {0.20, false, false, false, false, false, false},
      {0.28, false, false, false, false, false, false}, {0.30, false, false, false, false, false, true},
  };
  for (const Frame& f : frames) {
    while (s->time() < f.t - 1e-9) s->step(0.02);
    s->step(0.02);  // the frame that starts at f.t reads the keys
    SCOPED_TRACE(f.t);
    EXPECT_EQ(down(OAPI_KEY_W), f.w);
    EXPECT_EQ(down(OAPI_KEY_A), f.a);
    EXPECT_EQ(down(OAPI_KEY_LCONTROL), f.ctrl);
    EXPECT_EQ(down(OAPI_KEY_D), f.d);
    EXPECT_EQ(down(OAPI_KEY_LSHIFT), f.shift);
    EXPECT_EQ(s->input().manual_input_idle(), f.idle);
  }
}

// Loading is linear in vessels: landed pads settle without going through every other vessel, and
// the index of attachments is built once a frame. Counted, not timed: a load of N pads and a frame
// go through the vessels at most once each (settling each pad through all of them went through
// N (N + 1) / 2: 2 million for 2000 pads). Names (duplicates refused) and class configurations (read
// once a class) are looked up through indexes; scripts: bench/scale_bench, BM_LoadLandedPads.
TEST(CommandLimits, LoadingIsLinearInVessels) {
  for (int n : {500, 2000}) {
    SCOPED_TRACE(n);
    std::string ships;
    for (int i = 0; i < n; ++i)
      ships += "P" + std::to_string(i) + ":dorrick\n  STATUS Landed Earth\n  POS " +
               std::to_string(0.001 * i) + " 0\n  HEADING 0\nEND\n";
    auto s = test_support::load(scenario(ships));
    ASSERT_EQ(s->vessels().size(), static_cast<size_t>(n));
    EXPECT_LE(sim::vessels_indexed(*s), static_cast<std::uint64_t>(n));
    s->step(0.02);
    EXPECT_LE(sim::vessels_indexed(*s), static_cast<std::uint64_t>(2 * n));
    for (const auto& v : s->vessels()) EXPECT_TRUE(v->resting) << v->name;
  }
}

}  // namespace
