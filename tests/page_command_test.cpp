// The cockpit page's messages as the flight takes them: the input as events-file lines (read back by
// the events file's own parser), the rest as commands, and what is refused.
#include "sim/live/page_command.h"

#include <gtest/gtest.h>

#include "host/keys.h"
#include "sim/flight/events.h"
#include "sim/live/flight_recording.h"
#include "sim/world/input_error.h"

namespace {

using Kind = sim::PageCommand::Kind;

// Each case pairs a page message with the kind it must read as and the events-file line it must
// become; pause, resume, save, stop and cancel_input carry no line. A key code with no name is
// written in hex (157 becomes 0x9D), and the joystick's 0.1 is written with 17 significant digits
// so that reading it back gives the same double.
TEST(PageCommand, ReadsEachMessage) {
  struct Case {
    const char* message;
    Kind kind;
    const char* line;
  };
  const Case cases[] = {
      {R"({"type": "key", "key": 48, "down": true})", Kind::key_down, "key B"},
      {R"({"type": "key", "key": 4, "down": true, "ctrl": true})", Kind::key_down, "key 3 +ctrl"},
      {R"({"type": "key", "key": 78, "down": false, "shift": true, "alt": true})", Kind::key_up,
       "key NUMPAD_PLUS +shift +alt"},
      {R"({"type": "key", "key": 157, "down": true})", Kind::key_down, "key 0x9D"},
      {R"({"type": "text", "text": "Pad #2"})", Kind::event, "type Pad #2"},
      {R"({"type": "focus", "name": "Mount"})", Kind::event, "focus Mount"},
      {R"({"type": "joystick", "pitch": 0.1, "yaw": -1, "bank": 0})", Kind::event,
       "joystick 0.10000000000000001 -1 0"},
      {R"({"type": "navmode", "mode": 3, "on": false})", Kind::event, "navmode PROGRADE off"},
      {R"({"type": "afcmode", "mode": 0})", Kind::event, "afcmode 0"},
      {R"({"type": "timeaccel", "x": 20})", Kind::event, "timeaccel 20"},
      {R"({"type": "pause"})", Kind::pause, ""},
      {R"({"type": "resume"})", Kind::resume, ""},
      {R"({"type": "save"})", Kind::save, ""},
      {R"({"type": "stop"})", Kind::stop, ""},
      {R"({"type": "cancel_input"})", Kind::cancel_input, ""},
  };
  for (const Case& c : cases) {
    const sim::PageCommand cmd = sim::read_page_command(nlohmann::json::parse(c.message));
    EXPECT_EQ(cmd.kind, c.kind) << c.message;
    EXPECT_EQ(cmd.line, c.line) << c.message;
    // Every line is one the events file reads, and reads as the page meant it.
    if (!cmd.line.empty()) {
      // The "1 " in front gives the line a time, so the events parser takes it as exactly one
      // timed event.
      EXPECT_EQ(sim::parse_events("1 " + cmd.line, "x").size(), 1u) << c.message;
    }
  }
  // The time-acceleration factor is also handed over as a number, so a fractional factor such as
  // 2.5 is accepted alongside the line.
  EXPECT_EQ(sim::read_page_command(nlohmann::json::parse(R"({"type": "timeaccel", "x": 2.5})")).time_accel,
            2.5);
}

// Every message here must throw PageMessageError: not an object, no "type" or a non-string one, an
// unknown type, a key code of 0, 256, a fraction or a string, flags that are not booleans, empty
// text or text with a leading space or a control character, a focus name such as "Pad # one", a
// joystick missing an axis or at 1.5, navmode 0 or without "on", afcmode 8, and time factors of
// 0.5 and 101.
TEST(PageCommand, RefusesWhatDoesNotFit) {
  for (const char* bad : {
           R"([1, 2])",
           R"({"kind": "key"})",
           R"({"type": 7})",
           R"({"type": "teleport"})",
           R"({"type": "key", "key": 0, "down": true})",
           R"({"type": "key", "key": 256, "down": true})",
           R"({"type": "key", "key": 4.5, "down": true})",
           R"({"type": "key", "key": "B", "down": true})",
           R"({"type": "key", "key": 48, "down": 1})",
           R"({"type": "key", "key": 48, "down": true, "ctrl": "yes"})",
           R"({"type": "text", "text": ""})",
           R"({"type": "text", "text": " Pad"})",
           R"({"type": "text", "text": "a\u0007b"})",
           R"({"type": "focus", "name": "Pad # one"})",
           R"({"type": "joystick", "pitch": 0, "yaw": 0})",
           R"({"type": "joystick", "pitch": 1.5, "yaw": 0, "bank": 0})",
           R"({"type": "navmode", "mode": 0, "on": true})",
           R"({"type": "navmode", "mode": 2})",
           R"({"type": "afcmode", "mode": 8})",
           R"({"type": "timeaccel", "x": 0.5})",
           R"({"type": "timeaccel", "x": 101})",
       }) {
    EXPECT_THROW(sim::read_page_command(nlohmann::json::parse(bad)), sim::PageMessageError) << bad;
  }
}

// Hold lines follow their key line with the held time: G is held from 0.5 to 0.75, giving 0.25.
// NUMPAD8 (0x48) is never released, so text(2.0) closes it at 2.0, giving 1.5. A comment becomes a
// "#" line with its time, and parse_events counts only the two key lines and the two holds, so the
// answer is 4.
TEST(FlightRecording, HoldsInTheirPlaceWithTheirLengths) {
  sim::FlightRecording r;
  r.add(0.5, "key G");
  r.key_held(OAPI_KEY_G, 0.5);
  r.add(0.5, "key NUMPAD8");
  r.key_held(0x48, 0.5);
  r.key_released(OAPI_KEY_G, 0.75);
  r.key_held(0x30, 1.0);  // let go before a frame flew: no hold
  r.key_released(0x30, 1.0);
  r.comment(1.0, "saved a.scn");
  const std::string text = r.text(2.0);
  // The body starts at the first event line, which skips whatever text() writes before it.
  const std::string body = text.substr(text.find("\n0.5"));
  EXPECT_EQ(body,
            "\n0.5 key G\n0.5 hold G 0.25\n0.5 key NUMPAD8\n0.5 hold NUMPAD8 1.5\n# saved a.scn (t=1 s)\n");
  EXPECT_EQ(sim::parse_events(text, "x").size(), 4u);
  // A key name that is not known is refused when it is added, not later when the recording is
  // read.
  EXPECT_THROW(r.add(1.0, "key NOSUCHKEY"), sim::InputError);
}

}  // namespace
