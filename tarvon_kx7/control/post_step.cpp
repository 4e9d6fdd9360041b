#include "tarvon_kx7/tarvon_kx7.h"

// Placeholder until this operation is written.
void tarvon_kx7::clbkPostStep(double, double, double) {}
