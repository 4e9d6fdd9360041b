/*
 * Reads the target and the vessel's motion from the host and turns them into the vessel's local
 * horizon frame; set_horizon_goal goes the other way, writing a horizon direction into att_goal in
 * vessel coordinates.
 */
#include "tarvon_kx7/guidance/target_geometry.h"

OBJHANDLE resolve_target(const char* name) {
  OBJHANDLE target = oapiGetObjectByName(name);
  // The base look-up runs only when no object has the name and a gravity reference body is set.
  if (target == nullptr && gravity_ref_body != nullptr) target = oapiGetBaseByName(gravity_ref_body, name);
  return target;
}

VECTOR3 horizon_position_m(const VESSEL& v, OBJHANDLE obj) {
  VECTOR3 global{}, local{}, horizon{};
  oapiGetGlobalPos(obj, &global);
  v.Global2Local(global, local);
  v.HorizonRot(local, horizon);
  return horizon;
}

VECTOR3 horizon_groundspeed_m_s(const VESSEL& v) {
  VECTOR3 local{};
  return horizon_groundspeed_m_s(v, local);
}

VECTOR3 horizon_groundspeed_m_s(const VESSEL& v, VECTOR3& local) {
  VECTOR3 horizon{};
  local = VECTOR3{};
  v.GetGroundspeedVector(FRAME_LOCAL, local);
  v.HorizonRot(local, horizon);
  return horizon;
}

VECTOR3 horizon_nose_dir(const VESSEL& v) {
  VECTOR3 nose{};
  v.HorizonRot(_V(0, 0, 1), nose);
  return unit(nose);
}

double weight_n(const VESSEL& v) {
  VECTOR3 weight{};
  v.GetWeightVector(weight);
  return length(weight);
}

void set_horizon_goal(tarvon_kx7& v, const VECTOR3& dir_horizon) {
  VECTOR3 goal{};
  // Only att_goal[0..2] change; the up direction in att_goal[3..5] keeps its value.
  v.HorizonInvRot(dir_horizon, goal);
  goal = unit(goal);
  v.att_goal[0] = goal.x;
  v.att_goal[1] = goal.y;
  v.att_goal[2] = goal.z;
}
