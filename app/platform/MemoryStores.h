#pragma once

// In-memory platform services for tests and tools: a preference store, a
// secure store and an asset loader that keep their values in a map, and a log
// that keeps its lines. Reads and writes can be made to fail with a message.

#include "app/platform/Services.h"
#include "app/platform/VirtualTime.h"

#include <QMap>
#include <QStringList>
#include <optional>

namespace zorvi {

class MemoryPreferenceStore final : public PreferenceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;

    QMap<QString, QString> values;
    // When set, the operation throws ZorviError with this text and changes nothing.
    std::optional<QString> failReads;
    std::optional<QString> failWrites;
    int writeCount = 0; // successful writes
};

class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QMap<QString, QString> values;
    std::optional<QString> failReads;
    std::optional<QString> failWrites; // also makes remove() fail
};

class MemoryAssetLoader final : public AssetLoader {
public:
    QCoro::Task<QString> loadText(QString path) override;

    QMap<QString, QString> files; // asset path -> text; a missing one fails to load
};

class MemoryLog final : public DiagnosticLog {
public:
    void write(const QString &line) override { lines.append(line); }
    QStringList lines;
};

// A services bundle over these stores on virtual time, for tools, scenes and
// benchmarks. The preference store handed out is always `preferences`.
Services memoryServices(std::shared_ptr<VirtualTime> time,
                        std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>(),
                        std::shared_ptr<AssetLoader> assets = std::make_shared<MemoryAssetLoader>(),
                        std::shared_ptr<SecureStore> secure = std::make_shared<MemorySecureStore>(),
                        std::shared_ptr<DiagnosticLog> log = std::make_shared<MemoryLog>());

} // namespace zorvi
