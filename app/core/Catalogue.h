#pragma once

// The lesson catalogue: the packaged JSON file turned into Course records.

#include "app/core/Model.h"

#include <QString>
#include <vector>

namespace zorvi {

// The asset the catalogue is loaded from.
inline constexpr const char *catalogueAsset = "assets/lessons.json";

// Builds the courses of a catalogue text. Any broken rule fails the whole
// catalogue with a ZorviError that says where and what (no partial result).
// A "minutes" number written with a fraction or an exponent (12.5, 12.0, 1e1)
// is not an integer and fails too.
std::vector<Course> parseCatalogue(const QString &jsonText);

} // namespace zorvi
