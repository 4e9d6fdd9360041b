// The run's replay page and the trace's added columns, as a user gets them from orbhost: the default
// skydive flown once with a trace, a replay and a HUD event, the page's data read back and held
// against the trace; the launch from the mount for the release and the lights; the target; a
// failed campaign run's replay. (The page in a browser: tests/browser/replay_page_test.py.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cli/runner.h"
#include "sim/flight/run_scenario.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// The data the page carries (window.orbhostReplayData = {...};).
nlohmann::json page_data(const std::string& page) {
  const std::string key = "window.orbhostReplayData = ";
  const size_t at = page.find(key);
  if (at == std::string::npos) return nullptr;
  const size_t end = page.find(";</script>", at);
  return nlohmann::json::parse(page.substr(at + key.size(), end - at - key.size()));
}

using trace_table = std::vector<std::map<std::string, std::string>>;

trace_table read_trace(const fs::path& file, std::string& header) {
  std::ifstream in(file);
  std::getline(in, header);
  std::vector<std::string> names;
  std::stringstream hs(header);
  for (std::string cell; std::getline(hs, cell, ',');) names.push_back(cell);
  trace_table rows;
  for (std::string line; std::getline(in, line);) {
    std::map<std::string, std::string> row;
    std::stringstream ls(line);
    size_t i = 0;
    for (std::string cell; i < names.size(); ++i) {
      std::getline(ls, cell, ',');
      row[names[i]] = cell;
      cell.clear();
    }
    rows.push_back(row);
  }
  return rows;
}

std::string fixed(double x, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, x);
  return buf;
}

class ReplayOutput : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orbhost_replay_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  int run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), "orbhost");
    return sim::orbhost_main(args, out, err);
  }
  static std::string scenario(const char* name) {
    return std::string(ORBHOST_SOURCE_DIR) + "/scenarios/" + name;
  }
  fs::path dir;
  std::ostringstream out, err;
};

