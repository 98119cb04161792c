/*
 * Keeps one error code per thread in the desktop platform's numbering, turns errno values into
 * those codes through a first-match table, and turns codes into message texts through a second
 * table. Callers record a failure with SetLastError or SetLastErrorFromErrno and read it back with
 * GetLastError on the same thread. SystemErrorText gives a text ending in "\r\n", and
 * SystemErrorLine strips that ending so the text can go inside a sentence. Both lookups are linear
 * scans of constant arrays; the only mutable state is the per-thread last error.
 */
#include "lasterror.h"

#include <cerrno>

namespace {
// Each thread gets its own copy, starting at ERROR_SUCCESS (0), so a code set on one thread is
// never seen by another. Nothing here resets it after a success, so it holds the last code set on
// that thread until the next SetLastError.
thread_local std::uint32_t tLastError = 0;

// One errno value and the platform code it stands for. Several errno values may share a code:
// EPERM and EACCES both give ERROR_ACCESS_DENIED.
struct ErrnoRow {
  int err;
  std::uint32_t code;
};

// ErrnoToWin32 searches this front to back and takes the first matching row. The row for 0 lets a
// call that reports no error set ERROR_SUCCESS rather than falling through to ERROR_GEN_FAILURE.
// Every code this table gives, and that fallback, also has a row in kTexts, so a mapped errno
// always has a text.
constexpr ErrnoRow kErrnoRows[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_IO_DEVICE},
    {ENXIO, ERROR_DEVICE_NOT_CONNECTED},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_BUSY},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_BUSY},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENODEV, ERROR_DEVICE_NOT_CONNECTED},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_DIRECTORY},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {EROFS, ERROR_WRITE_PROTECT},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME_PLACEHOLDER},
    {EDQUOT, ERROR_DISK_FULL},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ECANCELED, ERROR_CANCELLED},
    {EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
};

// One code and its message without a line end; SystemErrorText adds the "\r\n" when it returns
// one.
struct TextRow {
  std::uint32_t code;
  const char* text;
};

// The system texts of the codes the suite sets.
constexpr TextRow kTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_OPEN_FAILED, "The system cannot open the device or file specified."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_INVALID_TARGET_HANDLE, "The target internal file identifier is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_NO_DATA, "The pipe is being closed."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_NO_UNICODE_TRANSLATION,
     "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_UNSUPPORTED_TYPE, "Data of this type is not supported."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_KEY_HAS_CHILDREN,
     "Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {ERROR_DLL_NOT_FOUND, "The specified module could not be found."},
    {ERROR_NO_ASSOCIATION, "No program on this desktop is set up to open it."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_CANT_RESOLVE_FILENAME_PLACEHOLDER, "The name of the file cannot be resolved by the system."},
    {ERROR_NAME_IS_FOLDER, "The name is a folder, not a file."},
    {ERROR_NAME_IS_PIPE, "The name is a pipe (FIFO), not a regular file."},
    {ERROR_NAME_IS_DEVICE, "The name is a device, not a regular file."},
    {ERROR_NAME_IS_LINK, "The name is a symbolic link, not a regular file."},
    {ERROR_NAME_NOT_REGULAR, "The name is not a regular file."},
    {ERROR_UNSUPPORTED_WAVE_KIND,
     "This kind of wave file is not supported: only integer PCM samples of 8, 16, 24 or 32 bits are read."},
    {ERROR_SOUND_HEADER_CUT, "The file ends inside its header: it was cut short."},
    {ERROR_SOUND_HEADER_DAMAGED, "The file's header is damaged: it describes no sound that can be read."},
    {ERROR_NAME_IS_OTHER_USERS, "The name is another user's file, which is left as it is."},
    {ERROR_GROUP_NOT_KEPT,
     "The file belongs to a group this user is not a member of: a new copy could not keep that group, so "
     "the file was left as it was."},
    {ERROR_LINK_FOLDER_MISSING,
     "The name is a symbolic link to a file in a folder that does not exist, so nothing can be written there."},
    {ERROR_LINK_FOLDER_DENIED,
     "The name is a symbolic link to a file in a folder this user may not write to, so nothing can be written "
     "there."},
    {ERROR_NAME_IS_DOCUMENT_READ, "The name is the document being read, which is never written over."},
    {ERROR_NAME_IS_SOUND_READ, "The name is a sound file being read, which is never written over."},
    {MK_E_INVALIDEXTENSION, "Bad extension for file"},
    {MK_E_INTERMEDIATEINTERFACENOTSUPPORTED, "Intermediate operation failed."},
};
}  // namespace

// Reads and writes only the calling thread's tLastError with a plain store, so the last
// SetLastError on a thread wins.
std::uint32_t GetLastError() { return tLastError; }
void SetLastError(std::uint32_t code) { tLastError = code; }

// Scans kErrnoRows and returns the code of the first row whose errno matches. Any value not
// listed, negative ones included, gives ERROR_GEN_FAILURE (31). For example, ENOENT gives 2 and
// -12345 gives 31.
std::uint32_t ErrnoToWin32(int err) {
  for (const auto& row : kErrnoRows)
    if (row.err == err) return row.code;
  return ERROR_GEN_FAILURE;
}

// Takes the errno value as an argument rather than reading errno, so a caller can save errno
// before a later close or unlink overwrites it.
void SetLastErrorFromErrno(int err) { SetLastError(ErrnoToWin32(err)); }

// Builds on SystemErrorText and trims every trailing \r and \n, so "Access is denied.\r\n" becomes
// "Access is denied.". An unknown code stays the empty string, because the loop stops at once on
// empty text.
std::string SystemErrorLine(std::uint32_t code) {
  std::string text = SystemErrorText(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Scans kTexts front to back and appends "\r\n" to the first match, so code 2 gives "The system
// cannot find the file specified.\r\n". A code with no row returns an empty string with no line
// end, which lets callers test empty() to tell that no text exists.
std::string SystemErrorText(std::uint32_t code) {
  for (const auto& row : kTexts)
    if (row.code == code) return std::string(row.text) + "\r\n";
  return {};
}
