// Flight dynamics of the headless host: forces, integration, ground contact, the resting shortcut,
// attachments in motion, and the host's own attitude control (navigation modes, manual input).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/input/crew_input.h"
#include "sim/world/world.h"

namespace sim {

// Scratch memory of the integration that a simulation owns (opaque outside the dynamics).
struct DynamicsWork;
// The world's scratch memory of the dynamics, made on first use.
DynamicsWork& dynamics_work(World& world);
// How many vessels the index of attachments has gone through in this world: once a frame, never
// per vessel (loading N vessels must not cost N x N).
std::uint64_t vessels_indexed(World& world);

// Refreshes what the vessel senses of its environment at its present state (atmosphere, ground
// contact); called after loading and after every integration.
void update_environment(World& world, HostVessel& v);

// The end of a frame's integration, for every vessel: the forces added in the frame are dropped,
// the environment is refreshed (update_environment), and the flight status follows the motion (a
// free vessel at rest is landed, a landed one that moves is flying).
void end_frame(World& world);

// Puts a vessel with status Landed at rest on its touchdown points at its present position and
// heading (called once when a scenario is loaded).
void settle_landed(World& world, HostVessel& v);

// Sets the levels of the vessel's attitude groups for the active navigation modes and the host's
// default manual attitude input (held keypad keys, joystick) of this frame.
void apply_host_attitude_control(World& world, const CrewInput& input, HostVessel& v, double dt);
// The same for every vessel of the world, in list order.
void apply_host_attitude_control(World& world, const CrewInput& input, double dt);

// Integrates every free vessel over dt: gravity, thrust and propellant flow, aerodynamics, forces
// added by the module, rotational drag, ground contact; attached children move with their parents.
void integrate(World& world, double dt);

// Places a child rigidly at its parent's attachment point: the child's point on the parent's,
// its direction opposite to the parent's, its rotation reference along the parent's; the child
// takes the velocity and rotation of that point of the parent.
void place_attached(HostVessel& child);

// Velocity of a child set free from the parent's point (the point's peer is the child's point,
// still attached): the velocity of the child's origin as part of the parent plus the separation
// speed along the parent's attachment direction. The child keeps the rotation place_attached gave.
VECTOR3 detach_velocity(const HostVessel& parent, const HostAttachment& parent_point, double speed_m_s);

// Attaches child's point to parent's point and places the child; false if either point is taken,
// of the wrong kind, or the child is the parent or holds it.
bool attach(HostVessel& parent, HostAttachment* parent_point, HostVessel& child, HostAttachment* child_point);
// Sets the child at the parent's point free with the separation speed vel (m/s) along the point's
// direction; false if nothing hangs there.
bool detach(HostVessel& parent, HostAttachment* parent_point, double vel);

}  // namespace sim
