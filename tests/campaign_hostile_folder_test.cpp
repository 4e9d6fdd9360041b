// Landing campaigns against a campaign folder that lies: a journal with rows the campaign never
// wrote, links and second names planted where orbhost writes, a scenario kept among orbhost's own
// files. --resume and --overwrite take nothing on trust and touch nothing outside the folder.
#include "sim/campaign/journal.h"
#include "sim/campaign/row_check.h"
#include "tests/support/campaign_cli_fixture.h"

namespace {

// The cells of a runs.csv row.
std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> f;
  std::string cur;
  for (char ch : row) {
    if (ch == ',') {
      f.push_back(cur);
      cur.clear();
    } else if (ch != '\n') {
      cur += ch;
    }
  }
  f.push_back(cur);
  return f;
}

std::string row_of(const std::vector<std::string>& f) {
  std::string s;
  for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
  return s + "\n";
}

// Rewrites the journal entry of run `index` (its JSON object) by `edit`.
void edit_journal(const fs::path& dir, int index, const std::function<void(nlohmann::json&)>& edit) {
  std::istringstream in(slurp(dir / "journal.jsonl"));
  std::string out;
  for (std::string l; std::getline(in, l);) {
    auto j = nlohmann::json::parse(l);
    if (j.contains("index") && j["index"] == index) {
      edit(j);
      l = j.dump();
    }
    out += l + "\n";
  }
  std::ofstream(dir / "journal.jsonl", std::ios::binary) << out;
}

// Sets cells of the row of a journal entry.
std::function<void(nlohmann::json&)> set_cells(std::map<size_t, std::string> cells) {
  return [cells](nlohmann::json& j) {
    auto f = cells_of(j["row"].get<std::string>());
    for (const auto& [col, v] : cells) f.at(col) = v;
    j["row"] = row_of(f);
  };
}

// The line of the journal holding run `index`.
int journal_line(const fs::path& dir, int index) {
  std::istringstream in(slurp(dir / "journal.jsonl"));
  int n = 0;
  for (std::string l; std::getline(in, l);) {
    ++n;
    const auto j = nlohmann::json::parse(l);
    if (j.contains("index") && j["index"] == index) return n;
  }
  return 0;
}

class CampaignHostileFolder : public CampaignCli {
 protected:
  // A copy of the whole campaign to damage.
  fs::path copy_of_whole(const std::string& name) {
    EXPECT_EQ(fly_whole(), 0) << whole_err_;
    const fs::path d = dir_ / name;
    fs::remove_all(d);
    fs::copy(dir_ / "whole", d, fs::copy_options::recursive);
    return d;
  }
  // A run of the whole campaign that succeeded and one that failed.
  static std::pair<int, int> succeeded_and_failed() {
    std::ifstream csv(dir_ / "whole" / "runs.csv");
    int ok = -1, bad = -1;
    for (const auto& r : sim::campaign::read_runs_csv(csv, "runs.csv")) (r.success ? ok : bad) = r.index;
    return {ok, bad};
  }
};

