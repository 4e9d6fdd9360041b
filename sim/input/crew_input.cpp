#include "sim/input/crew_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sim/input/navmode.h"

namespace sim {

void CrewInput::hold_key(DWORD key, double until_s, bool ctrl, bool shift) {
  if (key < key_held_until_.size()) key_held_until_[key] = std::max(key_held_until_[key], until_s);
  if (ctrl) ctrl_held_until_ = std::max(ctrl_held_until_, until_s);
  if (shift) shift_held_until_ = std::max(shift_held_until_, until_s);
  any_held_until_ = std::max(any_held_until_, until_s);
}

void CrewInput::build_key_state() {
  // No hold in force (the longest of them is over): every key is up, and the state need not be
  // walked key by key in each frame.
  if (!held(any_held_until_)) {
    if (!keys_up_) keys_.fill(0);
    keys_up_ = true;
    return;
  }
  keys_up_ = false;
  for (size_t k = 0; k < keys_.size(); ++k) keys_[k] = held(key_held_until_[k]) ? static_cast<char>(0x80) : 0;
  if (held(ctrl_held_until_)) keys_[OAPI_KEY_LCONTROL] = static_cast<char>(0x80);
  if (held(shift_held_until_)) keys_[OAPI_KEY_LSHIFT] = static_cast<char>(0x80);
}

void CrewInput::apply_direct_keys(World& world) {
  holds_released_at_ = world.time();
  build_key_state();
  HostVessel* focus = world.focus();
  if (focus != nullptr && focus->iface != nullptr) {
    static_cast<VESSEL2*>(focus->iface)->clbkConsumeDirectKey(keys_.data());
    // A module may write into the state it is handed; all up stays known only while it is (the
    // key bytes or-ed together eight at a time, a loop the compiler turns into vector operations).
    if (keys_up_) {
      std::uint64_t any = 0;
      for (size_t i = 0; i < keys_.size(); i += sizeof any) {
        std::uint64_t w;
        std::memcpy(&w, keys_.data() + i, sizeof w);
        any |= w;
      }
      keys_up_ = any == 0;
    }
  }
}

void CrewInput::press_key(World& world, DWORD key, bool ctrl, bool shift, bool alt) {
  HostVessel* focus = world.focus();
  if (focus == nullptr || focus->iface == nullptr) return;
  build_key_state();
  std::array<char, 256> ks = keys_;
  if (key < 256) ks[key] = static_cast<char>(0x80);
  if (ctrl) ks[OAPI_KEY_LCONTROL] = static_cast<char>(0x80);
  if (shift) ks[OAPI_KEY_LSHIFT] = static_cast<char>(0x80);
  if (alt) ks[OAPI_KEY_LALT] = static_cast<char>(0x80);
  auto* cb = static_cast<VESSEL2*>(focus->iface);
  const int consumed = cb->clbkConsumeBufferedKey(key, true, ks.data());
  if (consumed == 0 && !ctrl && !shift && !alt) {
    // The host's own key: keypad 5 toggles kill-rotation.
    if (key == OAPI_KEY_NUMPAD5) set_navmode(*focus, NAVMODE_KILLROT, !focus->navmode[NAVMODE_KILLROT]);
  }
  ks[key < 256 ? key : 0] = 0;
  cb->clbkConsumeBufferedKey(key, false, ks.data());
}

bool CrewInput::type_text(World& world, void* id, const std::string& text) {
  if (!input_box_.open || input_box_.callback == nullptr) {
    world.write_log("host: no input box is open for '" + text + "'");
    return false;
  }
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  InputBox box = input_box_;
  input_box_.open = false;
  const bool ok = box.callback(id, buf.data(), box.usrdata);
  if (!ok) {
    world.write_log("host: input box '" + box.title + "' refused '" + text + "'");
    input_box_ = box;  // the box stays open for another try
  }
  return ok;
}

void CrewInput::open_input_box(const char* title, KeyFunc cb, int vislen, void* usrdata) {
  input_box_.title = title != nullptr ? title : "";
  input_box_.callback = cb;
  input_box_.usrdata = usrdata;
  input_box_.vislen = vislen;
  input_box_.open = cb != nullptr;
}

void CrewInput::set_joystick(double pitch, double yaw, double bank) {
  joystick_[0] = std::clamp(pitch, -1.0, 1.0);
  joystick_[1] = std::clamp(yaw, -1.0, 1.0);
  joystick_[2] = std::clamp(bank, -1.0, 1.0);
  joystick_idle_ = joystick_[0] == 0.0 && joystick_[1] == 0.0 && joystick_[2] == 0.0;
}

double CrewInput::manual_level_of_input(const HostVessel* focus, const HostVessel& v, THGROUP_TYPE t,
                                        DWORD mode, DWORD device) const {
  if (&v != focus) return 0.0;
  const bool rotation_group = t >= THGROUP_ATT_PITCHUP && t <= THGROUP_ATT_BANKRIGHT;
  if (!rotation_group) return 0.0;
  const bool mode_ok = mode == MANCTRL_ANYMODE || mode == MANCTRL_ROTMODE ||
                       (mode == MANCTRL_ATTMODE && v.attitude_mode == RCS_ROT) ||
                       (mode == MANCTRL_REVMODE && v.attitude_mode == RCS_LIN);
  if (!mode_ok) return 0.0;
  double joy = 0.0;
  switch (t) {
    case THGROUP_ATT_PITCHUP:
      joy = std::max(0.0, joystick_[0]);
      break;
    case THGROUP_ATT_PITCHDOWN:
      joy = std::max(0.0, -joystick_[0]);
      break;
    case THGROUP_ATT_YAWLEFT:
      joy = std::max(0.0, joystick_[1]);
      break;
    case THGROUP_ATT_YAWRIGHT:
      joy = std::max(0.0, -joystick_[1]);
      break;
    case THGROUP_ATT_BANKLEFT:
      joy = std::max(0.0, joystick_[2]);
      break;
    case THGROUP_ATT_BANKRIGHT:
      joy = std::max(0.0, -joystick_[2]);
      break;
    default:
      break;
  }
  double key = 0.0;
  static constexpr DWORD kKey[] = {OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD8, OAPI_KEY_NUMPAD1,
                                   OAPI_KEY_NUMPAD3, OAPI_KEY_NUMPAD4, OAPI_KEY_NUMPAD6};
  if ((keys_[kKey[t - THGROUP_ATT_PITCHUP]] & 0x80) != 0) key = 1.0;
  if (device == MANCTRL_JOYSTICK) return joy;
  if (device == MANCTRL_KEYBOARD) return key;
  return std::max(joy, key);
}

}  // namespace sim
