// libFuzzer keeps the coverage counters of every instrumented library it has seen; a module the
// host unloads at the end of a run would leave them dangling. The fuzz targets therefore hold every
// module of the build loaded for the life of the process, and the host's own loading and unloading
// only counts references. (Module statics so live from one input to the next, as in a simulator
// that flies one scenario after another.)
#pragma once

#include <dlfcn.h>

#include <filesystem>

#include "sim/simulation.h"

inline void keep_modules_loaded() {
  for (const auto& e : std::filesystem::directory_iterator(sim::default_modules_dir()))
    if (e.path().extension() == ".so") dlopen(e.path().c_str(), RTLD_NOW | RTLD_LOCAL);
}
