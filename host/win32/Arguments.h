#pragma once

#include <string>
#include <vector>

namespace zorvi::host {

// The longest argument a Windows command line can carry, in UTF-16 units.
inline constexpr std::size_t maxArgumentUnits = 32767;

// `text` (NUL-terminated UTF-16) as UTF-8, from at most its first
// maxArgumentUnits units; a surrogate pair that the cut would split is left
// out whole. Empty when the text is empty or is not valid UTF-16.
std::string utf8FromUtf16(const wchar_t *text);

// The arguments of `commandLine`, split by the system's rules, without the
// first one (the program path), each as UTF-8. Empty when the line cannot be
// split.
std::vector<std::string> commandLineArguments(const wchar_t *commandLine);

} // namespace zorvi::host
