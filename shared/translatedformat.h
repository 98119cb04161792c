#pragma once
// Translated texts used as printf formats. A translation is used only when its conversions take
// exactly the arguments the English format takes; otherwise the English format is used, so a
// language file can never make printf read arguments that were not passed.
#include <cstdarg>
#include <string>

// Whether both formats are valid and consume the same argument list ("%d of %s" and
// "%s: %d" do not; "%02d" and "%d" do). %n, positional arguments and widths or precisions
// above 64 never match.
bool SameConversions(const char* english, const char* translated);

// translated when SameConversions(english, translated), else english.
const char* CheckedFormat(const char* english, const char* translated);

// printf of the global table's translation of english, checked as above.
std::string FormatTranslated(const char* english, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatTranslated(const char* english, va_list args);
// printf of a format already chosen by CheckedFormat (or a fixed format).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