TEST_F(ReplayOutput, DefaultSkydiveReplayMatchesTheTrace) {
  {
    std::ofstream ev(dir / "hud.events");
    ev << "0 hud\n";
  }
  ASSERT_EQ(run({"run", scenario("default.scn"), "--until", "landed", "--quiet", "--target", "Pad", "--trace",
                 (dir / "t.csv").string(), "--trace-every", "0.25", "--replay", (dir / "r.html").string(),
                 "--events", (dir / "hud.events").string()}),
            0)
      << err.str();
  const std::string page = read_file(dir / "r.html");
  // One self-contained file of a modest size: scripts inlined, nothing fetched.
  EXPECT_LT(page.size(), 3u * 1024 * 1024);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  const nlohmann::json d = page_data(page);
  ASSERT_TRUE(d.is_object());

  std::string header;
  const trace_table trace = read_trace(dir / "t.csv", header);
  // The trace's columns: the existing ones unchanged, the new ones appended.
  EXPECT_EQ(header,
            "t,alt_ground,lon,lat,vspeed,hspeed,heading,pitch,bank,mass,main_level,ground_contact,status,"
            "propellant,target_lon,target_lat,tilt,aoa,phase");
  ASSERT_GT(trace.size(), 200u);

  // Every trace row is a sample of the page, with the same figures at the trace's precision.
  const auto& samples = d["samples"];
  std::map<std::string, const nlohmann::json*> by_time;
  for (const auto& s : samples) by_time[fixed(s[0].get<double>(), 3)] = &s;
  for (const auto& r : trace) {
    const auto it = by_time.find(r.at("t"));
    ASSERT_NE(it, by_time.end()) << "no sample at t=" << r.at("t");
    const nlohmann::json& s = *it->second;
    EXPECT_EQ(fixed(s[3].get<double>(), 3), r.at("alt_ground")) << r.at("t");
    EXPECT_EQ(fixed(s[4].get<double>(), 3), r.at("heading")) << r.at("t");
    EXPECT_EQ(fixed(s[5].get<double>(), 3), r.at("pitch")) << r.at("t");
    EXPECT_EQ(fixed(s[6].get<double>(), 3), r.at("bank")) << r.at("t");
    EXPECT_EQ(fixed(s[9].get<double>(), 4), r.at("main_level")) << r.at("t");
    // The attitude columns that stay readable on the tail: tilt is 90 deg less the pitch.
    EXPECT_NEAR(std::stod(r.at("tilt")), 90.0 - std::stod(r.at("pitch")), 1.5e-3);
    // The pad sits at the scene's origin, the target's position in every row.
    EXPECT_NEAR(std::stod(r.at("target_lon")), 0.0, 1e-6);
    EXPECT_NEAR(std::stod(r.at("target_lat")), 0.0, 1e-6);
  }

  // At least 10 samples a second throughout, every 0.04 s or closer in the flip and near the ground.
  std::map<std::string, double> mark_t;
  for (const auto& m : d["marks"]) mark_t[m[1].get<std::string>()] = m[0].get<double>();
  ASSERT_EQ(d["marks"].size(), 4u) << d["marks"];
  EXPECT_EQ(d["marks"][0][1], "glide");
  EXPECT_EQ(d["marks"][1][1], "flip");
  EXPECT_EQ(d["marks"][2][1], "landing burn");
  EXPECT_EQ(d["marks"][3][1], "touchdown");
  for (size_t i = 1; i < samples.size(); ++i) {
    const double t = samples[i][0].get<double>(), gap = t - samples[i - 1][0].get<double>();
    EXPECT_LE(gap, 0.1 + 1e-6) << t;
    const bool flip = t > mark_t["flip"] + 0.05 && t < mark_t["landing burn"];
    const bool near_touchdown = t > mark_t["touchdown"] - 3.0 && t < mark_t["touchdown"] + 2.0;
    if (flip || near_touchdown) {
      EXPECT_LE(gap, 0.04 + 1e-6) << t;
    }
  }
  // The phase column changes where the page marks a change (within a trace interval).
  std::string last;
  std::vector<std::pair<double, std::string>> changes;
  for (const auto& r : trace)
    if (r.at("phase") != last) changes.emplace_back(std::stod(r.at("t")), last = r.at("phase"));
  ASSERT_EQ(changes.size(), 4u);
  for (const auto& [t, name] : changes) EXPECT_NEAR(t, mark_t[name], 0.5) << name;

  // The HUD as the hud event prints it: the first frame's texts are the event's lines at t=0.
  const auto& hud = d["hud"];
  ASSERT_GT(hud["frames"].size(), 200u);
  const auto& first = hud["frames"][0];
  EXPECT_EQ(first[0].get<double>(), 0.0);
  std::istringstream printed(out.str());
  std::string line;
  std::getline(printed, line);
  ASSERT_EQ(line.rfind("hud t=0.00 vessel=KX7", 0), 0u) << out.str();
  for (const auto& l : first[1]) {
    std::getline(printed, line);
    char pre[64];
    std::snprintf(pre, sizeof pre, "%d %d 0x%06x ", l[0].get<int>(), l[1].get<int>(), l[2].get<unsigned>());
    EXPECT_EQ(line, pre + hud["strings"][l[3].get<size_t>()].get<std::string>());
  }

  // The rocket's own parts: four flaps, six legs, three main engines and six RCS thrusters drawn.
  const auto& g = d["geometry"];
  EXPECT_EQ(g["flaps"].size(), 4u);
  EXPECT_EQ(g["legs"].size(), 6u);
  size_t mains = 0;
  for (const auto& th : g["thrusters"]) mains += th["main"].get<bool>() ? 1 : 0;
  EXPECT_EQ(mains, 3u);
  EXPECT_EQ(g["thrusters"].size(), 9u);
  EXPECT_TRUE(g["legs_deployed"].get<bool>());
  // The pad is drawn where it stands (the origin), with its beacons and floodlight.
  ASSERT_EQ(d["others"].size(), 1u);
  EXPECT_EQ(d["others"][0]["name"], "Pad");
  EXPECT_NEAR(d["others"][0]["pos"][0].get<double>(), 0.0, 0.01);
  EXPECT_EQ(d["others"][0]["beacons"].size(), 4u);
  EXPECT_EQ(d["others"][0]["spots"].size(), 1u);
}

