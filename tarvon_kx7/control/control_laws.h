// Pure arithmetic of the rocket's thrust vector control and flap control: inputs in, commands out, no host
// calls. The vessel's operations read the host, call these and write the host; the tests check these alone
// with tables.
#pragma once

#include "host/vecmat.h"
