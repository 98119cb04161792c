/*
 * Rebuilds the document path from the command line arguments and keeps those arguments in a
 * file-level vector for later reads.
 */
#include "commandline.h"

namespace {

// All-blank or empty text gives an empty string; otherwise the span from the first to the last
// non-blank character.
std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::vector<std::string> g_arguments;

}  // namespace

std::string CommandLinePath(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  std::string path = Trim(joined);
  // Example: {"\"C:/my", "book.txt\""} joins to "\"C:/my book.txt\"" and comes back as "C:/my
  // book.txt"; a lone quote gives an empty path.
  if (!path.empty() && path.front() == '"') path = Trim(path.substr(1));
  if (!path.empty() && path.back() == '"') {
    path.pop_back();
    path = Trim(path);
  }
  return path;
}

namespace reader {

void SetCommandLineArguments(const std::vector<std::string>& arguments) { g_arguments = arguments; }

const std::vector<std::string>& CommandLineArguments() { return g_arguments; }

}  // namespace reader
