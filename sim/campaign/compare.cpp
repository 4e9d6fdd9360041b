// Comparing two campaigns flown on the same draws.
#include <csignal>
#include <optional>

#include "sim/campaign/engine.h"
#include "sim/campaign/folder.h"
#include "sim/campaign/journal.h"
#include "sim/campaign/read_folder.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

std::string html_escape(const std::string& s) {
  std::string o;
  for (char ch : s) {
    switch (ch) {
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '&':
        o += "&amp;";
        break;
      case '\'':
        o += "&#39;";
        break;
      case '"':
        o += "&quot;";
        break;
      default:
        o += ch;
    }
  }
  return o;
}

}  // namespace

int compare_campaigns(const fs::path& a_dir, const fs::path& b_dir, const fs::path& out_dir,
                      Existing existing, std::ostream& out, std::ostream& /*err*/) {
  const fs::path out_abs = fs::weakly_canonical(fs::absolute(out_dir));
  // A file size limit makes a write fail (reported, naming the file) rather than end the command.
  ::signal(SIGXFSZ, SIG_IGN);
  for (const fs::path& d : {a_dir, b_dir}) {
    std::error_code ec;
    const fs::path in = fs::canonical(d, ec);
    if (ec) throw InputError(d.string(), 0, "cannot read the folder: " + ec.message());
    if (within(out_abs, in))
      throw InputError(out_dir.string(), 0, "the comparison must go to a folder apart from the campaigns");
  }
  const CampaignFolder a = read_campaign_folder(a_dir, false), b = read_campaign_folder(b_dir, false);
  // The same draws: the same runs, seed and dispersion (the scenario, guidance or limits may differ).
  for (const char* key : {"runs", "seed", "dispersion"})
    if (a.campaign[key] != b.campaign[key])
      throw InputError(
          (b_dir / "campaign.json").string(), 0,
          std::string("not flown on the same draws as ") + a_dir.string() + " ('" + key + "' differs)");
  std::map<int, const RunResult*> in_b;
  for (const RunResult& r : b.runs) in_b[r.index] = &r;
  std::vector<std::pair<const RunResult*, const RunResult*>> pairs;
  for (const RunResult& r : a.runs)
    if (in_b.count(r.index) != 0) pairs.emplace_back(&r, in_b[r.index]);

  int both = 0, only_a = 0, only_b = 0, neither = 0;
  std::string csv =
      "index,seed,outcome_a,success_a,fail_reason_a,miss_m_a,outcome_b,success_b,fail_reason_b,miss_m_b\n";
  nlohmann::json differing = nlohmann::json::array();
  std::string rows_html;
  for (const auto& [ra, rb] : pairs) {
    both += ra->success && rb->success;
    only_a += ra->success && !rb->success;
    only_b += !ra->success && rb->success;
    neither += !ra->success && !rb->success;
    if (ra->success == rb->success && ra->outcome == rb->outcome) continue;
    auto miss = [](const RunResult& r) {
      char buf[32];
      if (!r.miss_m) return std::string();
      std::snprintf(buf, sizeof buf, "%.3f", *r.miss_m);
      return std::string(buf);
    };
    csv += std::to_string(ra->index) + "," + std::to_string(ra->seed) + "," + ra->outcome + "," +
           (ra->success ? "1" : "0") + "," + ra->fail_reason + "," + miss(*ra) + "," + rb->outcome + "," +
           (rb->success ? "1" : "0") + "," + rb->fail_reason + "," + miss(*rb) + "\n";
    differing.push_back({{"index", ra->index},
                         {"seed", ra->seed},
                         {"a", ra->outcome + (ra->success ? "" : ": " + ra->fail_reason)},
                         {"b", rb->outcome + (rb->success ? "" : ": " + rb->fail_reason)}});
    rows_html += "<tr><td>" + std::to_string(ra->index) + "</td><td>" + std::to_string(ra->seed) +
                 "</td><td>" + html_escape(differing.back()["a"].get<std::string>()) + "</td><td>" +
                 html_escape(differing.back()["b"].get<std::string>()) + "</td></tr>";
  }
  const int n = static_cast<int>(pairs.size());
  auto side = [&](const CampaignFolder& f, int successes) {
    const Interval ci = wilson_interval(successes, n);
    return nlohmann::json{{"folder", f.dir.string()},
                          {"scenario", f.campaign["scenario"]},
                          {"target", f.campaign["target"]},
                          {"criteria", f.campaign["criteria"]},
                          {"successes", successes},
                          {"success_rate", n > 0 ? static_cast<double>(successes) / n : 0.0},
                          {"success_rate_ci95", {ci.lo, ci.hi}}};
  };
  const nlohmann::json result = {{"runs", n},
                                 {"a", side(a, both + only_a)},
                                 {"b", side(b, both + only_b)},
                                 {"both_succeeded", both},
                                 {"only_a_succeeded", only_a},
                                 {"only_b_succeeded", only_b},
                                 {"neither_succeeded", neither},
                                 {"differing", differing}};

  std::string page =
      "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Campaign comparison</title><style>"
      "body{font-family:sans-serif;max-width:1000px;margin:2em "
      "auto;color:#222}table{border-collapse:collapse;"
      "margin:1em 0}td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}th{background:#f3f3f3}"
      "</style></head><body><h1>Campaign comparison</h1><p>" +
      std::to_string(n) +
      " runs flown on the same draws by both campaigns.</p><table><tr><th></th><th>A</th><th>B</th></tr>";
  auto cell_row = [&](const std::string& label, const std::string& va, const std::string& vb) {
    page += "<tr><th>" + label + "</th><td>" + html_escape(va) + "</td><td>" + html_escape(vb) + "</td></tr>";
  };
  auto rate = [&](const nlohmann::json& s) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "%d of %d (%.1f %%, 95 %% interval %.1f to %.1f %%)",
                  s["successes"].get<int>(), n, 100.0 * s["success_rate"].get<double>(),
                  100.0 * s["success_rate_ci95"][0].get<double>(),
                  100.0 * s["success_rate_ci95"][1].get<double>());
    return std::string(buf);
  };
  cell_row("folder", a_dir.string(), b_dir.string());
  cell_row("scenario", a.campaign["scenario"].get<std::string>(), b.campaign["scenario"].get<std::string>());
  cell_row("succeeded", rate(result["a"]), rate(result["b"]));
  page += "</table><p>Both succeeded: " + std::to_string(both) + "; only A: " + std::to_string(only_a) +
          "; only B: " + std::to_string(only_b) + "; neither: " + std::to_string(neither) +
          ".</p><h2>Runs whose outcome differs</h2>";
  page += differing.empty()
              ? "<p>None.</p>"
              : "<table><tr><th>run</th><th>seed</th><th>A</th><th>B</th></tr>" + rows_html + "</table>";
  page += "</body></html>\n";

  std::optional<FolderLock> lock;
  prepare_folder(out_dir, "compare.json", existing, lock);
  write_file_atomic(out_dir / "compare.json", result.dump(2) + "\n");
  write_file_atomic(out_dir / "differing.csv", csv);
  write_file_atomic(out_dir / "compare.html", page);
  lock->release();
  out << "compare: " << n << " runs; A " << rate(result["a"]) << "; B " << rate(result["b"]) << "; "
      << differing.size() << " runs differ (" << (out_dir / "differing.csv").string() << ")\n";
  return 0;
}

}  // namespace sim::campaign
