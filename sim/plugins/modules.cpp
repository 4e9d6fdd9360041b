#include "sim/plugins/modules.h"

#include <dlfcn.h>

#include <cstdio>

#include "sim/world/input_error.h"

namespace sim {

namespace {

std::string module_error(const std::string& what) {
  const char* e = dlerror();
  return what + (e != nullptr ? std::string(": ") + e : std::string());
}

}  // namespace

ClassConfig read_class_config(const std::filesystem::path& file) {
  ClassConfig cfg;
  int ln = 0;
  bool in_attachments = false;
  for (const std::string& line : text_lines(read_file(file))) {
    ++ln;
    std::string t = trim_copy(line.substr(0, line.find(';')));
    if (t.empty()) continue;
    if (t == "BEGIN_ATTACHMENT") {
      in_attachments = true;
    } else if (t == "END_ATTACHMENT") {
      in_attachments = false;
    } else if (in_attachments) {
      ClassConfig::Point p;
      char kind = 0;
      char id[16] = {0};
      if (std::sscanf(t.c_str(), " %c %lf %lf %lf %lf %lf %lf %lf %lf %lf %15s", &kind, &p.pos.x, &p.pos.y,
                      &p.pos.z, &p.dir.x, &p.dir.y, &p.dir.z, &p.rot.x, &p.rot.y, &p.rot.z, id) < 10 ||
          (kind != 'P' && kind != 'C'))
        throw InputError(file.string(), ln, "expected 'P|C x y z dx dy dz rx ry rz ID'");
      p.toparent = kind == 'P';
      p.id = id;
      cfg.attachments.push_back(p);
    } else {
      const auto eq = t.find('=');
      if (eq != std::string::npos && trim_copy(t.substr(0, eq)) == "Module") {
        cfg.module = trim_copy(t.substr(eq + 1));
        // The module is a file in the module folder: a plain name, never a path.
        if (!plain_name(cfg.module))
          throw InputError(file.string(), ln,
                           "bad module name '" + excerpt(cfg.module) +
                               "': only letters, digits, '_' and '-' (a file in the module folder)");
      }
    }
  }
  if (in_attachments) throw InputError(file.string(), ln, "BEGIN_ATTACHMENT is not closed");
  if (cfg.module.empty()) throw InputError(file.string(), 0, "no 'Module = NAME' line");
  return cfg;
}

Module& ModuleSet::load(const std::string& module_name, const std::filesystem::path& modules_dir,
                        const std::string& cfg_file, int cfg_line) {
  for (auto& m : modules_)
    if (m->name == module_name) return *m;
  auto m = std::make_unique<Module>();
  m->name = module_name;
  if (!plain_name(module_name))
    throw InputError(cfg_file, cfg_line, "bad module name '" + excerpt(module_name) + "'");
  m->path = modules_dir / (module_name + ".so");
  if (!std::filesystem::exists(m->path))
    throw InputError(m->path.string(), 0, "module not found (needed by " + cfg_file + ")");
  dlerror();
  m->handle = dlopen(m->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m->handle == nullptr) throw InputError(m->path.string(), 0, module_error("cannot load the module"));
  m->ovcInit = reinterpret_cast<VESSEL* (*)(OBJHANDLE, int)>(dlsym(m->handle, "ovcInit"));
  m->ovcExit = reinterpret_cast<void (*)(VESSEL*)>(dlsym(m->handle, "ovcExit"));
  m->ModuleDate = reinterpret_cast<const char* (*)()>(dlsym(m->handle, "ModuleDate"));
  m->GetModuleVersion = reinterpret_cast<int (*)()>(dlsym(m->handle, "GetModuleVersion"));
  if (m->ovcInit == nullptr || m->ovcExit == nullptr) {
    dlclose(m->handle);
    throw InputError(m->path.string(), 0, "the module does not export ovcInit and ovcExit");
  }
  modules_.push_back(std::move(m));
  return *modules_.back();
}

void ModuleSet::close_all() {
  for (auto& m : modules_)
    if (m->handle != nullptr) dlclose(m->handle);
  modules_.clear();
}

}  // namespace sim
