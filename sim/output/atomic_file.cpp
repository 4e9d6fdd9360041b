#include "sim/output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace sim {

namespace fs = std::filesystem;

namespace {

std::string failure(const fs::path& file, int err) {
  return "cannot write " + file.string() + ": " + std::strerror(err);
}

// A name in the target's folder no other writer of this process or another one uses.
fs::path temp_beside(const fs::path& final) {
  static std::atomic<unsigned> counter{0};
  fs::path name = final.filename();
  name += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  return final.parent_path() / name;
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& file) : target_(file) {
  std::error_code ec;
  final_ = file;
  // Through a symbolic link the file it points to is replaced, and the link stays.
  if (fs::is_symlink(final_, ec)) {
    const fs::path resolved = fs::weakly_canonical(final_, ec);
    if (!ec) final_ = resolved;
  }
  const fs::file_status st = fs::status(final_, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    if (fs::is_directory(st)) throw OutputError("cannot write " + file.string() + ": it is a directory");
    fd_ = ::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) throw OutputError(failure(file, errno));
    return;
  }
  temp_ = temp_beside(final_);
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    // A writable file in a folder that takes no new files is written in place.
    if (fs::is_regular_file(st)) fd_ = ::open(final_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) throw OutputError(failure(file, err));
    return;
  }
  // A file replaced keeps its permissions.
  struct stat old {};
  if (::stat(final_.c_str(), &old) == 0) (void)::fchmod(fd_, old.st_mode & 07777);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::write(std::string_view text) {
  while (error_.empty() && !text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = failure(target_, n < 0 ? errno : ENOSPC);
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void AtomicFile::commit() {
  const int rc = ::close(fd_);
  fd_ = -1;
  if (error_.empty() && rc != 0) error_ = failure(target_, errno);
  if (error_.empty() && !temp_.empty()) {
    if (::rename(temp_.c_str(), final_.c_str()) != 0)
      error_ = failure(target_, errno);
    else
      temp_.clear();
  }
  if (!error_.empty()) throw OutputError(error_);
}

void write_file_atomically(const fs::path& file, std::string_view text) {
  AtomicFile f(file);
  f.write(text);
  f.commit();
}

}  // namespace sim
