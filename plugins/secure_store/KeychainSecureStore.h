#pragma once

// Secret texts in the system's credential store.

#include "app/platform/Services.h"

namespace zorvi {

class KeychainSecureStore : public SecureStore {
public:
    // Entries are kept under this service name, each under its key.
    explicit KeychainSecureStore(QString service = QStringLiteral("Zorvi!"));

    // A key with no entry reads as std::nullopt; removing it succeeds.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    // Sets up what the first operation would otherwise wait for (on Linux the
    // session bus and a session with the Secret Service) by looking up an
    // entry that is never stored. Never fails: a store that cannot be reached
    // is told by the operations themselves.
    QCoro::Task<> connect();

private:
    QString m_service;
};

// The store the host hands to the application.
std::shared_ptr<SecureStore> createKeychainSecureStore();

} // namespace zorvi
