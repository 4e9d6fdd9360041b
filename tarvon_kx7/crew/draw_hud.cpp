#include "tarvon_kx7/tarvon_kx7.h"

// Placeholder until this operation is written.
bool tarvon_kx7::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, Sketchpad* skp) {
  VESSEL3::clbkDrawHUD(mode, hps, skp);
  return true;
}
