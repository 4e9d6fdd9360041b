// The output folder of a campaign: its rules, its lock, and whole-or-nothing writes.
#include "sim/campaign/folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

#include "sim/campaign/campaign.h"

namespace sim::campaign {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".orbhost.lock";

std::string why() { return std::strerror(errno); }

[[noreturn]] void cannot_write(const fs::path& p) {
  throw OutputError("cannot write " + p.string() + ": " + why());
}

// Removes the files orbhost wrote under dir (a folder is removed when nothing else is left in it).
void remove_orbhost_files(const fs::path& dir, const fs::path& relative) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir / relative)) {
    const fs::path rel = relative / e.path().filename();
    if (rel == kLockName) continue;
    const auto st = e.symlink_status();
    if (fs::is_directory(st) && (rel == "failed" || rel == ".work")) {
      remove_orbhost_files(dir, rel);
      fs::remove(e.path(), ec);  // only when empty
    } else if (!fs::is_directory(st) && is_orbhost_file(rel)) {
      if (!fs::remove(e.path(), ec) && ec)
        throw OutputError("cannot remove " + e.path().string() + ": " + ec.message());
    }
  }
}

}  // namespace

bool is_orbhost_file(const fs::path& relative) {
  // The outputs (and their temporary files, named .NAME.tmp beside them), the journal and the lock,
  // the failed runs' files and the results of runs in flight.
  static const std::regex file(
      R"(((campaign|summary|compare)\.json|(runs|trajectories|differing)\.csv|(report|compare)\.html|)"
      R"(journal\.jsonl|failed/run_[0-9]{6,}\.(scn|log|html)|failed/replay_scene\.js|\.work/run_[0-9]{6,}\.json))");
  const fs::path name = relative.filename();
  std::string s = relative.generic_string();
  if (s == ".orbhost.lock") return true;
  const std::string n = name.string();
  if (n.size() > 5 && n[0] == '.' && n.compare(n.size() - 4, 4, ".tmp") == 0)
    s = (relative.parent_path() / n.substr(1, n.size() - 5)).generic_string();
  return std::regex_match(s, file);
}

FolderLock::FolderLock(const fs::path& dir) : file_(dir / kLockName) {
  // A lock file removed by its holder between our open and our lock is no lock: open again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) throw InputError(file_.string(), 0, "cannot create the lock file: " + why());
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      char holder[256] = {0};
      const ssize_t n = ::pread(fd_, holder, sizeof holder - 1, 0);
      ::close(fd_);
      fd_ = -1;
      if (e != EWOULDBLOCK)
        throw InputError(file_.string(), 0, "cannot lock the folder: " + std::string(std::strerror(e)));
      std::string who = n > 0 ? std::string(holder, static_cast<size_t>(n)) : "another process";
      while (!who.empty() && (who.back() == '\n' || who.back() == '\r')) who.pop_back();
      throw InputError(dir.string(), 0,
                       "the folder is in use by another orbhost campaign (" + who +
                           "); wait for it to end or choose another --out");
    }
    struct stat held {
    }, now{};
    const bool same = ::fstat(fd_, &held) == 0 && ::lstat(file_.c_str(), &now) == 0 &&
                      held.st_ino == now.st_ino && held.st_dev == now.st_dev;
    // A lock file with another name (a hard link to a file elsewhere) is not written into: its
    // name goes, and a lock file of our own is made in its place.
    if (same && held.st_nlink == 1) break;
    if (same) ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) throw InputError(file_.string(), 0, "cannot lock the folder");
  char host[128] = "?";
  ::gethostname(host, sizeof host - 1);
  const std::string who = "process " + std::to_string(::getpid()) + " on " + host + "\n";
  if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, who.data(), who.size(), 0) < 0) cannot_write(file_);
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
  if (fd_ < 0) return;
  ::unlink(file_.c_str());  // still holding the lock: nobody took it meanwhile
  ::close(fd_);
  fd_ = -1;
}

bool prepare_folder(const fs::path& dir, const std::string& marker, Existing existing,
                    std::optional<FolderLock>& lock) {
  std::error_code ec;
  const auto st = fs::symlink_status(dir, ec);
  if (fs::exists(st) && !fs::is_directory(fs::status(dir, ec)))
    throw InputError(dir.string(), 0, "the output folder is a file");
  if (!fs::exists(st)) {
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir))
      throw InputError(dir.string(), 0, "cannot create the output folder: " + ec.message());
  }
  bool has_marker = false, foreign = false;
  std::string first_foreign;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const fs::path name = e.path().filename();
    if (name == kLockName) continue;
    if (name == marker) has_marker = true;
    if (!is_orbhost_file(name) && name != "failed" && name != ".work" && first_foreign.empty()) {
      foreign = true;
      first_foreign = name.string();
    }
  }
  if (ec) throw InputError(dir.string(), 0, "cannot read the output folder: " + ec.message());
  if (has_marker) {
    const std::string text = read_input_file(dir / marker);
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object()) has_marker = false;
  }
  if (!has_marker) {
    bool empty = true;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != kLockName) empty = false;
    if (!empty)
      throw InputError(dir.string(), 0,
                       "the output folder is not empty and holds no orbhost campaign (" +
                           (foreign ? first_foreign : marker) +
                           " is in it); orbhost writes only into an empty folder or its own");
    if (existing == Existing::resume)
      throw InputError(dir.string(), 0, "--resume: the folder holds no campaign to continue");
    // Locked only once it is known to be ours: a folder refused gets no lock file.
    lock.emplace(dir);
    return false;
  }
  if (existing == Existing::refuse)
    throw InputError(dir.string(), 0,
                     "the output folder holds a campaign already: --resume continues it, --overwrite "
                     "replaces it (removing only the files orbhost wrote)");
  lock.emplace(dir);
  if (existing == Existing::overwrite) remove_orbhost_files(dir, "");
  return true;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void write_file_atomic(const fs::path& p, std::string_view text) {
  const fs::path tmp = p.parent_path() / ("." + p.filename().string() + ".tmp");
  // The temporary file is always a new one: whatever has its name (one left by a killed process, a
  // link to a file elsewhere, a second name of another file) loses only the name, and O_EXCL
  // creates the file or fails, never opening one that is there.
  if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) cannot_write(p);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) cannot_write(p);
  if (!write_all(fd, text) || ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = e;
    cannot_write(p);
  }
  if (::close(fd) != 0 || ::rename(tmp.c_str(), p.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    cannot_write(p);
  }
}

std::string read_input_file(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    const int e = errno;
    throw InputError(p.string(), 0,
                     e == ELOOP ? "is a symbolic link (links in inputs are not followed)"
                                : "cannot read the file: " + std::string(std::strerror(e)));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw InputError(p.string(), 0, "not a regular file");
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw InputError(p.string(), 0, "cannot read the file: " + std::string(std::strerror(e)));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

AppendFile::AppendFile(const fs::path& p, long long keep_bytes) : path_(p) {
  fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) cannot_write(p);
  // Never appended to through a second name of a file elsewhere.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    ::close(fd_);
    fd_ = -1;
    throw OutputError("cannot write " + p.string() + ": not a file of its own (a link to another file)");
  }
  if (keep_bytes >= 0 && ::ftruncate(fd_, keep_bytes) != 0) cannot_write(p);
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::append(std::string_view line) {
  if (!write_all(fd_, line) || ::fdatasync(fd_) != 0) cannot_write(path_);
}

}  // namespace sim::campaign
