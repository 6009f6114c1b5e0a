#include "plugins/secure_store/KeychainSecureStore.h"

#include "app/platform/SignalWait.h"
#include "app/platform/ZorviError.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace zorvi {

namespace {

// Jobs are deleted later, never inside a signal they are still emitting.
struct LaterDelete {
    void operator()(QObject *object) const { object->deleteLater(); }
};

template <typename JobType>
std::unique_ptr<JobType, LaterDelete> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<JobType, LaterDelete> job(new JobType(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a clear-text file instead of the keychain
    job->setKey(key);
    return job;
}

// Starts the job and waits for it to finish; some back ends finish inside start(),
// which the wait, listening from before the start, catches too.
QCoro::Task<> run(QKeychain::Job *job) {
    SignalWait finished(job, &QKeychain::Job::finished);
    job->start();
    co_await finished;
}

ZorviError failure(const char *what, const QString &key, const QKeychain::Job &job, const QString &secret = {}) {
    QString detail = job.errorString();
    // The back end's text should never hold the secret; make sure it does not.
    if (!secret.isEmpty() && detail.contains(secret))
        detail.clear();
    if (detail.isEmpty())
        detail = QStringLiteral("chyba %1").arg(int(job.error()));
    return ZorviError(QStringLiteral("Zabezpečené úložiště: údaj „%1“ se nepodařilo %2 (%3).")
                          .arg(key, QString::fromUtf8(what), detail));
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure("načíst", key, *job);
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw failure("uložit", key, *job, value);
}

QCoro::Task<> KeychainSecureStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("odstranit", key, *job);
}

std::shared_ptr<SecureStore> createKeychainSecureStore() {
    return std::make_shared<KeychainSecureStore>();
}

} // namespace zorvi
