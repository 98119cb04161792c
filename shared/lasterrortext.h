#pragma once
// One line of text for a failure: the context, ": ", the reason (a speech/COM result kept in
// LastHResult, else the thread's last error) and a detail. Needs no widgets; the message boxes
// that show such texts are in errortext.h.
#include <cstddef>
#include <string>

#include "lasterror.h"

// The failed speech or COM result of this thread, 0 when none. Each thread keeps its own, so a
// worker's failure never leaks into another thread's message.
extern thread_local HRESULT LastHResult;

// Room for a message that names a few files by their whole paths (each up to 4096 bytes): the
// windows show a long one cut with the whole text as its tooltip, so the text itself never is.
inline constexpr std::size_t kMaxErrorTextBytes = 16384;

// The latest error text of the program (at most kMaxErrorTextBytes, cut on a character boundary).
// Shared by all threads under a lock: a worker may build it and the UI thread read it after the
// report.
std::string LastErrorText();
void SetLastErrorText(const std::string& text);

// Builds the text into LastErrorText (left as it was when there is nothing to say), then clears
// the thread's last error and LastHResult. Returns LastErrorText as it stands afterwards, so a
// worker can carry it in its report.
std::string FormatErrorText(const char* context, const char* detail);

// The text of a known speech, COM or lexicon result ("" for an unknown one, which also becomes
// the thread's last error; a few known codes have the empty text too).
std::string SapiErrorText(HRESULT result);
// Whether the result is one of the known codes.
bool IsKnownSapiError(HRESULT result);

// The program's name as its boxes show it ("Parlanto" for the program file parlanto).
std::string ApplicationName();
