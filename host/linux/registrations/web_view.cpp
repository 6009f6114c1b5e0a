// The web view plugin's registration: previews over Qt WebEngine.
#include "plugins/web_view/WebViewPlugin.h"
#include "runtime/zorvi_plugin_registrar.h"

extern "C" void zorvi_plugin_web_view_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (registrar)
        zorvi::registrarPlugins(registrar).webViews = zorvi::makeWebViewFactory();
}
