/*
 * Validates an address, then hands it to the desktop through Qt, with both failures thrown from
 * the coroutine; registration stores a shared opener in the registrar's plugins.
 */
#include "plugins/link_opener/LinkOpenerPlugin.h"

#include "app/platform/ZorviError.h"
#include "runtime/zorvi_plugin_registrar.h"

#include <QDesktopServices>
#include <QUrl>

namespace zorvi {

QCoro::Task<> DesktopLinkOpener::open(QString httpsAddress) {
    const QUrl url(httpsAddress, QUrl::StrictMode);
    // QUrl lower-cases the scheme, so HTTPS passes too; https:/path has no host and is refused.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        throw ZorviError(QStringLiteral("Odkaz nelze otevřít: povolené jsou jen adresy začínající https://."));
    if (!QDesktopServices::openUrl(url))
        throw ZorviError(QStringLiteral("Odkaz se nepodařilo otevřít v prohlížeči."));
    // Nothing is awaited; this alone makes the function a coroutine, so the throws above reach
    // whoever awaits the task.
    co_return;
}

} // namespace zorvi

extern "C" void zorvi_plugin_link_opener_register(ZorviRuntimePluginRegistrarRef registrar) {
    if (registrar)
        zorvi::registrarPlugins(registrar).linkOpener = std::make_shared<zorvi::DesktopLinkOpener>();
}
