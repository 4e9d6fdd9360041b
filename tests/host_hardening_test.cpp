// The host against bad input: every malformed or hostile scenario, events file or command line gets
// a clear error (exit 2) or a sound run, never a crash, a lost output or a module from elsewhere.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "sim/cli/runner.h"
#include "sim/flight/events.h"
#include "sim/world/frames.h"
#include "tests/support/cli_fixture.h"
#include "tests/support/sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using test_support::scenario;

struct Dir : test_support::ScratchDir {
  Dir() : ScratchDir("orbhost_hardening_") {}
};

using Result = test_support::CliResult;
Result run(std::vector<std::string> args) { return test_support::run_orbhost(std::move(args)); }

const std::string& kProbe = test_support::kProbeVessel;

// Deepest touchdown point below the surface (m; negative above it).
double deepest_point(const sim::HostVessel& v) {
  double d = -1e300;
  for (const TOUCHDOWNVTX& td : v.touchdown)
    d = std::max(d, v.ref->radius - length(v.pos + mul(v.rot, td.pos) - v.ref->pos));
  return d;
}

// --- Scenarios refused before any vessel exists ---

struct Refused {
  const char* name;
  std::string text;
  int line;  // expected line of the message
  const char* words;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedScenarios : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedScenarios, NameFileLineAndCause) {
  const Refused& c = GetParam();
  sim::Simulation s(test_support::build_options());
  try {
    s.load_scenario_text(c.text, "bad.scn");
    FAIL() << "accepted";
  } catch (const sim::InputError& e) {
    EXPECT_EQ(e.line, c.line) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
  }
  EXPECT_TRUE(s.vessels().empty());
}

std::string probe_block(const std::string& lines) {
  return "BEGIN_SHIPS\nA:probe_vessel\n  STATUS " + lines + "END\nEND_SHIPS\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedScenarios,
    ::testing::Values(
        Refused{"no_vessels", "BEGIN_SHIPS\nEND_SHIPS\n", 1, "no vessels"},
        // Start values whose arithmetic overflows (r² of 1e155 m) or that no flight reaches.
        Refused{"alt_huge", probe_block("Flying Earth\n  ALT 1e155\n"), 4, "ALT"},
        Refused{"gspeed_huge", probe_block("Flying Earth\n  ALT 100\n  GSPEED 1e100 0 0\n"), 5, "speed"},
        Refused{"vrot_huge", probe_block("Flying Earth\n  ALT 100\n  VROT 1e100 0 0\n"), 5, "VROT"},
        Refused{"at_the_centre", probe_block("Orbiting Earth\n  RPOS 0 0 0\n"), 4, "inside Earth"},
        // RPOS written in kilometres: 6371 km short of the surface.
        Refused{"rpos_in_km", probe_block("Orbiting Earth\n  RPOS 6400 0 0\n"), 4, "inside Earth"},
        Refused{"alt_below_ground", probe_block("Flying Earth\n  ALT -5\n"), 4, "5 m below the surface"},
        Refused{"wind_huge", "BEGIN_ENVIRONMENT\n  WIND 0 1e300 0\nEND_ENVIRONMENT\nBEGIN_SHIPS\nEND_SHIPS\n",
                2, "wind"},
        Refused{"afcmode_out_of_range", probe_block("Flying Earth\n  AFCMODE 4294967296\n"), 4, "AFCMODE"},
        Refused{"afcmode_not_a_mode", probe_block("Flying Earth\n  AFCMODE 8\n"), 4, "AFCMODE"},
        // A missing END would make the next block a line of the first vessel.
        Refused{"missing_end",
                "BEGIN_SHIPS\nA:probe_vessel\n  STATUS Flying Earth\nB:probe_vessel\n  STATUS Flying "
                "Earth\nEND\nEND_SHIPS\n",
                4, "missing END before 'B:probe_vessel'"},
        // Class names are files in the module folder, never paths.
        Refused{"class_parent_dir", "BEGIN_SHIPS\nA:../probe_vessel\n  STATUS Flying Earth\nEND\nEND_SHIPS\n",
                2, "bad class name"},
        Refused{"class_absolute", "BEGIN_SHIPS\nA:/tmp/probe_vessel\n  STATUS Flying Earth\nEND\nEND_SHIPS\n",
                2, "bad class name"}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

TEST(RefusedScenarios, ModuleNamesStayInTheModuleFolder) {
  Dir d;
  fs::create_directories(d.path / "mods");
  for (const char* module : {"../probe_vessel", "/usr/lib/x86_64-linux-gnu/libm.so.6", "a b"}) {
    d.file("mods/evil.cfg", std::string("Module = ") + module + "\n");
    const Result r =
        run({"run", d.file("e.scn", "BEGIN_SHIPS\nA:evil\n  STATUS Flying Earth\nEND\nEND_SHIPS\n"),
             "--modules", (d.path / "mods").string()});
    EXPECT_EQ(r.rc, 2) << module;
    EXPECT_NE(r.err.find("evil.cfg:1: bad module name"), std::string::npos) << r.err;
  }
}

// --- Runs that go on, and their outputs ---

TEST(HardenedRun, NoVesselsWithTraceIsBadInputNotACrash) {
  Dir d;
  const Result r = run({"run", d.file("e.scn", "BEGIN_SHIPS\nEND_SHIPS\n"), "--trace", d.at("t.csv")});
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("e.scn:1: the scenario has no vessels"), std::string::npos) << r.err;
}

TEST(HardenedRun, BytesThatAreNotUtf8StillGiveADump) {
  Dir d;
  // A vessel name and a line nobody knows (copied into the log) with bytes that are not UTF-8.
  const std::string scn = d.file(
      "u.scn", scenario("B\xff:probe_vessel\n  STATUS Flying Earth\n  ALT 1000\n  ODD \xfe\xc3 line\nEND\n"));
  const Result r = run({"run", scn, "--duration", "0.1", "--quiet", "--dump", d.at("d.json")});
  ASSERT_EQ(r.rc, 0) << r.err;
  std::ifstream in(d.at("d.json"));
  const nlohmann::json dump = nlohmann::json::parse(in);
  EXPECT_EQ(dump["vessels"][0]["name"], "B\xef\xbf\xbd");  // U+FFFD in place of the byte
  EXPECT_EQ(dump["focus"], "B\xef\xbf\xbd");
}

TEST(HardenedRun, StateTurningNonFiniteEndsTheRunWithItsOutputs) {
  Dir d;
  // A push of 1e307 N on 1100 kg: speed and position overflow within a few hundred seconds.
  const std::string scn = d.file(
      "p.scn", scenario("A:probe_vessel\n  STATUS Orbiting Earth\n  RPOS 7e6 0 0\n  PUSH 1e307\nEND\n"));
  const Result r = run({"run", scn, "--dt", "10", "--duration", "1000", "--quiet", "--dump", d.at("d.json"),
                        "--log", d.at("log.txt"), "--trace", d.at("t.csv")});
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("vessel 'A' reached a non-finite state at t="), std::string::npos) << r.err;
  std::ifstream in(d.at("d.json"));
  const nlohmann::json dump = nlohmann::json::parse(in);
  EXPECT_LT(dump["time"].get<double>(), 1000.0);
  EXPECT_NE(dump["log"].back().get<std::string>().find("non-finite state"), std::string::npos);
  EXPECT_TRUE(fs::file_size(d.at("log.txt")) > 0);
}

