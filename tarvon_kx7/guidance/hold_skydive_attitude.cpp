#include "tarvon_kx7/guidance/attitude_state.h"

// Holds the belly-first attitude of the descent: belly into the motion, nose at the goal's angle to
// the motion, turning towards the goal. Bank goes to the flaps and the engines only.
void tarvon_kx7::hold_skydive_attitude() { hold_skydive_attitude(attitude_reads{}); }

void tarvon_kx7::hold_skydive_attitude(const attitude_reads& known) {
  const attitude_command c = hold_skydive_attitude_law(read_attitude_state(*this, true, known));
  write_pitch_yaw_command(*this, c);
  if (c.roll_ref_set) {
    att_goal[3] = c.roll_ref.x;
    att_goal[4] = c.roll_ref.y;
    att_goal[5] = c.roll_ref.z;
  }
  ctrl_bank = c.ctrl_bank;
  gimbal_cmd[1] = c.gimbal_bank;
}
