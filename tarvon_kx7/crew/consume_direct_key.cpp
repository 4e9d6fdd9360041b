#include "tarvon_kx7/tarvon_kx7.h"

// Placeholder until this operation is written.
int tarvon_kx7::clbkConsumeDirectKey(char*) { return 0; }
