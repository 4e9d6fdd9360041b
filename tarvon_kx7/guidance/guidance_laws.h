// Pure arithmetic of the rocket's attitude controllers, flyback guidance, landing burn and retro landing:
// inputs in, commands out, no host calls. The vessel's operations read the host, call these and write the
// host; the tests check these alone with tables.
#pragma once

#include "host/vecmat.h"
