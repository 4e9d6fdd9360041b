// The vessel modules: finding and loading the shared libraries of the module folder, their entry
// points, and the class configurations (CLASS.cfg) that name a class's module and its attachment
// points.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sim/world/records.h"

namespace sim {

struct Module {
  std::string name;
  std::filesystem::path path;
  void* handle = nullptr;
  VESSEL* (*ovcInit)(OBJHANDLE, int) = nullptr;
  void (*ovcExit)(VESSEL*) = nullptr;
  const char* (*ModuleDate)() = nullptr;
  int (*GetModuleVersion)() = nullptr;
};

struct ClassConfig {
  std::string module;
  struct Point {
    bool toparent;
    VECTOR3 pos, dir, rot;
    std::string id;
  };
  std::vector<Point> attachments;
};

// Reads a class configuration; InputError (file and line) for a malformed line, a module name
// that is no plain name, or no 'Module = NAME' line.
ClassConfig read_class_config(const std::filesystem::path& file);

// The modules loaded by one simulation, each once.
class ModuleSet {
 public:
  // The module of that name, loaded from modules_dir/NAME.so on first use; InputError naming the
  // class configuration (cfg_file, cfg_line) that asked for it when it is missing or unusable.
  Module& load(const std::string& module_name, const std::filesystem::path& modules_dir,
               const std::string& cfg_file, int cfg_line);
  // Closes every module (their vessels must be gone).
  void close_all();

 private:
  std::vector<std::unique_ptr<Module>> modules_;
};

}  // namespace sim
