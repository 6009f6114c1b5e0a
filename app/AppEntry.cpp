// The application library's one exported symbol: the runtime calls it once,
// on the UI thread, and hosts the root view it returns.

#include "app/platform/DefaultServices.h"
#include "app/shell/views/ZorviBoot.h"
#include "runtime/zorvi_app_entry.h"

#include <QCoreApplication>

ZORVI_APP_ENTRY(launch) {
    // The app-data folder (preferences, log) is named after the application,
    // whatever the program file is called.
    QCoreApplication::setApplicationName(QStringLiteral("Zorvi"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZORVI_VERSION));
    zorvi::Services services = zorvi::makeDefaultServices(launch->assetsPath, launch->plugins.secureStore);
    return new zorvi::ZorviBoot(std::move(services), launch->plugins, launch->assetsPath);
}
