#pragma once

// Work handed to a thread pool, its result (or exception) awaited as a
// QFuture: `co_await runOn<T>(pool, work)` resumes on the awaiting thread.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>

namespace zorvi {

// (Kept out of coroutines: temporaries inside a co_await expression are not
// safe with every compiler.)
template <typename T, typename Work>
QFuture<T> runOn(QThreadPool &pool, Work work) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace zorvi
