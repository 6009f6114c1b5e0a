#pragma once

// A secure store that passes every call on to another one (the real keychain
// in the tests) and notes it as "read KEY", "write KEY" or "remove KEY".
// Where a real store cannot be made to fail one chosen call, a test names the
// calls that fail instead.

#include "app/platform/Services.h"

#include <QSet>
#include <QStringList>
#include <memory>

namespace zorvi::test {

class RecordingSecureStore final : public SecureStore {
public:
    explicit RecordingSecureStore(std::shared_ptr<SecureStore> inner) : m_inner(std::move(inner)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QStringList calls;
    // Calls ("write session_user") that fail with failureText, every time.
    QSet<QString> failing;
    // The same, for their first occurrence only.
    QSet<QString> failingOnce;
    QString failureText = QStringLiteral("Klíčenka je zamčená.");

private:
    void note(const QString &call);
    std::shared_ptr<SecureStore> m_inner;
};

} // namespace zorvi::test
