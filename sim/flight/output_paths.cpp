#include "sim/flight/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "sim/output/atomic_file.h"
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

bool names_same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) || file_identity(a) == file_identity(b);  // hard links, then names
}

std::string output_problem(const std::string& file) {
  const auto cause = [](int err) { return std::string(std::strerror(err)); };
  std::error_code ec;
  fs::path p(file);
  // Through a symbolic link the file it points to is written, in the folder it lies in.
  if (fs::is_symlink(p, ec)) {
    const fs::path r = fs::weakly_canonical(p, ec);
    if (!ec) p = r;
  }
  const std::string leaf = p.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") return "it names a folder, not a file";
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return "no folder " + dir.string() + " (" + cause(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return dir.string() + " is not a folder";
  if (const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
      max > 0 && leaf.size() > static_cast<size_t>(max))
    return "the name is longer than its file system takes (" + std::to_string(leaf.size()) +
           " bytes, at most " + std::to_string(max) + ")";
  if (::lstat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "it is a directory";
    // A device (/dev/null, a terminal) is written directly; its folder takes no part.
    if (S_ISCHR(st.st_mode)) return ::access(p.c_str(), W_OK) == 0 ? "" : cause(errno);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return "it is neither a regular file nor a character device (a FIFO would hold the run until "
             "something reads it)";
    if (S_ISREG(st.st_mode) && ::access(p.c_str(), W_OK) != 0) return "the file is not writable";
  } else if (errno != ENOENT) {
    return cause(errno);
  }
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    return "its folder " + dir.string() + " takes no new files (" + cause(errno) +
           "): an output is replaced whole by a file made beside it, never written in place";
  return {};
}

bool writable(const std::string& file) { return output_problem(file).empty(); }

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

  for (const std::vector<NamedPath>* group : {&outputs, &event_outputs})
    for (const NamedPath& out : *group)
      if (const std::string why = output_problem(out.file); !why.empty()) {
        if (out.events_file != nullptr)
          throw InputError(*out.events_file, out.line, "'" + excerpt(out.file) + "': " + why);
        throw InputError(out.file, 0, out.what + ": " + why);
      }
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (const NamedPath& in : inputs)
      if (names_same_file(outputs[i].file, in.file)) refuse(outputs[i], in);
    for (size_t j = 0; j < i; ++j)
      if (names_same_file(outputs[i].file, outputs[j].file)) refuse(outputs[i], outputs[j]);
  }
  for (const NamedPath& e : event_outputs) {
    for (const NamedPath& in : inputs)
      if (names_same_file(e.file, in.file)) refuse(e, in);
    for (const NamedPath& out : outputs)
      if (names_same_file(e.file, out.file)) refuse(e, out);
  }
}

void confine_event_outputs(std::vector<Event>& events, const std::string& events_file) {
  std::error_code ec;
  const fs::path cwd = file_identity(fs::current_path(ec).string());
  const fs::path events_dir = file_identity(events_file).parent_path();
  // One handle a name, however often the events write it.
  std::map<std::string, std::shared_ptr<const HeldFolder>> held;
  for (Event& e : events) {
    if (!writes_a_file(e)) continue;
    std::shared_ptr<const HeldFolder>& folder = held[e.text];
    if (!folder) {
      // The folder is opened first and judged by where the handle points: what is checked is what
      // the flight writes into.
      try {
        folder = std::make_shared<const HeldFolder>(e.text);
      } catch (const OutputError& x) {
        throw InputError(events_file, e.line, "'" + excerpt(e.text) + "': " + excerpt(x.what(), 300));
      }
      const fs::path target = folder->where() / folder->leaf();
      if (!inside(target, cwd) && !inside(target, events_dir))
        throw InputError(events_file, e.line,
                         "'" + excerpt(e.text) +
                             "' lies outside the current folder and the events file's folder "
                             "(--event-outputs-anywhere allows it)");
    }
    e.output_folder = folder;
  }
}

}  // namespace sim
