// The rocket's vessel class and its state record.
//
// Vessel frame: +z is the nose, along which the main engines push; +y is the side of engine 1.
// All state of one rocket lives in the flat fields below, in this order. Their defaults are given at
// the start of clbkSetClassCaps, not in the constructor.
#pragma once

#include "host/vessel.h"
#include "tarvon_kx7/control/control_laws.h"

// Configuration constants of the rocket, the same for every rocket of the module.
namespace kx7 {

constexpr double size_m = 30.0;
constexpr double empty_mass_kg = 120000.0;
constexpr VECTOR3 pmi_m2{100.0, 100.0, 12.0};  // mass-normalised principal moments of inertia
constexpr VECTOR3 cross_sections_m2{426.0, 426.0, 76.0};
constexpr double cw_z_pos = 0.5, cw_z_neg = 1.0, cw_x = 1.0, cw_y = 1.0;  // drag coefficients
constexpr VECTOR3 rot_drag{0.5, 0.4, 0.5};

constexpr const char* mesh_name = "tarvon_kx7/tarvon_kx7";
constexpr VECTOR3 camera_offset_m{0.0, 0.0, 0.0};
constexpr VECTOR3 dock_pos_m{0.0, 0.0, -16.78};
constexpr VECTOR3 dock_dir{0.0, 0.0, -1.0};
constexpr VECTOR3 dock_rot{0.0, 1.0, 0.0};

// Propellant capacities, kg (tanks start full).
constexpr double main_tank_kg = 1175000.0;
constexpr double rcs_tank_kg = 500.0;
constexpr double reserve_tank_kg = 25000.0;

// Main engines: engine 1 sits at the reference position; engines 2 and 3 sit 120 and 240 degrees
// further round the z axis.
constexpr VECTOR3 engine_ref_pos_m{0.0, 1.027, -16.7};
constexpr VECTOR3 engine_dir{0.0, 0.0, 1.0};
constexpr double engine_angle_deg[3] = {0.0, 120.0, 240.0};
constexpr double engine_thrust_n = 2000000.0;
constexpr double engine_isp_vac_m_s = 3490.0;
constexpr double engine_isp_ref_m_s = 3250.0;  // at the reference pressure
constexpr double isp_ref_pressure_pa = 101400.0;
constexpr double rcs_isp_m_s = 800.0;  // no pressure dependence

// Radius of the circle the main engines sit on. Engines 2 and 3 sit radius x sin 60 deg to the sides
// of the z axis; the roll-couple thrusters sit at the same distance.
constexpr double engine_circle_radius_m = 1.027;
constexpr double roll_couple_angle_deg = 60.0;

// RCS thrusters.
struct thruster_layout {
  VECTOR3 pos_m;
  VECTOR3 dir;
  double thrust_n;
};
constexpr thruster_layout rcs_layout[6] = {
    {{1.267, 0.9, 31.679}, {0, -1, 0}, 6000.0},    {{-1.267, 0.9, 31.679}, {0, -1, 0}, 6000.0},
    {{5.071, 0.359, -16.296}, {0, -1, 0}, 4000.0}, {{-5.071, 0.359, -16.296}, {0, -1, 0}, 4000.0},
    {{1.542, 0.139, 31.898}, {-1, 0, 0}, 4000.0},  {{-1.542, 0.139, 31.898}, {1, 0, 0}, 4000.0},
};

// Gimbal-torque thrusters at the engine plane.
constexpr double tvc_plane_z_m = -16.7;
constexpr double tvc_axis_thrust_n = 600000.0;  // pitch and yaw
constexpr double tvc_roll_thrust_n = 300000.0;  // each roll-couple thruster

// Fuel dump and ground-dust emitters.
constexpr VECTOR3 fuel_dump_pos_m{0.0, 1.027, -16.7};
constexpr double fuel_dump_thrust_n = 500.0;
constexpr double fuel_dump_isp_m_s = 1.0;  // 500 kg/s at full level
constexpr VECTOR3 ground_dust_pos_m{0.0, 0.0, -70.0};
constexpr double ground_dust_isp_m_s = 1000000.0;

// Exhaust flames: long textured flame and short default flame on each engine, one on each RCS
// thruster.
constexpr const char* engine_exhaust_tex = "tarvon_kx7/qv1_exhaust";
constexpr const char* rcs_exhaust_tex = "exhaust_atrcs";
constexpr const char* particle_tex = "Contrail1";
constexpr double long_flame_length_m = 40.0, long_flame_width_m = 3.0;
constexpr double short_flame_length_m = 10.0, short_flame_width_m = 1.5, short_flame_offset_m = 0.6;
constexpr double rcs_flame_length_m = 12.0, rcs_flame_width_m = 1.0;

// Airfoils.
constexpr VECTOR3 body_airfoil_ref_m{0.0, 0.2165, -0.003};
constexpr double body_airfoil_chord_m = 45.0;
constexpr double body_airfoil_area_m2 = 450.0;
constexpr double body_airfoil_aspect = 1.0;
constexpr VECTOR3 canard_ref_m[2] = {{-7.0, 0.0, 27.0}, {7.0, 0.0, 27.0}};
constexpr double canard_area_m2 = 20.0;
constexpr VECTOR3 wing_ref_m[2] = {{-7.0, 0.0, -9.0}, {7.0, 0.0, -9.0}};
constexpr double wing_area_m2 = 60.0;
constexpr VECTOR3 fin_ref_m{0.0, 2.0, -4.0};
constexpr double fin_area_m2 = 30.0;  // as built; the flap control shows the aft flaps' folds on it
constexpr double flap_aspect = 3.0;

// Coefficient model of all airfoils: lift every 22.5 degrees of angle of attack from -180 to +180.
constexpr double lift_table[17] = {0.0, 0.2, 0.4, 0.2, 0.0,  -0.2, -0.4, -0.2, 0.0,
                                   0.2, 0.4, 0.2, 0.0, -0.2, -0.4, -0.2, 0.0};
constexpr double lift_table_step_deg = 22.5;
constexpr double profile_drag = 0.12;
constexpr double induced_drag_aspect = 0.16;
constexpr double induced_drag_efficiency = 0.2;
constexpr double drag_factor = 0.5;

// Leg feet: z of the touchdown points with the legs stowed, and how far they move out when deployed.
constexpr double leg_foot_z_stowed_m = -16.78;
constexpr double leg_foot_travel_m = 2.15;

// Legs: hinge of leg 0; each further leg is turned -60 degrees about z from the previous one.
constexpr VECTOR3 leg0_hinge_ref_m{3.972, 0.0, -16.427};
constexpr VECTOR3 leg0_hinge_axis{0.0, -1.0, 0.0};
constexpr double leg_spacing_deg = -60.0;
constexpr double leg_fold_deg = 195.0;
constexpr VECTOR3 leg_extension_m{0.0, 0.0, 0.9};
constexpr double leg_fold_end_state = 0.7;  // animation state at which the fold ends and extension starts

// Flight control.
constexpr double gear_rate_1_s = 0.5;              // leg travel per second: 2 s from stowed to deployed
constexpr double dust_max_alt_m = 70.0;            // ground dust below this height above ground
constexpr double dust_min_sin_pitch = 0.7;         // and with the body axis this steep (about 44.4 deg)
constexpr double engine_count_factor = 0.3333333;  // side-force share of one engine in use
// Rating of each main engine by the number of engines in use (index: count 1..3).
constexpr double engine_thrust_by_count_n[4] = {0.0, 666666.0, 1333332.0, 2000000.0};
constexpr double flap_dead_band = 0.3;      // demands below this magnitude do not move the flaps
constexpr double flap_fold_fwd_deg = 60.0;  // full fold of the forward flaps
constexpr double flap_fold_aft_deg = 70.0;  // full fold of the aft flaps
constexpr double flap_rate_1_s = 0.25;      // fold fraction per second: 4 s for a full fold
constexpr double flap_pitch_gain = 0.25, flap_bank_gain = 0.15, flap_yaw_gain = 0.1;
constexpr double flap_trim_gain = 0.6;          // share of the aft command range the trim spans
constexpr double flap_inboard_shift_m = 2.0;    // centre-of-pressure shift at full fold
constexpr double fin_area_per_fold_m2 = 19.98;  // fin area shown by the folded aft flaps
constexpr double drag_couple_yaw_gain = 0.25;
constexpr double drag_couple_scale = 80.0 / 610.0;  // N of couple force per N of drag and unit demand
constexpr double drag_couple_arm_m = 9.0;           // the pair acts at z = -9 m and z = +9 m

// Crew keys.
constexpr double trim_rate_1_s = 0.25;     // trim change per second while an arrow key is held
constexpr double throttle_ramp_1_s = 0.5;  // main level per second with Ctrl+Numpad +/-: 0 to 1 in 2 s
constexpr double fine_key_demand = 0.1;    // attitude demand of a key held with Ctrl
constexpr int input_box_width_chars = 50;  // visible length of the target input box

// Head-up display: the text block is laid out for a HUD 768 px high and scaled by height.
constexpr double hud_height_scale = 0.00130208;  // per px of HUD height, a little under 1/768
constexpr double hud_wide_ratio = 0.7284;        // height / width below this is a wide screen
constexpr double hud_wide_shift_up = -88.0;      // line units the block moves up on wide screens
constexpr double hud_left_px = 10.0;             // left edge of the text, px
constexpr double hud_first_line_k = 168.0;       // line units of the first line
constexpr double hud_second_line_k = 184.0;      // ... of the second line
constexpr double hud_line_step_k = 16.0;         // ... from one further line to the next
constexpr DWORD hud_green = 0x66ff66;            // 0x00BBGGRR: idle or normal states
constexpr DWORD hud_yellow = 0x66ffff;           // engaged autopilot, reserve, two engines
constexpr DWORD hud_red = 0x6666ff;              // landing burn, one engine
constexpr double trim_aoa_zero_deg = 58.0;       // angle of attack the flaps hold at trim 0
constexpr double trim_aoa_up_deg = 22.0;         // added per unit of positive trim
constexpr double trim_aoa_down_deg = 42.5;       // added per unit of negative trim

// Attitude rate controllers.
constexpr double att_rate_limit_deg_s = 10.0;  // rate limit of both controllers
constexpr double att_high_alt_m = 50000.0;     // above this (mean radius) the limit is lower
constexpr double att_rate_limit_high_deg_s = 5.0;
constexpr double nose_rate_limit_per_level_deg_s = 45.0;  // nose pointing with the engines burning
constexpr double nose_rate_limit_landing_deg_s = 60.0;    // nose pointing in the landing burn
constexpr double skydive_rate_limit_burn_deg_s = 30.0;    // skydive attitude with the engines burning
constexpr double nose_high_alt_gain = 0.3;                // wanted rate per rad of error, high up
constexpr double nose_min_command = 0.1;
constexpr double tvc_pitch_arm_m = 16.7;     // lever of the pitch and yaw gimbal-torque thrusters
constexpr double tvc_roll_arm_m = 0.889408;  // lever of a roll-couple thruster: 1.027 x sin 60 deg
constexpr double skydive_pitch_gain = 0.4, skydive_yaw_gain = 0.3, skydive_roll_gain = 1.0;  // 1/s
constexpr double skydive_pitch_min_command = 0.1;
constexpr double skydive_pitch_thruster_command = 0.5;  // pitch thrusters help from this command on
constexpr double skydive_yaw_min_command = 0.4;
constexpr double skydive_yaw_thruster_level = 0.2;  // yaw thrusters, only at a saturated command
constexpr double skydive_roll_min_command = 0.2;

// Landing burn: heights are differences to the target, clearances those of the extended leg feet.
constexpr double burn_leg_length_m = 18.93;         // origin to the feet of the extended legs, along z
constexpr double burn_phase_height_m = 400.0;       // upper phase above, lower phase below
constexpr double burn_two_engine_height_m = 900.0;  // down to two engines below this
constexpr double burn_two_engine_level = 0.5;       // while the level is below this
constexpr double burn_one_engine_level = 0.4;       // one engine in the lower phase below this level
constexpr double burn_upper_gate_m_s = 50.0, burn_upper_ref_clearance_m = 380.0;
constexpr double burn_lower_gate_m_s = 10.0, burn_lower_ref_clearance_m = 110.0;
constexpr double burn_final_gate_clearance_m = 120.0;  // the last gate below this clearance
constexpr double burn_final_gate_m_s = 2.0, burn_final_ref_clearance_m = 1.0;
constexpr double burn_min_braking_span_m = 1.0;  // least distance a braking law divides by
constexpr double burn_stop_margin_m = 30.0;
constexpr double burn_min_time_to_go_s = 2.0;
constexpr double burn_cross_track_range_m = 50.0;  // cross-track steering beyond this range
constexpr double burn_accel_cap_m_s2 = 40.0;       // thrust acceleration cap
constexpr double level_slew_1_s = 0.5;             // main level per second
constexpr double burn_tilt_gain = 2.0;             // tilt per rad of velocity angle, lower phase
constexpr double burn_target_tilt_deg = 5.0;       // towards the target, 150 to 400 m
constexpr double burn_target_tilt_height_m = 150.0;
constexpr double burn_drift_tilt_height_m = 50.0;  // against the drift below this
constexpr double burn_drift_tilt_deg = 2.0;
constexpr double burn_upright_clearance_m = 30.0;  // thrust axis straight up below this
constexpr double burn_hover_clearance_m = 2.0;
constexpr double burn_min_hover_span_m = 0.1;  // least clearance the hover brakes over
constexpr double burn_gear_height_m = 150.0;

// Retro landing.
constexpr double retro_lean_gain = 0.2;  // lean per rad of the velocity's angle from straight down
constexpr double retro_lean_max_deg = 10.0;
constexpr double retro_leg_ref_m = 18.28;  // subtracted from the altitude above ground
constexpr double retro_gear_height_m = 100.0;
constexpr double retro_touchdown_speed_m_s = 1.0;
constexpr double retro_hover_height_m = 2.0;
constexpr double retro_min_braking_span_m = 0.1;  // least feet clearance the hover brakes over
constexpr double retro_level_floor = 0.1;         // level when the law gives a negative one

// Wind above the target is sampled this high above it.
constexpr double target_wind_height_m = 1400.0;

// Flyback guidance.
constexpr double aim_depth_m = 600.0;           // the aim point lies this far below the target
constexpr double wind_allowance_s = 8.0;        // aim deeper by this many seconds of head wind
constexpr double aim_height_m = 6000.0;         // above this height over the aim point: high phase
constexpr double arc_gain = 1.25;               // arc angle per rad of acos(range ratio)
constexpr double arc_max_aim_angle_deg = 20.0;  // arc only with the aim line this near the vertical
constexpr double heading_lead_high_gain = 1.5;  // lead gain high up (times sin of the path angle)
constexpr double heading_lead_max_deg = 20.0;   // lead of the heading error, either side
constexpr double crosswind_gain_deg = 60.0;     // crosswind turn per unit of wind / ground speed
constexpr double crosswind_max_deg = 15.0;      // crosswind turn, either side
constexpr double aoa_base_deg = 90.0;           // angle-of-attack command: 90 - 1.5 aim - 2.5 error
constexpr double aoa_aim_gain = 1.5, aoa_path_error_gain = 2.5;
constexpr double aoa_min_deg = 30.0, aoa_max_deg = 85.0;
constexpr double aoa_high_deg = 45.0;       // the command high up
constexpr double trim_zero_aoa_deg = 60.0;  // trim 0 at this command, 1 at 20 degrees more
constexpr double trim_span_aoa_deg = 20.0;
constexpr double handover_lookahead_s = 9.0;     // hand over when 9 s of ground speed cover the range
constexpr double handover_max_range_m = 2000.0;  // ... and the target is this near
constexpr double handover_height_m = 1000.0;     // or when this little above the target

// Precision guidance (chosen per rocket by the GUIDANCE line or the P key). Heights are clearances of
// the extended leg feet above the ground; accelerations are thrust accelerations unless named net.
constexpr double pd_touchdown_m_s = 1.5;              // descent speed of the profile on the ground
constexpr double pd_brake_decel_m_s2 = 8.0;           // net deceleration of the profile's braking part
constexpr double pd_final_decel_m_s2 = 1.5;           // ... of its final part, below the upright height
constexpr double pd_speed_gain_1_s = 1.0;             // net acceleration per m/s off the profile
constexpr double pd_upright_height_m = 40.0;          // the divert ends and the final part starts here
constexpr double pd_min_time_to_go_s = 8.0;           // least time to go of the divert
constexpr double pd_divert_time_margin = 1.1;         // the divert takes its bang-bang time times this
constexpr double pd_divert_need_share = 0.85;         // the divert goes on down to this share of its count
constexpr double pd_straight_reserve = 1.1;           // ... but keeps this x the landing straight down
constexpr double pd_divert_speed_max_m_s = 40.0;      // no push along a sideways motion faster than this
constexpr double pd_thrust_margin = 0.85;             // share of the thrust the divert may ask for
constexpr double pd_ignite_divert_share = 0.9;        // ignite when the divert needs this share of its bound
constexpr double pd_divert_ignite_height_m = 1250.0;  // ... below this clearance
constexpr double pd_flip_time_s = 3.0;                // from belly first to thrust up, at ignition
constexpr double pd_max_ignite_height_m = 3000.0;     // never ignite higher than this
constexpr double pd_tilt_max_deg = 30.0;              // tilt of the thrust axis, high up
constexpr double pd_tilt_mid_deg = 5.0;               // ... at pd_upright_height_m
constexpr double pd_tilt_low_deg = 1.0;               // ... at touchdown
constexpr double pd_tilt_high_height_m = 80.0;        // full tilt above this clearance
constexpr double pd_cone_slope = 3.0;                 // glide-slope cone: clearance per m beyond the edge
constexpr double pd_cone_edge_m = 2.0;                // pad edge radius: no cone inside it
constexpr double pd_drift_hold_s = 5.0;               // clearance held per m/s of horizontal speed ...
constexpr double pd_drift_free_m_s = 1.0;             // ... beyond this
constexpr double pd_drift_hold_cost_margin = 1.5;     // the hold flown when the tank covers this x its cost
constexpr double pd_drift_settle_s = 3.0;             // an unheld drift is braked by this before touchdown
constexpr double pd_cone_max_m = 150.0;               // highest clearance the cone holds
constexpr double pd_min_level = 0.1;                  // least level while burning (gimbal authority)
constexpr double pd_flip_level = 0.25;                // least level while the axis is far off its goal
constexpr double pd_flip_angle_deg = 30.0;            // ... farther than this
constexpr double pd_level_slew_1_s = 2.0;             // level change per second
constexpr double pd_retro_velocity_gain = 1.5;  // no target (or no divert): drift braked at gain x v / t_go
constexpr double pd_gear_height_m = 150.0;
constexpr double pd_hover_height_m = 2.0;         // aerodynamic surfaces off below this
constexpr double pd_disturbance_time_s = 1.0;     // time constant of the disturbance estimate
constexpr double pd_disturbance_height_m = 80.0;  // the estimate is cancelled below this clearance
constexpr double pd_disturbance_max_m_s2 = 2.0;   // largest disturbance cancelled
constexpr double pd_tilt_hold_max_deg = 4.0;      // tilt the final part may take to stand against it
constexpr double glide_handover_guess_m = 600.0;  // height the glide expects to hand over at
constexpr double glide_min_descent_m_s = 10.0;    // least descent speed the drift estimate divides by
constexpr double glide_high_lift_drag = 0.47;     // glide ratio through the air at the high-phase angle
constexpr double glide_short_aoa_deg = 60.0;      // high-phase angle of attack of a glide short of its aim
constexpr int guidance_specified = 0, guidance_precise = 1;
// The precise guidance's verdict on its target: not yet made (gliding), in reach, out of reach.
constexpr int reach_open = 0, reach_in = 1, reach_out = 2;

}  // namespace kx7

