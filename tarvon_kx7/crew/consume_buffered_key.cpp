#include "host/keys.h"
#include "tarvon_kx7/crew/crew_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// Single key events: mode toggles, selections and the target name coming back from the input box.
// Returns 1 for a key taken here, 0 to leave it to the host. Shift combinations, Ctrl combinations
// other than 1, 2 and 3, and key releases are left to the host.
int tarvon_kx7::clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) {
  // The accepted target name arrives as a release of a key no keyboard has; the key-state pointer
  // then points to the name, stored and looked up even when empty. A name that does not fit the
  // field is not stored.
  if (key == target_name_key) {
    if (copy_name(target_name, sizeof target_name, kstate)) lookup_target();
    return 1;
  }
  if (!down || kstate == nullptr) return 0;
  if (key_down(kstate, OAPI_KEY_LSHIFT) || key_down(kstate, OAPI_KEY_RSHIFT)) return 0;

  if (key_down(kstate, OAPI_KEY_LCONTROL) || key_down(kstate, OAPI_KEY_RCONTROL)) {
    if (key != OAPI_KEY_1 && key != OAPI_KEY_2 && key != OAPI_KEY_3) return 0;
    engine_count = static_cast<int>(key - OAPI_KEY_1) + 1;
    apply_engine_count();
    return 1;
  }

  switch (key) {
    case OAPI_KEY_W:
      return 1;
    case OAPI_KEY_E:
      camera_view = next_camera_view(camera_view);
      apply_camera_view();
      return 1;
    case OAPI_KEY_G:
      gear_state = next_gear_state(gear_state);
      return 1;
    case OAPI_KEY_J:
      fuel_dump_on = fuel_dump_on == 0 ? 1 : 0;
      return 1;
    case OAPI_KEY_K:
      gravity_ref_body = GetGravityRef();
      oapiOpenInputBox("Enter Target Name", target_input_callback, nullptr, kx7::input_box_width_chars,
                       nullptr);
      return 1;
    case OAPI_KEY_V:
      if (retro_landing != 0) {
        retro_landing = 0;
        release_attitude_groups();
      } else {
        retro_landing = 1;
        landing_burn = 0;
        skydive_land = 0;
        prop_select = 1;
        select_propellant_source();
      }
      return 1;
    case OAPI_KEY_B:
      if (skydive_land != 0) {
        skydive_land = 0;
        release_attitude_groups();
      } else {
        skydive_land = 1;
        retro_landing = 0;
        prop_select = 1;
        select_propellant_source();
      }
      return 1;
    case OAPI_KEY_P:
      guidance_mode =
          guidance_mode == kx7::guidance_precise ? kx7::guidance_specified : kx7::guidance_precise;
      return 1;
    case OAPI_KEY_N:
      aero_mode = aero_mode == 0 ? 1 : 0;
      apply_aero_mode();
      return 1;
    case OAPI_KEY_M:
      prop_select = prop_select == 0 ? 1 : 0;
      select_propellant_source();
      return 1;
    case OAPI_KEY_MULTIPLY:
      main_level = 0.0;
      SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
      return 1;
    case OAPI_KEY_NUMPADENTER:
      main_level = 1.0;
      SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
      return 1;
    case OAPI_KEY_DELETE:
      trim = 0.0;
      return 1;
    default:
      return 0;
  }
}