// From the mount at night: the page marks the release, draws the mount, and follows its
// floodlights and the pad's lights as they switch.
TEST_F(ReplayOutput, LaunchFromTheMountMarksTheRelease) {
  ASSERT_EQ(run({"run", scenario("mount_night.scn"), "--events", scenario("mount_night.events"), "--duration",
                 "60", "--quiet", "--replay", (dir / "r.html").string()}),
            0)
      << err.str();
  const nlohmann::json d = page_data(read_file(dir / "r.html"));
  ASSERT_TRUE(d.is_object());
  std::vector<std::string> marks;
  for (const auto& m : d["marks"]) marks.push_back(m[1]);
  ASSERT_GE(marks.size(), 3u);
  EXPECT_EQ(marks[0], "attached");
  EXPECT_EQ(marks[1], "ascent");
  EXPECT_EQ(marks[2], "release");
  bool mount = false;
  for (const auto& o : d["others"]) mount = mount || o["class"] == "velk_pad";
  EXPECT_TRUE(mount);
  // Light states are recorded at the start and then only where they change.
  ASSERT_FALSE(d["lights"].empty());
  std::map<int, nlohmann::json> last;
  for (const auto& c : d["lights"]) {
    const int v = c[1].get<int>();
    if (last.count(v) != 0u) {
      EXPECT_NE(last[v], c[2]) << c;
    }
    last[v] = c[2];
  }
}

// In turbulence the trace and the replay show the gust the rocket flies through: the trace's three
// gust columns after the phase, the page's turbulence and each sample's gust speed (the length of the
// trace's gust); without it both are as they always were.
TEST_F(ReplayOutput, TurbulenceShowsInTheTraceAndTheReplay) {
  std::string scn = read_file(scenario("skydive_campaign.scn"));
  const auto env = scn.find("END_ENVIRONMENT");
  ASSERT_NE(env, std::string::npos);
  scn.insert(env, "  TURBULENCE severe\n");
  std::ofstream(dir / "turb.scn") << scn;
  for (const bool turbulent : {true, false}) {
    const std::string name = turbulent ? "turb.scn" : "calm";
    const std::string file = turbulent ? (dir / "turb.scn").string() : scenario("skydive_campaign.scn");
    ASSERT_EQ(run({"run", file, "--duration", "10", "--quiet", "--trace-every", "0.02", "--trace",
                   (dir / (name + ".csv")).string(), "--replay", (dir / (name + ".html")).string()}),
              0)
        << err.str();
    std::istringstream trace(read_file(dir / (name + ".csv")));
    std::string header, row;
    std::getline(trace, header);
    const std::string gusts = "phase,gust_east,gust_up,gust_north";
    EXPECT_EQ(header.size() >= gusts.size() && header.substr(header.size() - gusts.size()) == gusts,
              turbulent)
        << header;
    const nlohmann::json d = page_data(read_file(dir / (name + ".html")));
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d.contains("turbulence"), turbulent);
    if (!turbulent) {
      for (const auto& sample : d["samples"]) EXPECT_EQ(sample.size(), 15u);
      continue;
    }
    EXPECT_EQ(d["turbulence"], "severe");
    // Sample k and trace row k are the same moment: the gust's speed is the trace's gust's length.
    double largest = 0.0;
    for (const auto& sample : d["samples"]) {
      ASSERT_EQ(sample.size(), 16u);
      if (!std::getline(trace, row)) break;
      std::vector<double> cells;
      std::stringstream cs(row);
      for (std::string c; std::getline(cs, c, ',');) cells.push_back(std::atof(c.c_str()));
      const size_t n = cells.size();
      ASSERT_GE(n, 3u);
      EXPECT_NEAR(
          sample[15].get<double>(),
          std::sqrt(cells[n - 3] * cells[n - 3] + cells[n - 2] * cells[n - 2] + cells[n - 1] * cells[n - 1]),
          0.01)
          << row;
      largest = std::max(largest, sample[15].get<double>());
    }
    EXPECT_GT(largest, 1.0);  // severe gusts at 10 km are metres a second
  }
}

