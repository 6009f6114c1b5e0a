// AppState: the exchange of progress, drafts and projects with the service.

#include "app/core/AppState.h"

#include "app/core/LocalRecord.h"
#include "app/core/SyncMerge.h"

#include <QPointer>

namespace zorvi {

QCoro::Task<> AppState::synchronize() {
    if (!m_token || m_syncing)
        co_return;
    QPointer<AppState> self(this);
    m_syncing = true;
    m_changedWhileSyncing = false;
    if (!notify())
        co_return;

    std::exception_ptr failure;
    try {
        QByteArray body = syncRequestText(m_completed, m_drafts, m_projects).toUtf8();
        const Json answer = co_await requestEncoded(HttpRequest::Method::Put, QStringLiteral("/sync"), std::move(body));
        if (!self)
            co_return;
        mergeSyncAnswer(answer, m_completed, m_drafts, m_projects, m_services.clock->nowMs());
        co_await saveNow();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_syncing = false;
    // A change made while the answer was awaited went out with nothing: it
    // gets the 4 s timer again (the run's own merge and save call no changed()).
    if (m_changedWhileSyncing && m_token && !m_disposed)
        scheduleSync();
    m_changedWhileSyncing = false;
    if (!notify())
        co_return;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvi
