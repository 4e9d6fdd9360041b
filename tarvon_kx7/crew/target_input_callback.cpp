#include "tarvon_kx7/tarvon_kx7.h"

// Placeholder until this operation is written.
bool target_input_callback(void*, char*, void*) { return false; }
