#pragma once

#include "app/platform/Services.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace zorvi {

// A secure store run on a thread of its own. Each operation of the system
// keychain is a chain of D-Bus round trips to the Secret Service, every step
// continued by a callback on the thread that started it; on the UI thread
// those steps waited behind whatever the UI was doing (at start, the painting
// of the first window). The one thread runs the operations in the order they
// were asked for; the caller gets each result (or failure) back on its own
// thread.
class ThreadedSecureStore : public SecureStore {
public:
    explicit ThreadedSecureStore(std::shared_ptr<SecureStore> inner) : m_inner(std::move(inner)) {
        m_thread.setObjectName(QStringLiteral("secure store"));
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~ThreadedSecureStore() override {
        QObject *context = m_context;
        QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::QueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `step` on the store's thread ahead of every operation asked for
    // later (such as setting up a connection while the program starts); its
    // failure is nobody's.
    void prepare(std::function<QCoro::Task<>()> step) { run<void>(std::move(step)); }

    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto inner = m_inner;
        // (Kept out of the co_await expressions: temporaries there are not
        // safe with every compiler.)
        QFuture<std::optional<QString>> result = run<std::optional<QString>>([inner, key] { return inner->read(key); });
        co_return co_await result;
    }
    QCoro::Task<> write(QString key, QString value) override {
        const auto inner = m_inner;
        QFuture<void> done = run<void>([inner, key, value] { return inner->write(key, value); });
        co_await done;
    }
    QCoro::Task<> remove(QString key) override {
        const auto inner = m_inner;
        QFuture<void> done = run<void>([inner, key] { return inner->remove(key); });
        co_await done;
    }

private:
    template <typename T, typename Start>
    static QCoro::Task<> forward(Start start, std::shared_ptr<QPromise<T>> promise) {
        try {
            auto task = start();
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                promise->addResult(co_await task);
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }

    // Starts the operation on the keychain's thread; the future finishes there.
    template <typename T, typename Start>
    QFuture<T> run(Start start) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(
            m_context, [start = std::move(start), promise] { forward<T>(std::move(start), promise); },
            Qt::QueuedConnection);
        return future;
    }

    std::shared_ptr<SecureStore> m_inner;
    QThread m_thread;
    QObject *m_context = nullptr;
};

} // namespace zorvi
