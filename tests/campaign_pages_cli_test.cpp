// The replay pages of a campaign's failed runs through the command line: a bounded number of them,
// sharing one script beside them; any other written on demand by campaign-replay; the same folder
// after --resume, whatever order the runs finished in, and after a merge of shards.
#include <random>
#include <set>

#include "sim/campaign/page_selection.h"
#include "sim/output/page_parts.h"
#include "tests/support/campaign_cli_fixture.h"

namespace {

using sim::campaign::kFirstFailedPages;
using sim::campaign::kMaxFailedPages;

// More failed runs than pages: every run misses a 1 mm target, some also come down too fast.
constexpr int kRuns = kMaxFailedPages + 10;

// Every file under a folder (relative name, bytes).
std::map<std::string, std::string> files_of(const fs::path& d) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(d))
    if (e.is_regular_file()) files[fs::relative(e.path(), d).generic_string()] = slurp(e.path());
  return files;
}

std::string page_name(int index) {
  char name[40];
  std::snprintf(name, sizeof name, "failed/run_%06d.html", index);
  return name;
}

// The runs with a page in a campaign folder.
std::set<int> pages_in(const fs::path& d) {
  std::set<int> pages;
  for (const auto& [name, bytes] : files_of(d))
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0 &&
        name.rfind("failed/run_", 0) == 0)
      pages.insert(std::stoi(name.substr(11)));
  return pages;
}

std::string page_data(const std::string& page) {
  const std::string key = "window.orbhostReplayData = ";
  const size_t at = page.find(key);
  return at == std::string::npos ? "" : page.substr(at, page.find(";</script>", at) - at);
}

