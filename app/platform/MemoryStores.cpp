/*
 * Keeps preferences, secrets and asset texts in maps and bundles such stores with virtual time
 * into one Services value. The store coroutines never suspend, so a write is in the map by the
 * time the call returns. A failure, whether injected or for an asset that is not there, is thrown
 * inside the coroutine and reaches the caller when it awaits the task.
 */
#include "app/platform/MemoryStores.h"

#include "app/platform/ZorviError.h"

namespace zorvi {

QCoro::Task<std::optional<QString>> MemoryPreferenceStore::read(QString key) {
    if (failReads)
        throw ZorviError(*failReads);
    auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemoryPreferenceStore::write(QString key, QString value) {
    if (failWrites)
        throw ZorviError(*failWrites);
    values.insert(key, value);
    // Reached only past the failure check; writing the same value again counts too.
    ++writeCount;
    co_return;
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    if (failReads)
        throw ZorviError(*failReads);
    auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value) {
    if (failWrites)
        throw ZorviError(*failWrites);
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key) {
    if (failWrites)
        throw ZorviError(*failWrites);
    values.remove(key);
    co_return;
}

QCoro::Task<QString> MemoryAssetLoader::loadText(QString path) {
    auto it = files.constFind(path);
    if (it == files.constEnd())
        throw ZorviError(QStringLiteral("Soubor %1 se nepodařilo načíst.").arg(path));
    co_return *it;
}

Services memoryServices(std::shared_ptr<VirtualTime> time, std::shared_ptr<MemoryPreferenceStore> preferences,
                        std::shared_ptr<AssetLoader> assets, std::shared_ptr<SecureStore> secure,
                        std::shared_ptr<DiagnosticLog> log) {
    // The http member is not set below and stays null.
    Services s;
    s.openPreferences = [preferences]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        // A copy: QCoro's co_return moves from a non-const lvalue.
        co_return std::shared_ptr<PreferenceStore>(preferences);
    };
    s.secureStore = std::move(secure);
    s.assets = std::move(assets);
    // Copied here and moved on the next line, so clock and timers are one object; moving first
    // would leave the clock null.
    s.clock = time;
    s.timers = std::move(time);
    s.log = std::move(log);
    return s;
}

} // namespace zorvi
