// Scripted crew input: one event a line, "T verb arguments", '#' starts a comment.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"
#include "sim/output/atomic_file.h"

namespace sim {

struct Event {
  enum class Kind { Key, Hold, Type, Focus, Navmode, Joystick, TimeAccel, AfcMode, Hud, Save, Dump };
  double t = 0.0;
  Kind kind = Kind::Key;
  DWORD key = 0;
  bool ctrl = false, shift = false, alt = false;
  double seconds = 0.0;          // hold
  std::string text;              // type, focus, save, dump; hud picture file
  int mode = 0;                  // navmode, afcmode
  bool on = false;               // navmode
  double values[3] = {0, 0, 0};  // joystick pitch, yaw, bank; timeaccel
  int line = 0;
  // The folder a save, dump or hud picture is written into, held from the check before the flight
  // (none when outputs may go anywhere: the file is then opened by its name when written).
  std::shared_ptr<const HeldFolder> output_folder;
};

// Scan code of a key name (A-Z, 0-9, NUMPAD0-9, NUMPAD_PLUS, ..., or 0xNN); -1 if unknown.
int key_code(std::string_view name);

// The name key_code reads back as code: a letter, a digit, a key's name, or 0xNN.
std::string key_name(DWORD code);

// Events in file order, sorted by time (stable). Throws InputError naming the file and line.
std::vector<Event> parse_events(std::string_view text, const std::string& file);

}  // namespace sim
