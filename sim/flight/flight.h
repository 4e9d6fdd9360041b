// One flight of a loaded scenario: the frames, the scripted events due before each, and the rules
// that end it (the time limit, a non-finite state, a vessel standing still on the ground). The
// caller looks at the world between frames (traces, replays, a live display) and may apply events
// of its own there, such as key presses.
#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "sim/flight/events.h"
#include "sim/simulation.h"

namespace sim {

// Times within this of each other count as the same moment (sums of frame lengths round).
constexpr double kSameTime_s = 1e-9;

// How a flight is flown and when it ends.
struct FlightRules {
  enum class Until {
    time_limit,               // fly to the time limit
    standing_still,           // or until the focus vessel has stood still on the ground for a second
    settled_after_touchdown,  // or, after the focus vessel's touchdown, until it stood still for a
                              // second, broke, or kept moving on the ground for a minute
  };
  double dt_s = 0.02;
  double duration_s = 600.0;
  Until until = Until::time_limit;
  std::vector<Event> events;                     // sorted by time
  int hud_width_px = 1024, hud_height_px = 768;  // the HUD pictures the events ask for
};

// Why a flight ended (flying while it goes on).
enum class FlightEnd { flying, time_limit, nonfinite_state, standing_still, crashed, moving_after_touchdown };

class Flight {
 public:
  // out takes the HUD text the events print; err the reports of outputs that could not be written
  // and of a non-finite state.
  Flight(Simulation& sim, FlightRules rules, std::ostream& out, std::ostream& err);

  // Whether the flight has ended (a stop rule, or the time limit reached).
  bool finished() const;
  // Applies the events due, flies one frame, then applies the stop rules.
  void step();
  // Applies the events due at the very end (a final dump or save); after the last frame.
  void finish();
  // Applies one event now; false when it was an output that could not be written (reported on err
  // and in the log; the flight goes on).
  bool apply(const Event& e);

  FlightEnd end() const;
  // Whether every output the events asked for was written.
  bool outputs_ok() const { return outputs_ok_; }
  Simulation& simulation() { return sim_; }
  const FlightRules& rules() const { return rules_; }

 private:
  void apply_events_due();
  void apply_stop_rules();

  Simulation& sim_;
  FlightRules rules_;
  std::ostream& out_;
  std::ostream& err_;
  std::size_t next_event_ = 0;
  double still_since_s_ = -1.0;  // when the watched vessel came to stand still; -1 while it moves
  FlightEnd end_ = FlightEnd::flying;
  bool outputs_ok_ = true;
};

// Flies a flight to its end (the events due at the end included).
void fly_to_end(Flight& flight);

}  // namespace sim
