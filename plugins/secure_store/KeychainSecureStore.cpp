#include "plugins/secure_store/KeychainSecureStore.h"

#include "app/platform/ZorviError.h"

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>
#include <utility>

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

// The end of a job, awaited on the job's own thread, on a later turn of its
// event loop than the signal: a store worked on a thread of its own finishes
// there and never waits for the turns of a busy UI thread on the way. The job
// outlives the wait (its owner is the awaiting frame). Copies share one wait.
class JobFinished {
public:
    explicit JobFinished(QKeychain::Job *job) : m_state(std::make_shared<State>()) {
        std::weak_ptr<State> weak = m_state;
        m_state->connection = QObject::connect(
            job, &QKeychain::Job::finished, job,
            [weak] {
                if (auto state = weak.lock()) {
                    state->done = true;
                    if (auto waiter = std::exchange(state->waiter, {}))
                        waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
    void await_resume() const noexcept {}

private:
    struct State {
        bool done = false;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection connection;
        ~State() { QObject::disconnect(connection); }
    };
    std::shared_ptr<State> m_state;
};

// Starts the job and waits for it to finish; some back ends finish inside start(),
// which the wait, listening from before the start, catches too.
QCoro::Task<> run(QKeychain::Job *job) {
    JobFinished finished(job);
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

QCoro::Task<> KeychainSecureStore::connect() {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, QStringLiteral("zorvi-connection-check"));
    co_await run(job.get());
}

std::shared_ptr<SecureStore> createKeychainSecureStore() {
    return std::make_shared<KeychainSecureStore>();
}

} // namespace zorvi
