#pragma once
// Where the programs live and keep their private files, and a move that never replaces.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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
//   temp:    $XDG_CACHE_HOME (or ~/.cache; a relative one counts as unset) / "halvorn"; without
//            a usable one $TMPDIR (or /tmp) / "halvorn-<uid>", else the first of "halvorn-<uid>-1"
//            to "-9" that is ours (every start finds the same one), else a new
//            "halvorn-<uid>-XXXXXX" for this run alone, removed at its end
//   runtime: $HALVORN_RUNTIME_DIR, else $XDG_RUNTIME_DIR/halvorn, else $TMPDIR/halvorn-run-<uid>
//   config:  $XDG_CONFIG_HOME/halvorn, else ~/.config/halvorn
std::string UserTempFolder();
std::string RuntimeFolder();
// The runtime folder's path as RuntimeFolder would use it, made or not (for saying which).
std::string RuntimeFolderPath();
std::string ConfigFolder();

// Moves a file without ever replacing an existing target; across file systems it copies and then
// removes the source (a failed copy removes its partial target, and so does a source that cannot
// be removed: the file stays where it was). A file moved into a folder that gives its new files
// its own group (set-group-id) takes that group where the user may give it, renamed or copied.
// False with a last error set.
// With `running`, clearing it ends such a copy between blocks (ERROR_CANCELLED, the source
// stays), and its flush to the disk goes in pieces that the flag ends too.
bool MoveFileNoReplace(const std::string& from, const std::string& to, const std::atomic<int>* running = nullptr);

// Which side of a copy failed.
enum class CopyFault { None, Read, Write, Stopped };
// Copies what `in` reads from its position on into a new file `to` (never an existing one, made
// with `mode`, a link not followed), in blocks. With `flush` the copy is on the disk when it
// returns, written back in pieces as it goes. With `running`, clearing it stops the copy between
// blocks (Stopped, ERROR_CANCELLED). A failed or stopped copy removes its target; the last error
// says why.
CopyFault CopyIntoNewFile(int in, const std::string& to, mode_t mode, bool flush,
                          const std::atomic<int>* running = nullptr);
// Writes a file's data back to the disk in pieces, so that a later flush of it (a rename into
// place) has little left to do; clearing `running` stops it between pieces (ERROR_CANCELLED).
// False with the last error set.
bool WriteBackToDisk(const std::string& path, const std::atomic<int>* running = nullptr);

// Opens for reading a file that a user or a stored value names, without ever blocking: a pipe
// without a writer, a device or a folder is refused before anything reads from it. The
// descriptor is close-on-exec and blocking again; -1 with a last error set (for a name that is
// not a regular file, the one NotRegularError gives). `st` receives its stat.
int OpenRegularFile(const std::string& path, struct ::stat* st = nullptr);
// The same as a stdio stream opened "rb"; nullptr with a last error set.
std::FILE* OpenRegularFileStream(const std::string& path, struct ::stat* st = nullptr);

// Names from the store or a user. The code that says what a name stands for when it is not a
// regular file (ERROR_NAME_IS_FOLDER, _PIPE, _DEVICE, _LINK, _NOT_REGULAR), from its stat;
// 0 for a regular file.
std::uint32_t NotRegularError(const struct ::stat& st);
// Whether a file may be written or put under the name: nothing is there, or a regular file is (a
// link followed). Otherwise false with a last error that says what the name is.
bool NameTakesAFile(const std::string& path);
// Whether anything has the name itself, a link to no file yet included: a name that is taken,
// asked about before anything is put there as any other taken name is.
bool NameIsTaken(const std::string& path);
// Whether a file can be made under the name as the working files below make one, so that an
// output is refused before any work: the name takes a file, and the folder of the file it stands
// for (for a link, the folder of the file the link names) is there and lets this user make files
// in it. False with the last error set; for a link that leads into a missing folder or one closed
// to the user, the error says that the link is the reason (ERROR_LINK_FOLDER_MISSING, _DENIED).
bool FileCanBeMade(const std::string& path);
// Deletes what the name stands for only when it is a regular file of this user; a folder, pipe,
// device, link or someone else's file (ERROR_NAME_IS_OTHER_USERS) stays, false with a last error
// that says which. True when
// nothing is there.
bool RemoveOwnFile(const std::string& path);

