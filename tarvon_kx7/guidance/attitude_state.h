// What the attitude controllers read from the host, gathered in one place for both.
#pragma once

#include "tarvon_kx7/guidance/guidance_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// The common set-up of both controllers: reads the vessel and switches off the host's navigation
// modes 1 to 7, which would fight the controller.
attitude_state read_attitude_state(tarvon_kx7& v);

// Writes the pitch and yaw group levels and demands of a command, and the normalised goal.
void write_pitch_yaw_command(tarvon_kx7& v, const attitude_command& c);
