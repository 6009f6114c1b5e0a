#pragma once

// The C++ side of a plugin registrar: what a plugin hands the application.
// All registrars of one engine fill the same PlatformPlugins; the application
// receives it when its entry point runs (the event-loop turn after the view
// controller was created), so plugins register right after creation.

#include "app/platform/Plugins.h"
#include "runtime/zorvi_runtime.h"

namespace zorvi {

ZORVI_RUNTIME_EXPORT PlatformPlugins &registrarPlugins(ZorviRuntimePluginRegistrarRef registrar);

} // namespace zorvi
