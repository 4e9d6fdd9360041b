#include "host/keys.h"
#include "tarvon_kx7/crew/crew_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

namespace {

// Attitude keys in key_att order: pitch up, pitch down, bank left, bank right, yaw left, yaw right.
constexpr unsigned attitude_keys[6] = {OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD8, OAPI_KEY_NUMPAD4,
                                       OAPI_KEY_NUMPAD6, OAPI_KEY_NUMPAD1, OAPI_KEY_NUMPAD3};

}  // namespace

// Held keys, every frame: one-frame throttle requests, the Ctrl throttle ramp, keyboard attitude
// demands and pitch trim. The bytes of the keys taken here are cleared so the host does not act on
// them too; the attitude keys stay for the host's own handling.
int tarvon_kx7::clbkConsumeDirectKey(char* kstate) {
  if (kstate == nullptr) return 0;
  if (key_down(kstate, OAPI_KEY_LSHIFT) || key_down(kstate, OAPI_KEY_RSHIFT)) return 0;
  const bool ctrl = key_down(kstate, OAPI_KEY_LCONTROL) || key_down(kstate, OAPI_KEY_RCONTROL);

  if (!ctrl) {
    if (key_down(kstate, OAPI_KEY_ADD)) {
      kstate[OAPI_KEY_ADD] = 0;
      throttle_cmd = 1;
    }
    if (key_down(kstate, OAPI_KEY_SUBTRACT)) {
      kstate[OAPI_KEY_SUBTRACT] = 0;
      throttle_cmd = 2;
    }
    if (GetAttitudeMode() == RCS_LIN) return 0;
    for (int i = 0; i < 6; ++i)
      if (key_down(kstate, attitude_keys[i])) key_att[i] = 1.0;
    if (key_down(kstate, OAPI_KEY_UP)) {
      kstate[OAPI_KEY_UP] = 0;
      trim += kx7::trim_rate_1_s * simdt;
      if (trim > 1.0) trim = 1.0;
    }
    if (key_down(kstate, OAPI_KEY_DOWN)) {
      kstate[OAPI_KEY_DOWN] = 0;
      trim -= kx7::trim_rate_1_s * simdt;
      if (trim < -1.0) trim = -1.0;
    }
  } else {
    if (key_down(kstate, OAPI_KEY_ADD)) {
      kstate[OAPI_KEY_ADD] = 0;
      main_level += kx7::throttle_ramp_1_s * simdt;
      if (main_level > 1.0) main_level = 1.0;
    }
    if (key_down(kstate, OAPI_KEY_SUBTRACT)) {
      kstate[OAPI_KEY_SUBTRACT] = 0;
      main_level -= kx7::throttle_ramp_1_s * simdt;
      if (main_level < 0.0) main_level = 0.0;
    }
    if (GetAttitudeMode() == RCS_LIN) return 0;
    for (int i = 0; i < 6; ++i)
      if (key_down(kstate, attitude_keys[i])) key_att[i] = kx7::fine_key_demand;
  }
  return 0;
}