// Whether an output names one of the files its job reads: the same name, or the same file under
// another (by device and inode), through a symbolic or a hard link. Such an output is refused
// before any work, and before any question about replacing it.
bool NamesAnInput(const std::string& output, const std::vector<std::string>& inputs);

// The file a name stands for: a symbolic link followed (a relative one from its own folder) to
// the name it gives, whether a file has that name yet or not, as writing through the link would
// make it. Any other name as it is.
std::string FileNamed(const std::string& path);

// Working files: a new file is written under a hidden name beside the file it is to become
// (".<name>.XXXXXX") and renamed over it only when complete, so an old file of that name never
// moves and a cut-short one never takes its place. Each is recorded for this program until it is
// forgotten, so that one a killed run left behind goes at the program's next start. A link to
// the target stands for the file it names: the working file lies beside that one, which it
// replaces, and the link stays.
//
// Records the hidden file, then creates it (mode 0600, new), so that a kill at any moment leaves
// nothing a later start does not know; empty with a last error set (for a link into a folder
// that is missing or closed to the user, one that says so, as FileCanBeMade does).
std::string CreateWorkingFile(const std::string& target);
// Renames a complete working file over target in one step (an old target stays whole until
// then), flushed to the disk first and its folder after, and forgets it. The new file gets the
// old one's permissions, group and owner (the owner where the process may give it; otherwise
// the file is the user's own, as any file they write), else the usual permissions for a new
// file. A group the user may not give (one they are not a member of) is never changed silently:
// nothing is replaced, ERROR_GROUP_NOT_KEPT. Only a regular file under target is replaced. False
// with a last error set; the working file is then left to the caller.
bool PlaceWorkingFile(const std::string& working, const std::string& target);
// Replaces target, or makes it, with `bytes`: written in a working file beside it and placed as
// PlaceWorkingFile places one, except that a new file gets `newMode`. With `followLink` a link
// stands for the file it names, which is replaced in its own folder (a link to no file yet makes
// it there); without, the link itself is replaced. False with a last error set (for a link, as
// CreateWorkingFile says it): the old file is then as it was and nothing is left beside it.
bool ReplaceFileWhole(const std::string& target, std::string_view bytes, mode_t newMode, bool followLink);
// A working file cut short (a stopped or failed conversion) takes target's name (or the name a
// link there gives) only where no file has it, or it would pass for a complete one; there it
// gets a new file's usual mode like a complete one. Otherwise it is deleted. Forgotten either
// way; true when it took the name.
bool KeepCutShortWorkingFile(const std::string& working, const std::string& target);
// The file has been renamed into place or deleted: no longer this program's to clean up.
void ForgetWorkingFile(const std::string& path);
// Deletes a working file that is not to be placed, and forgets it; one that cannot be deleted
// stays recorded, so that the program's next start removes it (false, the last error set).
bool DiscardWorkingFile(const std::string& path);
// The mode of a file the user keeps: 0666 less the umask, as for any file the user makes. Only
// hidden working files are private.
mode_t NewFileMode();
// Deletes what earlier runs of any program of the suite that have ended left behind (a running
// instance's files stay; a killed one its parent has not collected has ended): only what they
// recorded, a regular file of this user whose name has the working files' form, or in a work
// folder of this user of its run's name the files recorded in it, then the folder once empty.
void RemoveLeftoverWorkingFiles();

// Path helpers: the folder part with its closing "/" ("" when none), the name part.
std::string FolderPart(const std::string& path);
std::string NamePart(const std::string& path);

// A build's or a preview's own folder inside `parent`, a folder the user may share with other
// files: "<program>-<pid>-XXXXXX", made new (0700), so that no name in it can be a user's.
// Recorded like a working file, before it is made, so that one a killed run left goes at the next
// start (and only such a one: a folder merely named alike is never touched). Empty with the last
// error set.
std::string MakeWorkFolder(const std::string& parent);
// Records `path`, a name in one of this run's work folders, as the run's own before it gives a
// file that name: only recorded names are ever deleted there, so a file the user puts in the
// folder stays, and the folder with it. A name in any other folder is not recorded.
void RecordWorkFolderFile(const std::string& path);
// Deletes the files recorded in a work folder (a regular file or link of this user; a link is
// removed, never followed), then the folder when nothing else is in it, and forgets it. True
// when the folder is gone (or was never there).
bool RemoveWorkFolder(const std::string& folder);

}  // namespace plat::files
