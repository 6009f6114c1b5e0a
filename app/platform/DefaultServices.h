#pragma once

// The services of the running application: files in the user's app-data
// folder, the packaged assets, the real clock and timers.

#include "app/platform/Services.h"

namespace zorvi {

// `assetRoot` holds the packaged assets ("assets/lessons.json" below it);
// `secureStore` is the store of the host's plugin, or null when the host
// registered none (then every use of it fails with a message, never crashes).
Services makeDefaultServices(const QString &assetRoot, std::shared_ptr<SecureStore> secureStore);

// The name of the log file in the app-data folder.
inline constexpr const char *diagnosticLogFileName = "zorvi.log";

} // namespace zorvi
