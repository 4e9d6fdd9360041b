#include "tarvon_kx7/guidance/descent_state.h"

// The air's push on the rocket from the last frame's change of ground velocity and its thrust (the
// levels and gimbals set last step act until this one): the estimate the descent reads. The first
// step of a descent starts it from zero.
VECTOR3 tarvon_kx7::update_disturbance(const VECTOR3& groundspeed_m_s, double mass_kg) {
  VECTOR3 thrust_vessel{}, thrust_horizon{};
  GetThrustVector(thrust_vessel);
  HorizonRot(thrust_vessel, thrust_horizon);
  const VECTOR3 thrust_accel = mass_kg > 0.0 ? thrust_horizon / mass_kg : _V(0, 0, 0);
  disturbance_m_s2 = disturbance_primed ? filtered_disturbance_m_s2(disturbance_m_s2, last_groundspeed_m_s,
                                                                    groundspeed_m_s, thrust_accel, simdt)
                                        : _V(0, 0, 0);
  disturbance_primed = true;
  last_groundspeed_m_s = groundspeed_m_s;
  return disturbance_m_s2;
}
