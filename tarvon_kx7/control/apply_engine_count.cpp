#include <initializer_list>

#include "tarvon_kx7/tarvon_kx7.h"

// Sets the rating of each main engine and the visible flames for engine_count. All three engines
// keep firing; the count scales each one's thrust and chooses which flames show: engine 3's flames
// always, engine 2's with two or three engines, engine 1's with three. Any other count removes the
// flames of engines 1 and 2 and leaves the ratings as they are. Identifiers of flames deleted
// before may be deleted again: the host ignores them.
void tarvon_kx7::apply_engine_count() {
  SURFHANDLE tex = oapiRegisterExhaustTexture(kx7::engine_exhaust_tex);
  for (int k : {0, 2, 1, 3}) DelExhaust(exhaust_id[k]);

  auto long_flame = [&](THRUSTER_HANDLE th) {
    return AddExhaust(th, kx7::long_flame_length_m, kx7::long_flame_width_m, tex);
  };
  auto short_flame = [&](THRUSTER_HANDLE th) {
    return AddExhaust(th, kx7::short_flame_length_m, kx7::short_flame_width_m, kx7::short_flame_offset_m);
  };
  if (engine_count < 1 || engine_count > 3) return;
  for (THRUSTER_HANDLE th : main_engine) SetThrusterMax0(th, kx7::engine_thrust_by_count_n[engine_count]);
  if (engine_count == 3) {
    exhaust_id[0] = long_flame(main_engine[0]);
    exhaust_id[2] = long_flame(main_engine[1]);
    exhaust_id[1] = short_flame(main_engine[0]);
    exhaust_id[3] = short_flame(main_engine[1]);
  } else if (engine_count == 2) {
    exhaust_id[2] = long_flame(main_engine[1]);
    exhaust_id[3] = short_flame(main_engine[1]);
  }
}

double tarvon_kx7::read_engine_max_n() { return GetThrusterMax(main_engine[0]); }
