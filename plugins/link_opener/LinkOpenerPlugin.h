#pragma once

#include "app/platform/Plugins.h"
#include "runtime/zorvi_runtime.h"

namespace zorvi {

// LinkOpener over QDesktopServices. Only https addresses are opened; anything
// else (http, file, javascript, mailto, a text that is no address) is refused
// with a ZorviError, so a stored or received address can never start a local
// program or open a file.
class DesktopLinkOpener : public LinkOpener {
public:
    QCoro::Task<> open(QString httpsAddress) override;
};

} // namespace zorvi

// Registers the opener under the registrar's plugin.
extern "C" void zorvi_plugin_link_opener_register(ZorviRuntimePluginRegistrarRef registrar);
