// The output folder of a campaign: what may already be in it, which process holds it, and how
// files get into it (whole or not at all) and are read from shards (never through a link).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sim::campaign {

// What to do with an output folder that already holds a campaign.
enum class Existing {
  refuse,     // stop with an error saying how to resume or replace it
  resume,     // continue it (fly its missing runs)
  overwrite,  // remove the files orbhost wrote in it, and only those
};

// Whether a path relative to an output folder names a file orbhost writes there (the only files
// it replaces or removes): the outputs, the journal, the lock, temporary files, the work folder,
// failed/run_NNNNNN.scn, .log and .html and the pages' shared script failed/replay_scene.js.
bool is_orbhost_file(const std::filesystem::path& relative);

// Keeps other orbhost processes out of an output folder while it lives: an advisory lock on
// DIR/.orbhost.lock, which holds the process id and host name of its holder. The lock goes with
// the process however it ends; the file is removed by release() and the destructor.
class FolderLock {
 public:
  // Throws InputError naming the process holding the folder.
  explicit FolderLock(const std::filesystem::path& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  void release();

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

// Makes `dir` ready for outputs whose folder is marked by the file `marker` (campaign.json): creates
// it if absent and locks it. An existing folder must be empty or hold the marker; with the marker,
// `existing` says whether to continue (the caller checks the parameters match) or to remove
// orbhost's files (overwrite); refuse throws. A folder with other files and no marker is never
// touched. Returns whether the folder held the marker. Throws InputError.
bool prepare_folder(const std::filesystem::path& dir, const std::string& marker, Existing existing,
                    std::optional<FolderLock>& lock);

// Writes a file whole or not at all: into a temporary file beside it, flushed to the disk, then
// renamed over it. Throws OutputError naming the file and the reason; the earlier file stays.
void write_file_atomic(const std::filesystem::path& p, std::string_view text);

// Reads a regular file of an input folder without following a symbolic link. Throws InputError.
std::string read_input_file(const std::filesystem::path& p);

// A file lines are appended to, each flushed to the disk before append() returns.
class AppendFile {
 public:
  // Opens (creates) the file; keep_bytes >= 0 first cuts it to that length (a torn last line).
  AppendFile(const std::filesystem::path& p, long long keep_bytes);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  // Throws OutputError naming the file and the reason.
  void append(std::string_view line);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Writes all of text to fd; false (errno set) on failure.
bool write_all(int fd, std::string_view text);

}  // namespace sim::campaign
