// Bad input and the small helpers that read it: the error every layer throws for a file or line
// it cannot use, the excerpt of input a message shows, and the plain names of classes and modules.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Bad input (scenario, events, configuration, missing module): names the file and, where it
// applies, the line. The runner reports it with exit status 2.
class InputError : public std::runtime_error {
 public:
  InputError(const std::string& file, int line, const std::string& what);
  std::string file;
  int line;  // 0: no line
};

// A piece of input shown in a message: at most max_chars characters, control bytes escaped (\xNN),
// so that no escape sequence, NUL or megabyte line reaches the terminal.
std::string excerpt(std::string_view text, size_t max_chars = 120);

// True for a plain name: letters, digits, '_' and '-' only (class and module names).
bool plain_name(std::string_view name);

// The whole file as bytes; InputError if it is a folder or cannot be read.
std::string read_file(const std::filesystem::path& p);
// The lines of a text as std::getline reads them: split at '\n' (which no line keeps), the last
// one kept when the text does not end with '\n'.
std::vector<std::string> text_lines(std::string_view text);

// s without leading and trailing blanks, tabs and carriage returns.
std::string trim_copy(std::string s);

}  // namespace sim
