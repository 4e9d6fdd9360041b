// The landing pad: a large pad on the ground marked by four red strobe beacons, with a floodlight
// that lights it at night while a vessel approaches or stands on it.
#pragma once

#include "host/vessel.h"

class dorrick final : public VESSEL3 {
 public:
  dorrick(OBJHANDLE hVessel, int flightmodel);
  ~dorrick();

  // Host callbacks.
  void clbkSetClassCaps(FILEHANDLE cfg) override;
  void clbkSaveState(FILEHANDLE scn) override;
  void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
  int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override;
  void clbkPreStep(double simt, double simdt, double mjd) override;

  // Light rule, in the order the step runs them.
  void update_day_night();
  void scan_approaching_vessels();

  THRUSTER_HANDLE pad_thruster;
  LightEmitter* pad_light;    // owned by the host
  BEACONLIGHTSPEC beacon[4];  // the host keeps pointers to these
  int mesh_hidden;            // 1: pad mesh hidden, 0: shown
  // Index of the vessel that kept the floodlight on in the last scan (none: past any count).
  DWORD light_caller = static_cast<DWORD>(-1);
  // The pad's own index in the host's vessel list, as last seen (none: past any count).
  DWORD list_index = static_cast<DWORD>(-1);

 private:
  // Whether a vessel at global_m calls for the floodlight; pad_global_m: the pad's global position.
  bool calls_for_light(const VECTOR3& global_m, const VECTOR3& pad_global_m) const;
  // The same for a vessel that may be within range, by its position in the pad's frame.
  bool near_vessel_calls_for_light(const VECTOR3& global_m) const;
};
