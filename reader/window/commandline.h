#pragma once
// The document path named on the reader's command line: the arguments after the program name
// joined with one blank (a path with blanks the shell split comes back whole), white space trimmed,
// and one leading and one trailing double quote removed. Empty when nothing is left.
#include <string>
#include <vector>

std::string CommandLinePath(const std::vector<std::string>& arguments);

namespace reader {

// The arguments after the program name, kept for the document named on the command line.
void SetCommandLineArguments(const std::vector<std::string>& arguments);
const std::vector<std::string>& CommandLineArguments();

}  // namespace reader
