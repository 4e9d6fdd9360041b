/*
 * Locates each pad in the host's vessel list cheaply, and keeps or clears the shared snapshot
 * before its scan.
 */
#include "dorrick/fleet_snapshot.h"

namespace {

constexpr DWORD not_listed = static_cast<DWORD>(-1);

DWORD index_in_list(OBJHANDLE vessel) {
  const DWORD count = oapiGetVesselCount();
  for (DWORD i = 0; i < count; ++i)
    if (oapiGetVesselByIndex(static_cast<int>(i)) == vessel) return i;
  return not_listed;
}

}  // namespace

void fleet_snapshot::begin_scan(OBJHANDLE pad, DWORD& list_index) {
  // A remembered index that still names this pad costs one lookup; otherwise try the slot after
  // the last pad, then a full search.
  if (oapiGetVesselByIndex(static_cast<int>(list_index)) != pad) {
    // A pad right after the last one, as in a row of pads, is found without a search.
    const bool next = last_pad_ != nullptr && oapiGetVesselByIndex(static_cast<int>(last_index_ + 1)) == pad;
    list_index = next ? last_index_ + 1 : index_in_list(pad);
  }
  // The list_index > 0 test keeps list_index - 1 from wrapping; a pad not found in the list always
  // starts anew.
  const bool right_after_last = last_pad_ != nullptr && list_index != not_listed && list_index > 0 &&
                                oapiGetVesselByIndex(static_cast<int>(list_index - 1)) == last_pad_;
  if (!right_after_last) read_.clear();
  last_pad_ = pad;
  last_index_ = list_index;
}

fleet_snapshot::vessel_at fleet_snapshot::read(DWORD i) {
  vessel_at v{oapiGetVesselByIndex(static_cast<int>(i)), {0.0, 0.0, 0.0}};
  if (v.handle != nullptr) oapiGetGlobalPos(v.handle, &v.global_m);
  return v;
}

fleet_snapshot the_pads_fleet;