TEST_F(ReplayOutput, TargetIsAVesselOrABase) {
  EXPECT_EQ(run({"run", scenario("default.scn"), "--duration", "1", "--quiet", "--target", "Nowhere",
                 "--trace", (dir / "t.csv").string()}),
            2);
  EXPECT_NE(err.str().find("no vessel or base named 'Nowhere'"), std::string::npos) << err.str();
  // A base is a target too; without one the target cells stay empty.
  ASSERT_EQ(run({"run", scenario("skydive_base.scn"), "--duration", "1", "--quiet", "--target",
                 "Cape Canaveral", "--trace", (dir / "t.csv").string()}),
            0)
      << err.str();
  std::string header;
  trace_table rows = read_trace(dir / "t.csv", header);
  EXPECT_NEAR(std::stod(rows.back().at("target_lon")), -80.675, 1e-3);
  ASSERT_EQ(run({"run", scenario("default.scn"), "--duration", "1", "--quiet", "--trace",
                 (dir / "t.csv").string()}),
            0);
  rows = read_trace(dir / "t.csv", header);
  EXPECT_EQ(rows.back().at("target_lon"), "");
  EXPECT_EQ(rows.back().at("target_lat"), "");
}

// A failed campaign run leaves its replay beside its scenario, linked from the report.
TEST_F(ReplayOutput, FailedCampaignRunHasItsReplay) {
  // A miss limit of 1 mm fails the run however well it lands.
  ASSERT_EQ(run({"campaign", scenario("default.scn"), "--runs", "1", "--jobs", "1", "--quiet", "--out",
                 (dir / "c").string(), "--target", "Pad", "--max-miss", "0.001"}),
            0)
      << err.str();
  const fs::path replay = dir / "c" / "failed" / "run_000000.html";
  ASSERT_TRUE(fs::exists(replay)) << err.str();
  const nlohmann::json d = page_data(read_file(replay));
  ASSERT_TRUE(d.is_object());
  EXPECT_EQ(d["marks"].back()[1], "touchdown");
  EXPECT_NE(read_file(dir / "c" / "report.html").find("href=\"failed/run_000000.html\""), std::string::npos);
}

}  // namespace

namespace {

// Hostile names cannot break out of the page's data: a name holding a script's end, a comment's
// start, markup or a line separator comes back as it was, and the data holds none of them raw.
TEST_F(ReplayOutput, NamesCannotBreakTheScriptTheyStandIn) {
  const std::string names[] = {"Pad<!--<script>", "Pad</script><b>", "A&B>C",
                               "Pad\xE2\x80\xA8x\xE2\x80\xA9y"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path scn = dir / "hostile.scn";
    std::ofstream(scn)
        << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.5\nEND_ENVIRONMENT\n"
        << "BEGIN_FOCUS\n  Ship KX7\nEND_FOCUS\n\nBEGIN_SHIPS\n"
        << "KX7:tarvon_kx7\n  STATUS Flying Earth\n  POS -80.675 28.52\n  ALT 3000\n  ATT 0 0 0\n"
        << "  GSPEED 0 -60 0\nEND\n"
        << name << ":dorrick\n  STATUS Landed Earth\n  POS -80.676 28.52\n  HEADING 0\nEND\n"
        << "END_SHIPS\n";
    ASSERT_EQ(
        run({"run", scn.string(), "--duration", "0.2", "--quiet", "--replay", (dir / "r.html").string()}), 0)
        << err.str();
    // The page of a campaign's failed run too, whose data stands before the script it shares.
    sim::RunOptions o;
    o.scenario = scn.string();
    o.duration_s = 0.2;
    o.quiet = true;
    o.replay_file = (dir / "shared.html").string();
    o.replay_shared_script = true;
    std::ostringstream run_out;
    ASSERT_EQ(sim::run_scenario(o, run_out, err), 0) << err.str();
    for (const char* file : {"r.html", "shared.html"}) {
      SCOPED_TRACE(file);
      const std::string page = read_file(dir / file);
      const std::string key = "window.orbhostReplayData = ";
      const size_t at = page.find(key);
      ASSERT_NE(at, std::string::npos);
      const std::string data = page.substr(at + key.size(), page.find(";</script>", at) - at - key.size());
      for (const char* raw : {"<", ">", "&", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(data.find(raw), std::string::npos) << "raw " << raw;
      const nlohmann::json d = nlohmann::json::parse(data);
      ASSERT_EQ(d["others"].size(), 1u);
      EXPECT_EQ(d["others"][0]["name"], name);
    }
  }
}

}  // namespace
