#pragma once
// The thread's last error, numbered as the desktop platform numbers its system errors, so that
// texts, stored messages and other programs agree on the codes.
#include <cstdint>
#include <string>

using HRESULT = std::int32_t;

enum : std::uint32_t {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_BAD_FORMAT = 11,
  ERROR_INVALID_DATA = 13,
  ERROR_OUTOFMEMORY = 14,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_HANDLE_EOF = 38,
  ERROR_HANDLE_DISK_FULL = 39,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_FILE_EXISTS = 80,
  ERROR_CANNOT_MAKE = 82,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_OPEN_FAILED = 110,
  ERROR_BUFFER_OVERFLOW = 111,
  ERROR_DISK_FULL = 112,
  ERROR_INVALID_TARGET_HANDLE = 114,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_BUSY = 170,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_FILE_TOO_LARGE = 223,
  ERROR_NO_DATA = 232,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_DIRECTORY = 267,
  ERROR_ARITHMETIC_OVERFLOW = 534,
  ERROR_OPERATION_ABORTED = 995,
  ERROR_IO_DEVICE = 1117,
  ERROR_NO_UNICODE_TRANSLATION = 1113,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_CANCELLED = 1223,
  ERROR_NOT_FOUND = 1168,
  ERROR_TIMEOUT = 1460,
  ERROR_UNSUPPORTED_TYPE = 1630,
  ERROR_KEY_DELETED = 1018,
  ERROR_BADDB = 1009,
  ERROR_BADKEY = 1010,
  ERROR_CANTOPEN = 1011,
  ERROR_CANTREAD = 1012,
  ERROR_CANTWRITE = 1013,
  ERROR_KEY_HAS_CHILDREN = 1020,
  ERROR_DLL_NOT_FOUND = 1157,
  ERROR_NO_ASSOCIATION = 1155,
  ERROR_DEVICE_NOT_CONNECTED = 1167,
  ERROR_CANT_RESOLVE_FILENAME_PLACEHOLDER = 1921,
  // The suite's own codes (the application bit set): a name that is there but is not a regular
  // file, said as what it is, so that a message names the real cause.
  ERROR_NAME_IS_FOLDER = 0x20000001,
  ERROR_NAME_IS_PIPE = 0x20000002,
  ERROR_NAME_IS_DEVICE = 0x20000003,
  ERROR_NAME_IS_LINK = 0x20000004,
  ERROR_NAME_NOT_REGULAR = 0x20000005,
  // A wave whose kind of samples (float, A-law, ADPCM...) the readers do not take: not damaged,
  // only not supported.
  ERROR_UNSUPPORTED_WAVE_KIND = 0x20000006,
  // A sound file that ends inside its header (cut short), and one whose header holds values no
  // sound can have: said as what is wrong with the file.
  ERROR_SOUND_HEADER_CUT = 0x20000007,
  ERROR_SOUND_HEADER_DAMAGED = 0x20000008,
  // A regular file of another user under a name the suite would delete or replace: left alone,
  // which no permission of ours would change.
  ERROR_NAME_IS_OTHER_USERS = 0x20000009,
  // A file replaced by a new copy would lose its group to one the user may not give it.
  ERROR_GROUP_NOT_KEPT = 0x20000010,
  // An output name that is a symbolic link, whose file would be made in a folder that is missing
  // or that the user may not write to: the link is the reason, not the folder the user sees.
  ERROR_LINK_FOLDER_MISSING = 0x20000011,
  ERROR_LINK_FOLDER_DENIED = 0x20000012,
  // An output named as a file its own job reads (the same file under any name): it would be
  // written over before, or while, it is read.
  ERROR_NAME_IS_DOCUMENT_READ = 0x20000013,
  ERROR_NAME_IS_SOUND_READ = 0x20000014,
  // A file name whose extension does not fit what it is used for.
  MK_E_INVALIDEXTENSION = 0x800401E6,
  // Set as a last error by the encode loop on a failure or a stop.
  MK_E_INTERMEDIATEINTERFACENOTSUPPORTED = 0x800401E7,
};

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// Maps an errno value to the platform code above (unknown values to ERROR_GEN_FAILURE).
std::uint32_t ErrnoToWin32(int err);
// SetLastError(ErrnoToWin32(err)).
void SetLastErrorFromErrno(int err);

// The system's message text for a code, ending in "\r\n" as system message texts do; the empty
// text for a code that has none.
std::string SystemErrorText(std::uint32_t code);
// The same without its line end, to go into a sentence.
std::string SystemErrorLine(std::uint32_t code);
