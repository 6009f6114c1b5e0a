/*
 * Wires the platform implementations into one Services value and supplies a store that refuses
 * every call when the caller passes no secure store. Preferences are handed over as a function, so
 * they are opened only when that function is called, while the other services are built at once.
 * The HTTP client shares the timer factory, so the timers must be set before it.
 */
#include "app/platform/DefaultServices.h"

#include "app/platform/FileAssetLoader.h"
#include "app/platform/FileDiagnosticLog.h"
#include "app/platform/FilePreferenceStore.h"
#include "app/platform/QtHttpClient.h"
#include "app/platform/SystemTime.h"
#include "app/platform/ZorviError.h"

#include <QStandardPaths>

namespace zorvi {

namespace {

class MissingSecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw unavailable();
        // Never reached, but it makes the method a coroutine: the error is kept in the task and
        // thrown where that is awaited.
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString) override {
        throw unavailable();
        co_return;
    }
    QCoro::Task<> remove(QString) override {
        throw unavailable();
        co_return;
    }

private:
    static ZorviError unavailable() {
        return ZorviError(QStringLiteral("Zabezpečené úložiště přihlášení není k dispozici."));
    }
};

} // namespace

Services makeDefaultServices(const QString &assetRoot, std::shared_ptr<SecureStore> secureStore) {
    Services services;
    services.openPreferences = [] { return FilePreferenceStore::open(); };
    services.secureStore = secureStore ? std::move(secureStore) : std::make_shared<MissingSecureStore>();
    services.assets = std::make_shared<FileAssetLoader>(assetRoot);
    services.clock = std::make_shared<SystemClock>();
    services.timers = std::make_shared<QtTimerFactory>();
    services.http = std::make_shared<QtHttpClient>(services.timers); // the system's CAs only
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a folder the path stays empty instead of becoming "/zorvi.log", and the log then
    // writes to stderr only.
    services.log = std::make_shared<FileDiagnosticLog>(
        folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QLatin1String(diagnosticLogFileName));
    return services;
}

} // namespace zorvi