TEST_F(CampaignHostileFolder, ResumeRefusesJournalRowsTheCampaignCouldNotHaveWritten) {
  ASSERT_EQ(fly_whole(), 0) << whole_err_;
  const auto [ok, failed] = succeeded_and_failed();
  ASSERT_GE(ok, 0);
  ASSERT_GE(failed, 0);
  struct Case {
    const char* what;
    int run;
    std::function<void(nlohmann::json&)> edit;
    const char* says;
  };
  // Columns: 1 seed, 2 alt_m, 9 success, 10 td_vspeed_m_s, 15 td_east_m, 17 propellant_kg, 18 flight_time_s,
  // 20 fail_reason.
  const Case cases[] = {
      {"a forged success at 10 m/s", failed, set_cells({{9, "1"}, {10, "10.000"}, {20, ""}}),
       "do not follow"},
      {"a seed of another campaign", ok, set_cells({{1, "2"}}), "is not the campaign's"},
      {"a draw out of its range", ok, set_cells({{2, "25.000"}}), "not within the campaign's range"},
      {"a flight beyond the campaign's duration", ok, set_cells({{18, "500.000"}}),
       "beyond the campaign's duration"},
      {"propellant beyond the tanks", ok, set_cells({{17, "9000000.000"}}), "beyond what the tanks hold"},
      {"a touchdown point away from the miss distance", ok, set_cells({{15, "999.000"}}), "miss distance"},
      {"a speed no flight reaches", ok, set_cells({{10, "1e308"}}), "out of range"},
      {"a number not as runs.csv writes it", ok, set_cells({{18, "1.5"}}), "form runs.csv holds"},
      {"the trajectory of another run", ok, [](nlohmann::json& j) { j["track"] = "99,0.00,20.0,1.0\n"; },
       "trajectory"},
  };
  const std::string rows = slurp(dir_ / "whole" / "runs.csv");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path d = copy_of_whole("forged");
    edit_journal(d, c.run, c.edit);
    const int line = journal_line(d, c.run);
    EXPECT_EQ(orbhost(campaign("forged", {"--resume"})), 2);
    const std::string where = (d / "journal.jsonl").string() + ":" + std::to_string(line) + ": ";
    EXPECT_NE(err_.str().find(where), std::string::npos) << err_.str() << " (expected " << where << ")";
    EXPECT_NE(err_.str().find(c.says), std::string::npos) << err_.str();
    EXPECT_EQ(slurp(d / "runs.csv"), rows);  // nothing of it reaches the outputs
  }
}

TEST_F(CampaignHostileFolder, ResumeFliesAgainARunWhoseProcessFailed) {
  // A run booked as a failure of its process (say, killed by a file size limit) is no result of
  // the flight: --resume flies it again, and the campaign ends as one never interrupted.
  ASSERT_EQ(fly_whole(), 0) << whole_err_;
  const auto [ok, failed] = succeeded_and_failed();
  const fs::path d = copy_of_whole("host_failure");
  edit_journal(d, ok, [](nlohmann::json& j) {
    auto f = cells_of(j["row"].get<std::string>());
    f[8] = "failed", f[9] = "0", f[20] = "host failure";
    for (size_t col = 10; col <= 16; ++col) f[col] = "";
    j["row"] = row_of(f);
    j["log"] = "the run's process was ended by signal 25 (File size limit exceeded)\n";
    j["scenario"] = "";
  });
  ASSERT_EQ(orbhost(campaign("host_failure", {"--resume"})), 0) << err_.str();
  EXPECT_NE(out_.str().find("7 of 8 runs done, 1 to fly"), std::string::npos) << out_.str();
  for (const char* f : {"runs.csv", "summary.json", "trajectories.csv", "journal.jsonl"})
    EXPECT_EQ(slurp(d / f), slurp(dir_ / "whole" / f)) << f;
}