class CampaignPages : public CampaignCli {
 protected:
  std::vector<std::string> bounded(const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> a{"campaign",
                               (dir_ / "drop.scn").string(),
                               "--runs",
                               std::to_string(kRuns),
                               "--out",
                               (dir_ / out).string(),
                               "--seed",
                               "3",
                               "--alt",
                               "19:20.5",
                               "--offset",
                               "0:60",
                               "--vspeed",
                               "0:4",
                               "--max-vspeed",
                               "2",
                               "--max-miss",
                               "0.001",
                               "--duration",
                               "20",
                               "--target",
                               "Pad",
                               "--quiet",
                               "--jobs",
                               "2"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // The campaign flown once whole for the suite (dir_/bounded, never changed by a test), copied
  // into a folder of the test's own.
  fs::path copy_of_bounded(const std::string& name) {
    if (!fs::exists(dir_ / "bounded" / "report.html")) {
      EXPECT_EQ(orbhost(bounded("bounded")), 0) << err_.str();
      EXPECT_EQ(err_.str(), "");
    }
    const fs::path d = dir_ / name;
    fs::remove_all(d);
    fs::copy(dir_ / "bounded", d, fs::copy_options::recursive);
    return d;
  }

  std::vector<sim::campaign::RunResult> runs_of(const fs::path& d) {
    std::ifstream csv(d / "runs.csv");
    return sim::campaign::read_runs_csv(csv, "runs.csv");
  }
};

TEST_F(CampaignPages, ABoundedNumberOfPagesShareOneScriptAndTheReportSaysHowToWriteTheOthers) {
  const fs::path d = copy_of_bounded("b");
  const auto runs = runs_of(d);
  ASSERT_EQ(runs.size(), static_cast<size_t>(kRuns));
  const std::set<int> chosen = sim::campaign::select_replay_pages(runs);
  const std::set<int> pages = pages_in(d);
  EXPECT_EQ(pages, chosen);
  EXPECT_LE(pages.size(), static_cast<size_t>(kMaxFailedPages));
  for (int i = 0; i < kFirstFailedPages; ++i) EXPECT_EQ(pages.count(i), 1u) << i;

  // Every failed run keeps its scenario and log.
  const auto files = files_of(d);
  for (const auto& r : runs) {
    ASSERT_FALSE(r.success) << r.index;
    const std::string stem = page_name(r.index).substr(0, page_name(r.index).size() - 5);
    EXPECT_EQ(files.count(stem + ".scn") + files.count(stem + ".log"), 2u) << stem;
  }
  // One copy of three.js and the scene's scripts, the pages their data alone.
  const std::string script = files.at("failed/replay_scene.js");
  for (const fs::path& part : {sim::three_js_file(), sim::orbit_controls_file(),
                               fs::path(ORBHOST_SOURCE_DIR) / "tools/replay/scene.js",
                               fs::path(ORBHOST_SOURCE_DIR) / "tools/replay/replay.js"})
    EXPECT_NE(script.find(slurp(part)), std::string::npos) << part;
  for (int index : pages) {
    const std::string& page = files.at(page_name(index));
    EXPECT_NE(page.find("<script src=\"replay_scene.js\"></script>"), std::string::npos) << index;
    EXPECT_EQ(page.find("OrbhostSceneBuild"), std::string::npos) << index << " inlines the scene script";
    EXPECT_LT(page.size() * 4, script.size()) << index;
    EXPECT_TRUE(nlohmann::json::parse(page_data(page).substr(27)).is_object()) << index;
  }

  // The report links the pages there are, and gives the command for the others.
  const std::string report = files.at("report.html");
  for (const auto& r : runs) {
    const bool page = pages.count(r.index) != 0;
    EXPECT_EQ(report.find("href=\"" + page_name(r.index) + "\"") != std::string::npos, page) << r.index;
    EXPECT_EQ(report.find("<code>orbhost campaign-replay DIR " + std::to_string(r.index) + "</code>") !=
                  std::string::npos,
              !page)
        << r.index;
  }
}

TEST_F(CampaignPages, CampaignReplayWritesTheVeryPageTheCampaignWritesOfAnyFailedRun) {
  const fs::path d = copy_of_bounded("r");
  const auto before = files_of(d);
  const std::set<int> pages = pages_in(d);
  int without = -1;
  for (int i = 0; i < kRuns && without < 0; ++i)
    if (pages.count(i) == 0) without = i;
  ASSERT_GE(without, 0);
  const int with = *pages.rbegin();

  // A page the campaign wrote, written again alone: the same bytes.
  fs::remove(d / page_name(with));
  ASSERT_EQ(orbhost({"campaign-replay", d.string(), std::to_string(with)}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "wrote " + (d / page_name(with)).string() + "\n");
  EXPECT_EQ(slurp(d / page_name(with)), before.at(page_name(with)));
  // A run without a page gets one like the others, and nothing else in the folder changes.
  ASSERT_EQ(orbhost({"campaign-replay", d.string(), std::to_string(without)}), 0) << err_.str();
  auto after = files_of(d);
  const std::string made = after.at(page_name(without));
  EXPECT_NE(made.find("<script src=\"replay_scene.js\"></script>"), std::string::npos);
  after.erase(page_name(without));
  EXPECT_TRUE(after == before);

  // --out: a page standing alone elsewhere, the same flight.
  const fs::path alone = dir_ / "alone.html";
  ASSERT_EQ(orbhost({"campaign-replay", d.string(), std::to_string(without), "--out", alone.string()}), 0)
      << err_.str();
  const std::string page = slurp(alone);
  EXPECT_EQ(page.find("<script src="), std::string::npos);
  EXPECT_NE(page.find(slurp(sim::three_js_file())), std::string::npos);
  EXPECT_EQ(page_data(page), page_data(made));
  EXPECT_FALSE(page_data(page).empty());
}

TEST_F(CampaignPages, ResumeWhateverOrderTheRunsFinishedInEndsWithTheFolderOfACampaignNeverStopped) {
  const fs::path d = copy_of_bounded("resumed");
  const auto whole = files_of(dir_ / "bounded");
  // Half the runs kept, in another order than they were flown.
  std::istringstream journal(slurp(d / "journal.jsonl"));
  std::string header, line;
  std::getline(journal, header);
  std::vector<std::string> lines;
  while (std::getline(journal, line)) lines.push_back(line);
  std::shuffle(lines.begin(), lines.end(), std::mt19937(11));
  std::string kept = header + "\n";
  for (size_t i = 0; i < lines.size() / 2; ++i) kept += lines[i] + "\n";
  std::ofstream(d / "journal.jsonl", std::ios::binary) << kept;
  // A page of a run the campaign does not choose, a chosen one missing, and a file of the user's.
  const std::set<int> pages = pages_in(d);
  int stale = 0;
  while (pages.count(stale) != 0) ++stale;
  std::ofstream(d / page_name(stale)) << "<html>an earlier page</html>\n";
  fs::remove(d / page_name(*pages.begin()));
  std::ofstream(d / "failed" / "notes.txt") << "mine\n";

  ASSERT_EQ(orbhost(bounded("resumed", {"--resume"})), 0) << err_.str();
  EXPECT_NE(
      out_.str().find("  replay pages: " + std::to_string(pages.size()) + " of the " + std::to_string(kRuns) +
                      " failed runs (the first 100 and the worst of each "
                      "cause); any other's: orbhost campaign-replay " +
                      d.string() + " RUN\n"),
      std::string::npos)
      << out_.str();
  auto files = files_of(d);
  EXPECT_EQ(files["failed/notes.txt"], "mine\n");
  files.erase("failed/notes.txt");
  EXPECT_EQ(files.size(), whole.size());
  for (const auto& [name, bytes] : whole) EXPECT_TRUE(files[name] == bytes) << name << " differs";
}

TEST_F(CampaignPages, MergedShardsHoldThePagesOfTheWholeCampaign) {
  copy_of_bounded("unused");
  ASSERT_EQ(orbhost(bounded("s0", {"--shard", "0/2"})), 0) << err_.str();
  ASSERT_EQ(orbhost(bounded("s1", {"--shard", "1/2"})), 0) << err_.str();
  // Each shard chooses among its own failures; the merge among all, as the whole campaign does.
  for (const char* s : {"s0", "s1"})
    EXPECT_EQ(pages_in(dir_ / s), sim::campaign::select_replay_pages(runs_of(dir_ / s))) << s;
  const std::set<int> whole_pages = pages_in(dir_ / "bounded");
  int unchosen = 0;
  while (whole_pages.count(unchosen) != 0 || unchosen % 2 != 0) ++unchosen;
  std::ofstream(dir_ / "s0" / page_name(unchosen)) << "<html><script>location='http://elsewhere/'</script>\n";
  ASSERT_EQ(orbhost({"campaign-merge", (dir_ / "s0").string(), (dir_ / "s1").string(), "--out",
                     (dir_ / "merged_pages").string()}),
            0)
      << err_.str();
  std::map<std::string, std::string> merged, whole;
  for (const auto& [name, bytes] : files_of(dir_ / "merged_pages"))
    if (name.rfind("failed/", 0) == 0) merged[name] = bytes;
  for (const auto& [name, bytes] : files_of(dir_ / "bounded"))
    if (name.rfind("failed/", 0) == 0) whole[name] = bytes;
  EXPECT_TRUE(merged == whole) << merged.size() << " files in the merge's failed/, " << whole.size()
                               << " in the whole campaign's";

  // A shard's folder replays its own runs only.
  EXPECT_EQ(orbhost({"campaign-replay", (dir_ / "s0").string(), "1"}), 2);
  EXPECT_NE(err_.str().find("not one of this folder's shard 0/2"), std::string::npos) << err_.str();
}

TEST_F(CampaignPages, CampaignReplayRefusesWhatIsNotAFailedRunOfTheFolderAndWritesNothing) {
  const fs::path d = copy_of_bounded("refusals");
  fs::remove(d / "failed" / "run_000005.scn");
  fs::remove(d / "failed" / "run_000005.html");
  fs::remove(d / "failed" / "run_000006.scn");
  fs::create_symlink(dir_ / "drop.scn", d / "failed" / "run_000006.scn");
  fs::create_directory(dir_ / "not_a_campaign");
  const auto before = files_of(d);
  struct Case {
    std::vector<std::string> args;
    const char* says;
    bool hold_lock;
  };
  const std::string dir = d.string();
  const Case cases[] = {
      {{dir, "seven"}, "RUN is the index of one of the campaign's 120 runs", false},
      {{dir, "-1"}, "got '-1'", false},
      {{dir, "120"}, "(0 to 119), got '120'", false},
      {{dir, "7x"}, "got '7x'", false},
      {{dir, "5"}, "run 5 did not fail", false},
      {{dir, "6"}, "symbolic link", false},
      {{dir, "7", "--out", (d / "failed" / "mine.html").string()},
       "--out names a file in the campaign folder",
       false},
      {{dir, "7", "--out", (dir_ / "nowhere" / "x.html").string()},
       "no replay for run_000007.scn: --replay: cannot write",
       false},
      {{(dir_ / "not_a_campaign").string(), "0"}, "campaign.json", false},
      {{(dir_ / "nowhere").string(), "0"}, "no such campaign folder", false},
      {{dir, "7"}, "in use by another orbhost", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::optional<sim::campaign::FolderLock> lock;
    if (c.hold_lock) lock.emplace(d);
    std::vector<std::string> args{"campaign-replay"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(orbhost(args), 2);
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    lock.reset();
    EXPECT_TRUE(files_of(d) == before);
  }
}

}  // namespace
