#pragma once

// The JSON value of the model's documents: objects keep their members' order.

#include <nlohmann/json.hpp>

namespace zorvi {

using Json = nlohmann::ordered_json;

} // namespace zorvi
