#pragma once

// In-memory platform services for tests and tools: a preference store, a
// secure store and an asset loader that keep their values in a map, and a log
// that keeps its lines. Reads and writes can be made to fail with a message.

#include "app/platform/Services.h"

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

} // namespace zorvi