TEST(HardenedRun, NonFiniteStateFoundInAnyOfItsNumbers) {
  // Each of the 18 numbers of a vessel's state (position, velocity, attitude matrix, angular
  // velocity) made infinite or not a number marks that vessel, the first such in the list; the
  // largest, the smallest and negative-zero finite numbers mark none.
  sim::Simulation s(test_support::build_options());
  const auto add = [&](const char* name) -> sim::HostVessel& {
    return s.create_vessel(
        name, nullptr, _V(7e6, 0, 0), [](OBJHANDLE) -> VESSEL* { return nullptr; }, [](VESSEL*) {});
  };
  sim::HostVessel& a = add("A");
  sim::HostVessel& b = add("B");
  const auto numbers = [](sim::HostVessel& v) {
    MATRIX3& r = v.rot;
    return std::vector<double*>{&v.pos.x,   &v.pos.y,   &v.pos.z,   &v.vel.x, &v.vel.y, &v.vel.z,
                                &v.omega.x, &v.omega.y, &v.omega.z, &r.m11,   &r.m12,   &r.m13,
                                &r.m21,     &r.m22,     &r.m23,     &r.m31,   &r.m32,   &r.m33};
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(s.nonfinite_vessel(), nullptr);
  for (double* x : numbers(b)) {
    const double kept = *x;
    for (double bad : {inf, -inf, nan}) {
      *x = bad;
      EXPECT_EQ(s.nonfinite_vessel(), &b) << bad;
      *numbers(a)[0] = bad;  // both: the first in the list
      EXPECT_EQ(s.nonfinite_vessel(), &a) << bad;
      *numbers(a)[0] = 7e6;
    }
    for (double fine : {big, -big, tiny, -0.0}) {
      *x = fine;
      EXPECT_EQ(s.nonfinite_vessel(), nullptr) << fine;
    }
    *x = kept;
  }
}

TEST(HardenedRun, FrameLengthMustBePositiveAndFinite) {
  sim::Simulation s(test_support::build_options());
  const double inf = std::numeric_limits<double>::infinity();
  for (double dt : {0.0, -0.0, -0.02, inf, -inf, std::numeric_limits<double>::quiet_NaN()})
    EXPECT_THROW(s.step(dt), std::invalid_argument) << dt;
  for (double dt : {0.02, std::numeric_limits<double>::denorm_min()}) EXPECT_NO_THROW(s.step(dt)) << dt;
}

TEST(HardenedRun, VesselStartingWithItsFeetInTheGroundIsLiftedOntoIt) {
  // The rocket upright (pitch 90) with its origin 10 m up: its feet hang 16.78 m below the origin,
  // so they start 6.78 m deep. Left there, the legs' springs (1e8 N/m) would throw it out.
  auto s = test_support::load(
      scenario("KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS 0 0\n  ALT 10\n  ATT 0 90 0\nEND\n"));
  sim::HostVessel& v = *s->vessels().front();
  EXPECT_NEAR(deepest_point(v), 0.0, 1e-4);  // lifted along the vertical at its origin
  bool warned = false;
  for (const auto& l : s->log())
    warned |= l.find("6.780 m below the surface; lifted onto it") != std::string::npos;
  EXPECT_TRUE(warned);
  // Standing on its legs it only settles: no speed beyond that of a fall of a few centimetres.
  test_support::run_for(*s, 2.0);
  EXPECT_LT(length(sim::groundspeed_global(v)), 1.0);
}

// --- Scripted input ---

TEST(HardenedEvents, IntegersAreRangeCheckedAndCommentsEndEveryLine) {
  for (const char* bad : {"1 afcmode 1e300", "1 afcmode 4294967296", "1 afcmode 8", "1 afcmode -1",
                          "1 focus # comment", "1 focus\t# comment"}) {
    EXPECT_THROW(sim::parse_events(bad, "e.txt"), sim::InputError) << bad;
  }
  EXPECT_EQ(sim::parse_events("1 afcmode 7", "e.txt").at(0).mode, 7);
  EXPECT_EQ(sim::parse_events("1 focus Pad 2 # the second pad", "e.txt").at(0).text, "Pad 2");
}

// --- Output paths ---

TEST(HardenedRun, EveryOutputPathIsCheckedBeforeTheRun) {
  Dir d;
  const std::string scn = d.file("a.scn", scenario(kProbe));
  const std::string nowhere = (d.path / "no_such_folder" / "x").string();
  for (const char* option : {"--save", "--dump", "--log", "--trace", "--replay"}) {
    // A day of flight would be lost at the end; the check comes first.
    const Result r = run({"run", scn, "--duration", "86400", "--quiet", option, nowhere});
    EXPECT_EQ(r.rc, 2) << option;
    EXPECT_NE(r.err.find(std::string(option) + ": cannot write"), std::string::npos) << r.err;
  }
  // So are the outputs of events: the run's own outputs are not written either.
  for (const std::string& event : {"save " + nowhere, "dump " + nowhere, "hud " + nowhere + ".svg"}) {
    const std::string ev = d.file("ev.txt", "0.1 type x\n0.2 " + event + "\n");
    const Result r =
        run({"run", scn, "--duration", "86400", "--quiet", "--events", ev, "--dump", d.at("d.json")});
    EXPECT_EQ(r.rc, 2) << event << r.err;
    EXPECT_NE(r.err.find(ev + ":2: '" + nowhere), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(d.at("d.json")));
  }
}

// --- Messages ---

TEST(HardenedMessages, EchoedInputIsShortAndHasNoControlBytes) {
  Dir d;
  std::string line = "\x1b[31mred\x01";
  line += '\0';
  line += std::string(1 << 20, 'x');
  const Result r = run({"run", d.file("x.scn", "BEGIN_SHIPS\n" + line + "\nEND_SHIPS\n")});
  EXPECT_EQ(r.rc, 2);
  EXPECT_LT(r.err.size(), 400u) << r.err.size();
  EXPECT_NE(r.err.find("\\x1B[31mred\\x01\\x00xxx"), std::string::npos) << r.err;
  for (char c : r.err.substr(0, r.err.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 0x20);

  // A vessel name with an escape sequence, in the progress and the summary.
  const Result n = run(
      {"run", d.file("n.scn", scenario("E\x1b[2J:probe_vessel\n  STATUS Flying Earth\n  ALT 1000\nEND\n")),
       "--duration", "0.1"});
  EXPECT_EQ(n.rc, 0) << n.err;
  EXPECT_NE(n.out.find("vessel=E\\x1B[2J"), std::string::npos) << n.out;
  EXPECT_EQ(n.out.find('\x1b'), std::string::npos);

  // Events files too.
  const Result e = run({"run", d.file("a.scn", scenario(kProbe)), "--events",
                        d.file("e.txt", "1 \x1b]0;title\x07" + std::string(5000, 'k') + "\n")});
  EXPECT_EQ(e.rc, 2);
  EXPECT_LT(e.err.size(), 400u);
  EXPECT_EQ(e.err.find('\x1b'), std::string::npos);
}

TEST(HardenedMessages, HelpOnceWithDefaultsAndAVersion) {
  const Result h = run({"run", "--help"});
  EXPECT_EQ(h.rc, 0);
  const auto first = h.out.find("--duration");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(h.out.find("--duration", first + 1), std::string::npos) << h.out;  // printed once
  EXPECT_NE(h.out.find("=600"), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("=0.02"), std::string::npos) << h.out;
  const Result v = run({"--version"});
  EXPECT_EQ(v.rc, 0);
  EXPECT_EQ(v.out.rfind("orbhost ", 0), 0u) << v.out;
}

}  // namespace
