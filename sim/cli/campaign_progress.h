// The progress bar of a campaign on a terminal.
#pragma once

#include <cstddef>
#include <iosfwd>

namespace sim {

// Redraws the bar on its line: runs done of total, the successes, and the time left at the pace
// so far.
void draw_campaign_progress(std::ostream& err, std::size_t done, std::size_t total, int successes,
                            double elapsed_s);

}  // namespace sim
