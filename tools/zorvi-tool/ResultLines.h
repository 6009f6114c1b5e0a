#pragma once

// The output form of the check commands: one JSON array of result lines,
// UTF-8, without whitespace.

#include <QStringList>
#include <string>

namespace zorvi::tool {

std::string resultLinesJson(const QStringList &lines);

} // namespace zorvi::tool
