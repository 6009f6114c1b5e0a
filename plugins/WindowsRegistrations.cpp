// The registration functions of the plugins that have none of their own, for
// the DLL the Windows host links (the host itself uses no Qt). Windows'
// credential store answers at once, so it is used as it is.
#include "plugins/secure_store/KeychainSecureStore.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "runtime/zorvi_plugin_registrar.h"

extern "C" void zorvi_plugin_secure_store_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (registrar)
        zorvi::registrarPlugins(registrar).secureStore = zorvi::createKeychainSecureStore();
}

extern "C" void zorvi_plugin_web_view_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (registrar)
        zorvi::registrarPlugins(registrar).webViews = zorvi::makeWebViewFactory();
}
