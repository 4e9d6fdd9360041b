#include "tarvon_kx7/crew/crew_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// Answer of the "Enter Target Name" box. A name is accepted when a host object or a base of
// gravity_ref_body bears it; it then travels to the vessel with the input focus as the key
// target_name_key. Text longer than the 255 characters a name field holds is refused rather than
// cut, since a cut name would name something else; so is a name no vessel is there to receive.
bool target_input_callback(void* /*id*/, char* str, void* /*usrdata*/) {
  char name[256];
  if (!copy_name(name, sizeof name, str)) return false;
  if (oapiGetObjectByName(name) == nullptr && oapiGetBaseByName(gravity_ref_body, name) == nullptr)
    return false;
  OBJHANDLE focus = oapiGetFocusObject();
  VESSEL* receiver = focus != nullptr ? oapiGetVesselInterface(focus) : nullptr;
  if (receiver == nullptr) return false;
  receiver->SendBufferedKey(target_name_key, false, name);
  return true;
}
