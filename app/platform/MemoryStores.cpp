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

} // namespace zorvi