TEST_F(CampaignHostileFolder, LinksAndSecondNamesPlantedInTheFolderReachNothingOutsideIt) {
  ASSERT_EQ(fly_whole(), 0) << whole_err_;
  const fs::path outside = dir_ / "outside";
  struct Case {
    const char* what;
    const char* mode;  // --resume or --overwrite (every run flies again)
    std::function<void(const fs::path& d)> plant;
  };
  const Case cases[] = {
      {"the runs' work folder linked elsewhere", "--overwrite",
       [&](const fs::path& d) { fs::create_directory_symlink(outside, d / ".work"); }},
      {"a temporary name linked to a file elsewhere", "--resume",
       [&](const fs::path& d) { fs::create_symlink(outside / "secret.txt", d / ".summary.json.tmp"); }},
      {"a temporary name that is a second name of a file elsewhere", "--resume",
       [&](const fs::path& d) { fs::create_hard_link(outside / "secret.txt", d / ".runs.csv.tmp"); }},
      {"the lock a second name of a file elsewhere", "--resume",
       [&](const fs::path& d) { fs::create_hard_link(outside / "secret.txt", d / ".orbhost.lock"); }},
      {"the replay pages' shared script linked to a file elsewhere", "--resume",
       [&](const fs::path& d) {
         fs::remove(d / "failed" / "replay_scene.js");
         fs::create_symlink(outside / "secret.txt", d / "failed" / "replay_scene.js");
       }},
      {"a failed run's page linked to a file elsewhere", "--resume",
       [&](const fs::path& d) {
         char page[40];
         std::snprintf(page, sizeof page, "failed/run_%06d.html", succeeded_and_failed().second);
         fs::remove(d / page);
         fs::create_symlink(outside / "secret.txt", d / page);
       }},
      {"the journal a second name of a file elsewhere", "--resume",
       [&](const fs::path& d) {
         fs::remove(d / "journal.jsonl");
         // A last line cut by a kill: the resume cuts it off its own journal.
         std::ofstream(outside / "journal.jsonl", std::ios::binary)
             << slurp(dir_ / "whole" / "journal.jsonl") << "{\"index\": 3, \"ro";
         fs::create_hard_link(outside / "journal.jsonl", d / "journal.jsonl");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::ofstream(outside / "secret.txt") << "secret\n";
    std::ofstream(outside / "run_000003.json") << "kept\n";
    const fs::path d = copy_of_whole("planted");
    c.plant(d);
    const std::map<std::string, std::string> before = {
        {"secret.txt", "secret\n"},
        {"run_000003.json", "kept\n"},
        {"journal.jsonl", fs::exists(outside / "journal.jsonl") ? slurp(outside / "journal.jsonl") : ""}};
    EXPECT_EQ(orbhost(campaign("planted", {c.mode})), 0) << err_.str();
    for (const auto& [name, bytes] : before) {
      if (!bytes.empty()) {
        EXPECT_EQ(slurp(outside / name), bytes) << name;
      }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()),
              fs::exists(outside / "journal.jsonl") ? 3 : 2);
    for (const char* f : {"runs.csv", "summary.json", "journal.jsonl"})
      EXPECT_EQ(slurp(d / f), slurp(dir_ / "whole" / f)) << f;
    EXPECT_FALSE(fs::exists(fs::symlink_status(d / ".work")));
  }
}

TEST_F(CampaignHostileFolder, AScenarioAmongTheFilesOrbhostWritesInTheFolderIsRefusedNotRemoved) {
  const fs::path d = copy_of_whole("own_input");
  const auto [ok, failed] = succeeded_and_failed();
  char name[32];
  std::snprintf(name, sizeof name, "run_%06d.scn", failed);
  const fs::path scn = d / "failed" / name;
  const std::string text = slurp(scn);
  for (const char* mode : {"--overwrite", "--resume"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> args = campaign("own_input", {mode});
    args[1] = scn.string();
    EXPECT_EQ(orbhost(args), 2);
    EXPECT_NE(err_.str().find("copy it out of the folder"), std::string::npos) << err_.str();
    EXPECT_EQ(slurp(scn), text);
  }
}

// A figure is written whole however large it is: cut to a buffer, 1e300 came back as a number of
// another size (and a merge refused the campaign's own folder).
TEST(CampaignSummary, FiguresAreWrittenWholeHoweverLarge) {
  sim::campaign::RunResult r;
  r.outcome = "timeout";
  r.propellant_kg = 1e300;
  std::ostringstream csv;
  sim::campaign::write_runs_csv(csv, {r});
  char expected[400];
  std::snprintf(expected, sizeof expected, ",%.3f,", 1e300);
  EXPECT_NE(csv.str().find(expected), std::string::npos) << csv.str();

  const std::string track = sim::campaign::track_text(3, {{1.0, 1e300, 2.0}});
  int index = -1;
  EXPECT_TRUE(sim::campaign::read_track_line(track.substr(0, track.size() - 1), index)) << track;
  EXPECT_EQ(index, 3);
  EXPECT_EQ(track.back(), '\n');
  EXPECT_GT(track.size(), 300u);
}

}  // namespace
