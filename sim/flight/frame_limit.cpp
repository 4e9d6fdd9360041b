#include "sim/flight/frame_limit.h"

#include <cmath>
#include <cstdio>

namespace sim {

std::string frames_beyond_limit(double duration_s, double dt_s) {
  const double frames = std::ceil(duration_s / dt_s);
  if (frames <= kMaxFrames) return {};
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "--duration %g s in frames of --dt %g s takes %.4g frames; a run takes at most %.0f",
                duration_s, dt_s, frames, kMaxFrames);
  return buf;
}

}  // namespace sim
