// The web view plugin as a module that the host loads on the first preview,
// so that the web engine's libraries (well over 100 MB mapped, and their
// start-up) stay out of the program's start.

#include "plugins/web_view/WebViewPlugin.h"

extern "C" __attribute__((visibility("default"))) void
zorvi_web_view_module_make(std::shared_ptr<zorvi::WebViewFactory> *factory) {
    // Before any web engine object exists, which is all the scheme needs.
    zorvi::registerWebViewSchemes();
    *factory = zorvi::makeWebViewFactory();
}
