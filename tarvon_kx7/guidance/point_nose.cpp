#include "tarvon_kx7/guidance/attitude_state.h"

// Turns the nose towards att_goal with pitch and yaw, by the attitude groups and, through the demands,
// by the flaps and the engines. Bank is left as it is.
void tarvon_kx7::point_nose() { point_nose(attitude_reads{}); }

void tarvon_kx7::point_nose(const attitude_reads& known) {
  write_pitch_yaw_command(*this, point_nose_law(read_attitude_state(*this, false, known)));
}
