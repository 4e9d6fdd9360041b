// What the powered descent reads from the host, for the skydive landing and the retro landing.
#pragma once

#include "tarvon_kx7/guidance/precise_laws.h"
#include "tarvon_kx7/tarvon_kx7.h"

// The descent's input: the rocket's motion, mass, thrust and propellant of the selected tank, and,
// when target is not null, the target's position.
descent_input read_descent_input(tarvon_kx7& v, OBJHANDLE target);
