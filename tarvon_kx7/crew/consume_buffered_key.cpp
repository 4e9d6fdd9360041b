#include "tarvon_kx7/tarvon_kx7.h"

// Placeholder until this operation is written.
int tarvon_kx7::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
