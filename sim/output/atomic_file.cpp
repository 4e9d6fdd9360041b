#include "sim/output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace sim {

namespace fs = std::filesystem;

namespace {

std::string failure(const fs::path& file, int err) {
  return "cannot write " + file.string() + ": " + std::strerror(err);
}

// The file an output replaces: through a symbolic link the file it points to, and the link stays.
fs::path resolved(const fs::path& file) {
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    const fs::path r = fs::weakly_canonical(file, ec);
    if (!ec) return r;
  }
  return file;
}

// The folder of a resolved output, opened for making files in it; the output's name in it.
int open_folder(const fs::path& file, const fs::path& final, std::string& leaf) {
  leaf = final.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..")
    throw OutputError("cannot write " + file.string() + ": it names a folder, not a file", EISDIR);
  const fs::path dir = final.has_parent_path() ? final.parent_path() : fs::path(".");
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw OutputError(failure(file, err) + " (its folder " + dir.string() + ")", err);
  }
  return fd;
}

// A name beside the target no other writer of this process or another one uses, short enough for
// any name the file system takes.
std::string temp_name(const std::string& leaf) {
  static std::atomic<unsigned> counter{0};
  return leaf.substr(0, 128) + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

}  // namespace

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

HeldFolder::HeldFolder(const fs::path& file) { fd_ = open_folder(file, resolved(file), leaf_); }

HeldFolder::~HeldFolder() { ::close(fd_); }

fs::path HeldFolder::where() const {
  std::error_code ec;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd_), ec);
}

AtomicFile::AtomicFile(const fs::path& file, const HeldFolder* held) : target_(file) {
  ignore_file_size_signal();
  if (held != nullptr) {
    dir_fd_ = held->fd();
    leaf_ = held->leaf();
  } else {
    dir_fd_ = open_folder(file, resolved(file), leaf_);
    own_dir_ = true;
  }
  // The name itself is never followed: a link put there after the check is replaced, not written
  // through.
  struct stat st {};
  const bool exists = ::fstatat(dir_fd_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int stat_err = errno;
  if (!exists && stat_err != ENOENT) throw OutputError(failure(file, stat_err), stat_err);
  if (exists && S_ISDIR(st.st_mode))
    throw OutputError("cannot write " + file.string() + ": it is a directory", EISDIR);
  if (exists && S_ISCHR(st.st_mode)) {
    fd_ = ::openat(dir_fd_, leaf_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      throw OutputError(failure(file, err), err);
    }
    return;
  }
  if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw OutputError("cannot write " + file.string() +
                      ": it is neither a regular file nor a character device (a FIFO, a socket)");
  temp_ = temp_name(leaf_);
  fd_ = ::openat(dir_fd_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    throw OutputError("cannot write " + file.string() +
                          ": no file can be made in its folder to replace it whole (" + std::strerror(err) +
                          "); it is never written in place",
                      err);
  }
  // A file replaced keeps its permissions.
  if (exists && S_ISREG(st.st_mode)) (void)::fchmod(fd_, st.st_mode & 07777);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
  if (own_dir_) ::close(dir_fd_);
}

void AtomicFile::write(std::string_view text) {
  while (error_.empty() && !text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_number_ = n < 0 ? errno : ENOSPC;
      error_ = failure(target_, error_number_);
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void AtomicFile::commit() {
  const int rc = ::close(fd_);
  fd_ = -1;
  if (error_.empty() && rc != 0) {
    error_number_ = errno;
    error_ = failure(target_, error_number_);
  }
  if (error_.empty() && !temp_.empty()) {
    if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, leaf_.c_str()) != 0) {
      error_number_ = errno;
      error_ = failure(target_, error_number_);
    } else {
      temp_.clear();
    }
  }
  if (!error_.empty()) throw OutputError(error_, error_number_);
}

void write_file_atomically(const fs::path& file, std::string_view text, const HeldFolder* held) {
  AtomicFile f(file, held);
  f.write(text);
  f.commit();
}

}  // namespace sim
