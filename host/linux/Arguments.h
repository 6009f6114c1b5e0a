#pragma once

#include <string>
#include <vector>

namespace zorvi::host {

// The command-line arguments without the program path, each converted from
// the local 8-bit encoding to UTF-8. An argument that does not convert
// becomes an empty text. Call after setlocale(LC_CTYPE, "").
std::vector<std::string> utf8Arguments(int argc, const char *const *argv);

// One argument in the encoding `codeset` (nl_langinfo's name) as UTF-8;
// empty when it does not convert.
std::string toUtf8(const std::string &text, const char *codeset);

} // namespace zorvi::host
