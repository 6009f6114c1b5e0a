#pragma once

// The one syntax fault of a style sheet that the check reports: something
// opened and never closed. The browser forgives the rest, but an unclosed
// block, string or comment swallows every rule after it.

#include <QStringView>
#include <optional>

namespace zorvi {

// The line (counted from 1) where the innermost block ({ ( [), string or
// comment that is still open at the end of the text begins; none when
// everything opened is closed. A string that runs into the end of its line
// counts as unclosed. Closing brackets without an opening one are ignored,
// as the browser does.
std::optional<int> unclosedCssLine(QStringView css);

} // namespace zorvi
