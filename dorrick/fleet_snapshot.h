// What the pads' light scans read of the vessels in the host's list (handle and global position,
// from index 0 on), shared by all pads of the module: in a row of pads by night each vessel is
// read once a frame instead of once per pad.
//
// Why a pad may use what another pad read: the host calls the vessels' pre-steps one after the
// other in list order, with nothing in between, and a pad's pre-step moves no vessel and creates
// none. Every pad's pre-step either scans or clears the snapshot. So when the pad that scanned last
// is the vessel right before this pad in the list, the two pre-steps ran back to back in the same
// frame, and every vessel is still where the snapshot has it. In any other order (the first pad of a frame, a
// vessel of another class between two pads, whose pre-step may move a vessel, a pad that moved in the list)
// the snapshot starts anew.
#pragma once

#include <vector>

#include "host/vessel.h"

class fleet_snapshot {
 public:
  struct vessel_at {
    OBJHANDLE handle;  // null for an index with no vessel
    VECTOR3 global_m;  // (0, 0, 0) without a vessel
  };

  // Before a pad's scan: keeps the snapshot when the pad right before it in the list ran the last
  // scan, else clears it. list_index: where the pad stood in the list last time (any value at
  // first); updated.
  void begin_scan(OBJHANDLE pad, DWORD& list_index);
  // Vessels 0 .. size-1 as read in this run of scans; the scan appends the next ones it reads.
  std::vector<vessel_at>& vessels() { return read_; }
  // A pad's pre-step without a scan, or a pad that goes (its handle may come back as another
  // vessel's): nothing read before is kept.
  void forget() {
    read_.clear();
    last_pad_ = nullptr;
  }

  // Vessel i of the host's list, read now.
  static vessel_at read(DWORD i);

 private:
  std::vector<vessel_at> read_;
  OBJHANDLE last_pad_ = nullptr;  // the pad that ran the last scan (none: start anew)
  DWORD last_index_ = 0;          // its index in the list
};

// The snapshot of this module's pads.
extern fleet_snapshot the_pads_fleet;
inline fleet_snapshot& pads_fleet() { return the_pads_fleet; }
