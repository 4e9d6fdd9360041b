// One flight of a loaded scenario: the stop rules that end it, and the scripted events due before
// each frame and at the end.
#include "sim/flight/flight.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/flight/events.h"
#include "support/sim_fixture.h"

namespace {

using sim::FlightEnd;
using Until = sim::FlightRules::Until;
using test_support::load;
using test_support::scenario;

const std::string kLanded = "A:probe_vessel\n  STATUS Landed Earth\n  POS 0 0\n  HEADING 0\nEND\n";
const std::string kHigh = "A:probe_vessel\n  STATUS Flying Earth\n  POS 0 0\n  ALT 5000\nEND\n";

TEST(Flight, EndsByItsRules) {
  // A vessel resting on the ground stands still at once: one second later the rule "standing still"
  // ends the flight; the rule "settled after the touchdown" waits for a touchdown that never comes,
  // and a flight high above the ground runs to its time limit under every rule.
  struct Case {
    const std::string* ships;
    Until until;
    FlightEnd end;
    double min_t_s, max_t_s;
  };
  const Case cases[] = {
      {&kLanded, Until::standing_still, FlightEnd::standing_still, 1.0 - 1e-9, 1.0 + 0.02 + 1e-9},
      {&kLanded, Until::time_limit, FlightEnd::time_limit, 5.0 - 1e-9, 5.0 + 1e-9},
      {&kLanded, Until::settled_after_touchdown, FlightEnd::time_limit, 5.0 - 1e-9, 5.0 + 1e-9},
      {&kHigh, Until::standing_still, FlightEnd::time_limit, 5.0 - 1e-9, 5.0 + 1e-9},
  };
  for (const Case& c : cases) {
    auto s = load(scenario(*c.ships));
    sim::FlightRules rules;
    rules.duration_s = 5.0;
    rules.until = c.until;
    std::ostringstream out, err;
    sim::Flight flight(*s, rules, out, err);
    EXPECT_FALSE(flight.finished());
    EXPECT_EQ(flight.end(), FlightEnd::flying);
    sim::fly_to_end(flight);
    EXPECT_TRUE(flight.finished());
    EXPECT_EQ(flight.end(), c.end) << static_cast<int>(c.until);
    EXPECT_GE(s->time(), c.min_t_s) << static_cast<int>(c.until);
    EXPECT_LE(s->time(), c.max_t_s) << static_cast<int>(c.until);
    EXPECT_TRUE(err.str().empty()) << err.str();
  }
}

TEST(Flight, AppliesEventsWhenDueAndAtTheEnd) {
  // The focus moves to B before the first frame at or after 0.5 s, back to A at the time limit
  // (applied by finish(), after the last frame); a key press arriving between frames applies at once.
  auto s = load(scenario(kHigh + "B:probe_vessel\n  STATUS Flying Earth\n  POS 1 0\n  ALT 5000\nEND\n"));
  sim::FlightRules rules;
  rules.duration_s = 1.0;
  rules.events = sim::parse_events("0.5 focus B\n1.0 focus A\n", "flight.events");
  std::ostringstream out, err;
  sim::Flight flight(*s, rules, out, err);
  while (!flight.finished() && s->time() < 0.5 - 1e-9) {
    EXPECT_EQ(s->focus()->name, "A") << s->time();
    flight.step();
  }
  flight.step();
  EXPECT_EQ(s->focus()->name, "B");
  while (!flight.finished()) flight.step();
  EXPECT_EQ(s->focus()->name, "B");
  flight.finish();
  EXPECT_EQ(s->focus()->name, "A");
  EXPECT_TRUE(flight.outputs_ok());
}

TEST(Flight, ReportsAnEventOutputThatCannotBeWrittenAndFliesOn) {
  auto s = load(scenario(kHigh));
  sim::FlightRules rules;
  rules.duration_s = 0.1;
  rules.events = sim::parse_events("0 dump /nonexistent-folder/d.json\n", "flight.events");
  std::ostringstream out, err;
  sim::Flight flight(*s, rules, out, err);
  sim::fly_to_end(flight);
  EXPECT_EQ(flight.end(), FlightEnd::time_limit);
  EXPECT_FALSE(flight.outputs_ok());
  EXPECT_NE(err.str().find("events line 1"), std::string::npos) << err.str();
  bool logged = false;
  for (const std::string& l : s->log()) logged |= l.find("host: events line 1") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
