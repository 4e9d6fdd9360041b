// Which failed runs of a campaign get a replay page in its folder: a bounded number however many
// runs failed (a page is the run flown again, and holds its whole flight). Every failed run keeps its
// scenario and log; `orbhost campaign-replay DIR RUN` writes the page of any of them on demand.
#pragma once

#include <set>
#include <vector>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

// The first failed runs, by index, that get a page.
constexpr int kFirstFailedPages = 100;
// Beside them, the worst run of each failure cause (one each of the causes judge() gives).
constexpr int kFailureCauses = 10;
// The most pages a campaign folder holds.
constexpr int kMaxFailedPages = kFirstFailedPages + kFailureCauses;

// The indices of the failed runs among runs that get a page: the first kFirstFailedPages by index,
// and for each cause the run failing for it that is worst by the cause's own figure:
//   crashed            the touchdown speed (vertical and horizontal together)
//   vspeed             the vertical speed at touchdown
//   out of propellant  the vertical speed at touchdown (the hardest fall after running dry)
//   miss, out of reach the miss distance
//   tilt               the tilt at touchdown
//   toppled            the tilt at the end
//   nonfinite          the non-finite numbers handed to the host
//   no touchdown, host failure: no figure tells one such run from another, the first.
// A run with the figure is worse than one without it, a figure that is not a number worse than any
// number; of equals the lowest index. The choice depends on the runs alone, not on their order.
std::set<int> select_replay_pages(const std::vector<RunResult>& runs);

}  // namespace sim::campaign
