#include "sim/cli/campaign_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

namespace sim {

namespace {

std::string hms(double s) {
  char buf[32];
  const int t = static_cast<int>(std::lround(std::max(0.0, s)));
  if (t >= 3600)
    std::snprintf(buf, sizeof buf, "%dh%02dm", t / 3600, t / 60 % 60);
  else if (t >= 60)
    std::snprintf(buf, sizeof buf, "%dm%02ds", t / 60, t % 60);
  else
    std::snprintf(buf, sizeof buf, "%ds", t);
  return buf;
}

}  // namespace

void draw_campaign_progress(std::ostream& err, size_t done, size_t total, int successes, double elapsed_s) {
  constexpr int kWidth = 30;
  const int filled = total > 0 ? static_cast<int>(kWidth * done / total) : kWidth;
  const std::string left =
      done > 0 ? hms(elapsed_s / static_cast<double>(done) * static_cast<double>(total - done)) : "?";
  char buf[200];
  std::snprintf(buf, sizeof buf, "\r[%s%s] %zu/%zu runs, %d successes, %s left ",
                std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(), done, total,
                successes, left.c_str());
  err << buf << std::flush;
}

}  // namespace sim
