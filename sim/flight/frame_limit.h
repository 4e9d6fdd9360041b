// The most frames a flight may take: beyond it a command is refused rather than left to run for
// ever.
#pragma once

#include <string>

namespace sim {

constexpr double kMaxFrames = 1e8;

// Empty when a flight of duration_s seconds in frames of dt_s takes at most kMaxFrames frames, else
// the message that refuses it (the figure and the limit).
std::string frames_beyond_limit(double duration_s, double dt_s);

}  // namespace sim
