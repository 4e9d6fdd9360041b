// Output files written whole or not at all. The text goes to a temporary file in the target's
// folder, every write and the close are checked, and a rename puts it in place: a reader never sees
// a cut file, and a failed write (a full disk, a folder removed) leaves the old file as it was. A
// target that exists and is not a regular file (a device such as /dev/stdout, a pipe), or a file in
// a folder that takes no new files, is written in place, with every write checked. Failures throw
// OutputError naming the file and the cause.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes the whole text to file atomically; throws OutputError on any failure.
void write_file_atomically(const std::filesystem::path& file, std::string_view text);

// A file written in pieces over time (a trace) and put in place by commit(). The first failing write
// is remembered and the later ones are dropped; commit() then throws it. A file never committed is
// removed with its object, leaving the target as it was.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& file);  // throws OutputError
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void write(std::string_view text);
  void commit();  // throws OutputError
  bool failed() const { return !error_.empty(); }
  const std::filesystem::path& target() const { return target_; }

 private:
  std::filesystem::path target_;  // as given, for messages
  std::filesystem::path final_;   // the file the rename replaces (a symbolic link's target)
  std::filesystem::path temp_;    // empty when written directly
  int fd_ = -1;
  std::string error_;
};

}  // namespace sim
