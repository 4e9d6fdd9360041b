#include "sim/flight/flight.h"

#include <cstdio>
#include <string>
#include <utility>

#include "sim/output/atomic_file.h"
#include "sim/output/dump_file.h"
#include "sim/output/hud_picture.h"
#include "sim/world/frames.h"

namespace sim {

namespace {

// A vessel stands still on the ground: in contact with it, slower than these ...
constexpr double kStillSpeed_m_s = 0.05;
constexpr double kStillRate_rad_s = 0.01;
// ... for this long.
constexpr double kStillFor_s = 1.0;
// After a touchdown a vessel that keeps moving on the ground ends the flight after this long.
constexpr double kMovingAfterTouchdown_s = 60.0;

bool stands_still(const HostVessel& v) {
  return v.ground_contact && length(groundspeed_global(v)) < kStillSpeed_m_s &&
         length(v.omega) < kStillRate_rad_s;
}

}  // namespace

Flight::Flight(Simulation& sim, FlightRules rules, std::ostream& out, std::ostream& err)
    : sim_(sim), rules_(std::move(rules)), out_(out), err_(err) {}

bool Flight::finished() const {
  return end_ != FlightEnd::flying || !(sim_.time() < rules_.duration_s - kSameTime_s);
}

FlightEnd Flight::end() const {
  return end_ == FlightEnd::flying && finished() ? FlightEnd::time_limit : end_;
}

void Flight::apply_events_due() {
  const std::vector<Event>& events = rules_.events;
  while (next_event_ < events.size() && events[next_event_].t <= sim_.time() + kSameTime_s)
    outputs_ok_ &= apply(events[next_event_++]);
}

void Flight::step() {
  apply_events_due();
  sim_.step(rules_.dt_s);
  if (const HostVessel* bad = sim_.nonfinite_vessel()) {
    // The flight cannot go on; what it reached so far is still there for the outputs.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", sim_.time());
    const std::string msg = "vessel '" + bad->name + "' reached a non-finite state at t=" + buf + " s";
    err_ << "orbhost: " << excerpt(msg) << "; the run stops here\n";
    sim_.write_log("host: " + msg);
    end_ = FlightEnd::nonfinite_state;
    return;
  }
  apply_stop_rules();
}

void Flight::finish() { apply_events_due(); }

void Flight::apply_stop_rules() {
  if (rules_.until == FlightRules::Until::time_limit) return;
  const HostVessel* v = sim_.focus();
  if (v == nullptr) return;
  const double t = sim_.time();
  if (rules_.until == FlightRules::Until::settled_after_touchdown) {
    if (!v->touchdown_record) return;
    if (v->crashed) {
      end_ = FlightEnd::crashed;
      return;
    }
    if (t - v->touchdown_record->t > kMovingAfterTouchdown_s) {
      end_ = FlightEnd::moving_after_touchdown;
      return;
    }
  }
  if (!stands_still(*v)) {
    still_since_s_ = -1.0;
    return;
  }
  if (still_since_s_ < 0.0) still_since_s_ = t;
  if (t - still_since_s_ >= kStillFor_s - kSameTime_s) end_ = FlightEnd::standing_still;
}

bool Flight::apply(const Event& e) {
  Simulation& sim = sim_;
  switch (e.kind) {
    case Event::Kind::Key:
      sim.press_key(e.key, e.ctrl, e.shift, e.alt);
      break;
    case Event::Kind::Hold:
      sim.hold_key(e.key, e.seconds, e.ctrl, e.shift);
      break;
    case Event::Kind::Type:
      sim.type_text(e.text);
      break;
    case Event::Kind::Focus:
      sim.set_focus(e.text);
      break;
    case Event::Kind::Navmode:
      if (sim.focus() != nullptr) sim.set_navmode(*sim.focus(), e.mode, e.on);
      break;
    case Event::Kind::Joystick:
      sim.set_joystick(e.values[0], e.values[1], e.values[2]);
      break;
    case Event::Kind::TimeAccel:
      sim.set_time_acceleration(e.values[0]);
      break;
    case Event::Kind::AfcMode:
      if (sim.focus() != nullptr) sim.set_afcmode(*sim.focus(), static_cast<DWORD>(e.mode));
      break;
    case Event::Kind::Hud:
    case Event::Kind::Save:
    case Event::Kind::Dump:
      // An output of the flight that cannot be written is reported; the flight goes on.
      try {
        const int w = rules_.hud_width_px, h = rules_.hud_height_px;
        if (e.kind == Event::Kind::Hud) {
          // The focus vessel's module draws its HUD; without a focus vessel the picture is empty.
          HostVessel* focus = sim.focus();
          const std::vector<HudText> texts =
              focus != nullptr ? sim.draw_hud(*focus, w, h) : std::vector<HudText>{};
          if (!e.text.empty())
            write_hud_svg(texts, e.text, w, h, e.output_folder.get());
          else if (focus != nullptr)
            print_hud(sim, *focus, texts, out_, w, h);
        } else if (e.kind == Event::Kind::Save) {
          write_file_atomically(e.text, sim.save_scenario_text(), e.output_folder.get());
        } else {
          write_dump_file(sim, e.text, e.output_folder.get());
        }
      } catch (const std::exception& x) {
        const std::string msg = "events line " + std::to_string(e.line) + ": " + x.what();
        err_ << "orbhost: " << excerpt(msg, 400) << "\n";
        sim.write_log("host: " + msg);
        return false;
      }
      break;
  }
  return true;
}

void fly_to_end(Flight& flight) {
  while (!flight.finished()) flight.step();
  flight.finish();
}

}  // namespace sim
