// What the target-seeking autopilots read from the host about the target and the rocket's motion.
#pragma once

#include "tarvon_kx7/tarvon_kx7.h"

// The target named by target_name: a host object, else a base of gravity_ref_body; null if neither.
OBJHANDLE resolve_target(const char* name);

// Position of obj relative to the vessel, in the vessel's local horizon frame.
VECTOR3 horizon_position_m(const VESSEL& v, OBJHANDLE obj);

// Ground velocity in the vessel's local horizon frame; the second form also hands out the vessel-frame
// vector it turned.
VECTOR3 horizon_groundspeed_m_s(const VESSEL& v);
VECTOR3 horizon_groundspeed_m_s(const VESSEL& v, VECTOR3& local);

// The vessel's +z axis in its local horizon frame, unit.
VECTOR3 horizon_nose_dir(const VESSEL& v);

// Magnitude of the vessel's weight, N.
double weight_n(const VESSEL& v);

// Sets att_goal[0..2] to a direction given in the local horizon frame, turned into vessel
// coordinates and normalised.
void set_horizon_goal(tarvon_kx7& v, const VECTOR3& dir_horizon);
