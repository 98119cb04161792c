#pragma once
// Where the programs live and keep their private files, and a move that never replaces.
#include <string>

namespace plat::files {

// The folder of the running program (no closing "/"), from /proc/self/exe.
std::string ProgramFolder();
// The full path of the running program.
std::string ProgramPath();
// The program file's name without folder and extension ("parlanto").
std::string ProgramName();

// Creates the folder (and parents) when missing and checks that it is a real folder of this
// user with mode 0700 (tightening the mode of one that is ours). False with a last error set
// when it is a link, someone else's, or cannot be made.
bool EnsurePrivateFolder(const std::string& path);

// Per-user private folders (0700), created on first use; empty text when they cannot be had.
//   temp:    $TMPDIR (or /tmp) / "halvorn-<uid>"
//   runtime: $HALVORN_RUNTIME_DIR, else $XDG_RUNTIME_DIR/halvorn, else $TMPDIR/halvorn-run-<uid>
//   config:  $XDG_CONFIG_HOME/halvorn, else ~/.config/halvorn
std::string UserTempFolder();
std::string RuntimeFolder();
std::string ConfigFolder();

// Moves a file without ever replacing an existing target; across file systems it copies and then
// removes the source (a failed copy removes its partial target). False with a last error set.
bool MoveFileNoReplace(const std::string& from, const std::string& to);

// Path helpers: the folder part with its closing "/" ("" when none), the name part.
std::string FolderPart(const std::string& path);
std::string NamePart(const std::string& path);

}  // namespace plat::files
