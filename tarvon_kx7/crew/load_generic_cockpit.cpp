#include "tarvon_kx7/tarvon_kx7.h"

// The host loads the generic cockpit: the camera takes up the present view.
bool tarvon_kx7::clbkLoadGenericCockpit() {
  apply_camera_view();
  return true;
}
