/*
 * Each coroutine notes its call before forwarding it, so a call that is made to fail still shows
 * up in `calls` but never reaches the inner store.
 */
#include "tests/support/RecordingSecureStore.h"

#include "app/platform/ZorviError.h"

namespace zorvi::test {

void RecordingSecureStore::note(const QString &call) {
    calls.append(call);
    // Short-circuiting leaves a `failingOnce` entry unspent while `failing` holds the same call.
    if (failing.contains(call) || failingOnce.remove(call))
        throw ZorviError(failureText);
}

QCoro::Task<std::optional<QString>> RecordingSecureStore::read(QString key) {
    note(QStringLiteral("read ") + key);
    co_return co_await m_inner->read(std::move(key));
}

QCoro::Task<> RecordingSecureStore::write(QString key, QString value) {
    note(QStringLiteral("write ") + key);
    co_await m_inner->write(std::move(key), std::move(value));
}

QCoro::Task<> RecordingSecureStore::remove(QString key) {
    note(QStringLiteral("remove ") + key);
    co_await m_inner->remove(std::move(key));
}

} // namespace zorvi::test
