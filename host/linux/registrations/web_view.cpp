// The web view plugin's registration: previews over Qt WebEngine, loaded from
// the module beside the program on the first preview.
#include "host/linux/LazyWebView.h"
#include "runtime/zorvi_plugin_registrar.h"

#include <QCoreApplication>
#include <QDir>

extern "C" void zorvi_plugin_web_view_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (registrar)
        zorvi::registrarPlugins(registrar).webViews = zorvi::host::lazyWebViewFactory(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zorvi_web_view.so")));
}
