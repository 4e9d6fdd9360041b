#include <cstring>

#include "tarvon_kx7/crew/crew_laws.h"

int next_gear_state(int gear_state) {
  switch (gear_state) {
    case 0:
      return 1;
    case 1:
    case 2:
      return 3;
    case 3:
      return 1;
    default:
      return gear_state;
  }
}

int next_camera_view(int camera_view) {
  if (camera_view < 0 || camera_view > 4) return camera_view;
  return camera_view == 4 ? 0 : camera_view + 1;
}

bool copy_name(char* field, std::size_t cap, const char* name) {
  if (field == nullptr || cap == 0 || name == nullptr) return false;
  const std::size_t n = strnlen(name, cap);
  if (n == cap) return false;
  std::memcpy(field, name, n);
  field[n] = '\0';
  return true;
}
