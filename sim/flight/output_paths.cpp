#include "sim/flight/output_paths.h"

#include <unistd.h>

#include <filesystem>

#include "sim/world/input_error.h"

namespace sim {

namespace {

namespace fs = std::filesystem;

// The file a path names, for comparing paths: absolute, with '.', '..' and the symbolic links of
// its existing part resolved.
fs::path file_identity(const std::string& file) {
  std::error_code ec;
  const fs::path abs = fs::absolute(file, ec);
  if (ec) return fs::path(file).lexically_normal();
  const fs::path real = fs::weakly_canonical(abs, ec);
  return ec ? abs.lexically_normal() : real;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) || file_identity(a) == file_identity(b);  // hard links, then names
}

bool inside(const fs::path& file, const fs::path& dir) {
  const fs::path rel = file.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

bool writes_a_file(const Event& e) {
  return !e.text.empty() &&
         (e.kind == Event::Kind::Save || e.kind == Event::Kind::Dump || e.kind == Event::Kind::Hud);
}

// A path of the run's inputs or outputs, what it is for the messages, and the events line that
// names it (none for the command line's).
struct NamedPath {
  std::string what, file;
  const std::string* events_file = nullptr;
  int line = 0;
};

[[noreturn]] void refuse(const NamedPath& out, const NamedPath& other) {
  const std::string why = "; an output never replaces an input or another output";
  if (out.events_file != nullptr)
    throw InputError(*out.events_file, out.line,
                     "'" + excerpt(out.file) + "' names the same file as " + other.what + why);
  throw InputError(out.file, 0, out.what + " names the same file as " + other.what + why);
}

}  // namespace

bool writable(const std::string& file) {
  std::error_code ec;
  const fs::path p(file);
  if (fs::is_directory(p, ec)) return false;
  if (fs::exists(p, ec)) return ::access(p.c_str(), W_OK) == 0;
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

void check_output_paths(const RunOptions& o, const std::vector<Event>& events) {
  std::vector<NamedPath> inputs{{"the scenario", o.scenario}}, outputs, event_outputs;
  if (!o.events_file.empty()) inputs.push_back({"the events file", o.events_file});
  for (const auto& [option, file] : {std::pair{"--save", &o.save_file}, std::pair{"--dump", &o.dump_file},
                                     std::pair{"--trace", &o.trace_file}, std::pair{"--log", &o.log_file},
                                     std::pair{"--replay", &o.replay_file}})
    if (!file->empty()) outputs.push_back({option, *file});
  for (const Event& e : events)
    if (writes_a_file(e))
      event_outputs.push_back({"events line " + std::to_string(e.line), e.text, &o.events_file, e.line});

  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const NamedPath& in : inputs)
      if (same_file(outputs[i].file, in.file)) refuse(outputs[i], in);
    for (size_t j = 0; j < i; ++j)
      if (same_file(outputs[i].file, outputs[j].file)) refuse(outputs[i], outputs[j]);
  }
  for (const NamedPath& e : event_outputs) {
    for (const NamedPath& in : inputs)
      if (same_file(e.file, in.file)) refuse(e, in);
    for (const NamedPath& out : outputs)
      if (same_file(e.file, out.file)) refuse(e, out);
  }
}

void confine_event_outputs(const std::vector<Event>& events, const std::string& events_file) {
  std::error_code ec;
  const fs::path cwd = file_identity(fs::current_path(ec).string());
  const fs::path events_dir = file_identity(events_file).parent_path();
  for (const Event& e : events) {
    if (!writes_a_file(e)) continue;
    const fs::path target = file_identity(e.text);
    if (!inside(target, cwd) && !inside(target, events_dir))
      throw InputError(events_file, e.line,
                       "'" + excerpt(e.text) +
                           "' lies outside the current folder and the events file's folder "
                           "(--event-outputs-anywhere allows it)");
  }
}

}  // namespace sim