// Key code that carries an accepted target name back to the rocket through the host's key path.
// It lies outside the range of scan codes, so no physical key produces it; with it, the key-state
// pointer of clbkConsumeBufferedKey points to the NUL-terminated name.
constexpr DWORD target_name_key = 0x965;

// Input-box callback of "Enter Target Name": accepts a vessel or a base of gravity_ref_body and
// sends the name to the focus vessel as target_name_key.
bool target_input_callback(void* id, char* str, void* usrdata);

// Module-wide variables, shared by all rockets of this module.
extern OBJHANDLE gravity_ref_body;       // gravity reference body for base look-ups
extern TOUCHDOWNVTX touchdown_table[7];  // 0..5 leg feet, 6 nose

// Rotation about the unit axis by angle_rad: a vector v turns into mul(result, v). About (0, 0, 1)
// a positive angle turns +x towards +y.
MATRIX3 axis_rotation(const VECTOR3& axis, double angle_rad);

// Turning lever (m) of a thruster at ref_m pushing along dir for the attitude group in torque_cap
// order: 0 PITCHUP, 1 PITCHDOWN, 2 BANKLEFT, 3 BANKRIGHT, 4 YAWLEFT, 5 YAWRIGHT.
double torque_lever_m(int cap_index, const VECTOR3& ref_m, const VECTOR3& dir);

// z of the leg feet in the vessel frame for a leg position 0 (stowed) to 1 (deployed).
double leg_foot_z_m(double gear_pos);

// Switches off the host's navigation modes 1 to 7, one DeactivateNavmode call each, so that the
// rocket's own controller or guidance alone steers.
inline void switch_off_navmodes(VESSEL& v) {
  for (int mode = NAVMODE_KILLROT; mode <= NAVMODE_HOLDALT; ++mode) v.DeactivateNavmode(mode);
}

struct attitude_reads;

class tarvon_kx7 final : public VESSEL3 {
 public:
  tarvon_kx7(OBJHANDLE hVessel, int flightmodel);
  ~tarvon_kx7();

  // Host callbacks.
  void clbkSetClassCaps(FILEHANDLE cfg) override;
  void clbkSaveState(FILEHANDLE scn) override;
  void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
  void clbkPostCreation() override;
  bool clbkLoadGenericCockpit() override;
  void clbkPreStep(double simt, double simdt, double mjd) override;
  void clbkPostStep(double simt, double simdt, double mjd) override;
  void clbkNavMode(int mode, bool active) override;
  int clbkConsumeDirectKey(char* kstate) override;
  int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
  bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, Sketchpad* skp) override;

  // Operations: vehicle model.
  void set_defaults();
  void define_animations();
  void apply_aero_mode();

  // Operations: flight control.
  void update_touchdown_points();
  void use_gimbal_attitude_groups();
  void use_rcs_attitude_groups();
  void release_attitude_groups();
  void select_propellant_source();
  void apply_engine_count();
  void vector_main_thrust();
  // The present rating of main engine 1 (N), as the host gives it at the ambient pressure.
  double read_engine_max_n();
  void update_aerosurfaces();
  // The airfoils of the flaps marked, and the fin when an aft flap is marked, shaped to the folds.
  void shape_flap_airfoils(const bool (&moved)[4]);

  // Operations: guidance and autopilots. The attitude controllers take, where the caller has them,
  // the host values it has read already in this frame.
  void point_nose();
  void point_nose(const attitude_reads& known);
  void hold_skydive_attitude();
  void hold_skydive_attitude(const attitude_reads& known);
  void lookup_target();
  OBJHANDLE glide_target();
  void flyback_guidance();
  void landing_burn_guidance();
  void retro_landing_guidance();
  void precise_glide_guidance();
  void powered_descent_guidance();
  VECTOR3 update_disturbance(const VECTOR3& groundspeed_m_s, double mass_kg);
  void declare_out_of_reach(double need_m_s, double delta_v_m_s);

  // Operations: crew interface.
  void apply_camera_view();

  // --- Target ---
  char target_name[256];

  // --- Thrusters, propellant, airfoils, groups ---
  THRUSTER_HANDLE tvc_pitch_up, tvc_pitch_down;
  THRUSTER_HANDLE tvc_yaw_a, tvc_yaw_b;
  THRUSTER_HANDLE tvc_roll_a, tvc_roll_b, tvc_roll_c, tvc_roll_d;
  THRUSTER_HANDLE rcs[6];
  THRUSTER_HANDLE group_scratch[3];
  THRUSTER_HANDLE main_engine[3];
  THRUSTER_HANDLE ground_dust;
  THRUSTER_HANDLE fuel_dump;
  PROPELLANT_HANDLE main_tank, rcs_tank, reserve_tank;
  ANIMATIONCOMPONENT_HANDLE leg_parent;
  AIRFOILHANDLE body_airfoil_h;
  AIRFOILHANDLE body_airfoil_v;
  AIRFOILHANDLE canard_airfoil[2];
  AIRFOILHANDLE wing_airfoil[2];
  AIRFOILHANDLE fin_airfoil;
  THGROUP_HANDLE att_group[6];  // PITCHUP, PITCHDOWN, BANKRIGHT, BANKLEFT, YAWRIGHT, YAWLEFT

  // --- Animations ---
  UINT anim_flap[4];  // forward left, forward right, aft left, aft right
  UINT anim_gear;

  // --- Mechanism state ---
  double flap_pos[4];
  bool flap_airfoils_shaped = false;  // the flap and fin airfoils show the folds (from the first step on)
  double gear_pos;
  int gear_state;  // 0 up, 1 extending, 2 down, 3 retracting
  int tvc_attitude;
  int throttle_cmd;  // 0 none, 1 full, 2 cut
  double main_level;

  // --- Control demands ---
  double man_level[6];  // PITCHUP, PITCHDOWN, BANKLEFT, BANKRIGHT, YAWLEFT, YAWRIGHT
  double key_att[6];
  double ctrl_pitch;
  double ctrl_bank;
  double ctrl_yaw;
  double gimbal_cmd[3];
  double simdt;
  bool navmode_active;

  // --- Guidance memory ---
  double att_goal[6];
  VECTOR3 target_wind;
  double torque_cap[6];  // N m, PITCHUP, PITCHDOWN, BANKLEFT, BANKRIGHT, YAWLEFT, YAWRIGHT
  int landing_burn;
  int skydive_land;
  int aero_mode;  // 0 SKYDIVE, 1 REENTRY
  int camera_view;
  int retro_landing;
  int prop_select;  // 0 MAIN, 1 RESERVE
  int turn_side;
  double trim;
  double guid_out[4];
  double dust_level;
  double target_windspeed;

  // --- Owned objects and engines ---
  // The animation components are owned by the rocket; null until the animations are defined, so
  // that a rocket destroyed before its configuration releases nothing.
  MGROUP_TRANSFORM* anim_comp[16] = {};
  int engine_count;
  UINT exhaust_id[4];  // engine 1 long, engine 1 short, engine 2 long, engine 2 short
  int fuel_dump_on;
  int guidance_primed;
  int guidance_mode;  // guidance_specified or guidance_precise
  int divert_lost;    // precise descent: the propellant was found short for the divert
  int flip_done;      // precise descent: the thrust axis has come round to its goal since the ignition
  int reach_verdict;  // precise guidance: reach_open, reach_in or reach_out
  // Precise descent: the horizontal acceleration beyond thrust (air loads, mostly wind) and what it is
  // measured from: the last step's ground velocity (horizon frame); false until there is one.
  bool disturbance_primed;
  VECTOR3 disturbance_m_s2;
  VECTOR3 last_groundspeed_m_s;
};
