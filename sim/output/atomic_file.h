// Output files written whole or not at all. The text goes to a temporary file in the target's
// folder, every write and the close are checked, and a rename puts it in place: a reader never sees
// a cut file, and a failed write (a full disk, a file-size limit, a folder removed) leaves the old
// file as it was and no temporary behind. A file that cannot be replaced whole (its folder takes no
// new files) is refused, never written in place. A target that exists as a character device
// (/dev/null, a terminal) is written directly; any other kind of file (a FIFO, a socket, a folder)
// is refused without being opened, so that no output ever waits for a reader. Failures throw
// OutputError naming the file and the cause.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

struct OutputError : std::runtime_error {
  explicit OutputError(const std::string& what, int error_number = 0)
      : std::runtime_error(what), error_number(error_number) {}
  // The system's error number of the cause (ENOSPC, EFBIG, EACCES, ...); 0 when the file was
  // refused for what it is.
  int error_number;
};

// Makes a write past the file-size limit (ulimit -f) fail with an error the writer reports (EFBIG)
// rather than end the process by signal, for the whole process. Every AtomicFile calls it as it
// starts; a process that writes files by other means may call it up front.
void ignore_file_size_signal();

// The folder of an output, opened when the output was checked and held from then on: the output is
// made in that very folder whatever later becomes of the path to it (a folder swapped for a
// symbolic link during the flight), and its own name is never followed as a link. Throws
// OutputError when the folder cannot be opened.
class HeldFolder {
 public:
  // Opens the folder of file (links in the path, and file itself when it is a link, resolved now).
  explicit HeldFolder(const std::filesystem::path& file);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  int fd() const { return fd_; }
  // The output's name in the folder.
  const std::string& leaf() const { return leaf_; }
  // Where the held folder is now (for checks; the folder may have been moved).
  std::filesystem::path where() const;

 private:
  int fd_ = -1;
  std::string leaf_;
};

// Writes the whole text to file atomically; throws OutputError on any failure. With held, the file
// is made in the held folder under the held name; file names it in messages.
void write_file_atomically(const std::filesystem::path& file, std::string_view text,
                           const HeldFolder* held = nullptr);

// A file written in pieces over time (a trace) and put in place by commit(). The first failing write
// is remembered and the later ones are dropped; commit() then throws it. A file never committed is
// removed with its object, leaving the target as it was.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& file,
                      const HeldFolder* held = nullptr);  // throws OutputError
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view text);
  void commit();  // throws OutputError
  bool failed() const { return !error_.empty(); }
  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;  // as given, for messages
  int dir_fd_ = -1;               // the folder the file is made in
  bool own_dir_ = false;          // opened here (else held by a HeldFolder)
  std::string leaf_;              // the name the rename replaces (a symbolic link's target)
  std::string temp_;              // in the same folder; empty when written directly
  int fd_ = -1;
  std::string error_;
  int error_number_ = 0;
};

}  // namespace sim
