#pragma once

// A one-shot result that one coroutine can wait for, fulfilled later from a
// signal handler or a callback of the engine. The waiter is always resumed
// from the event loop, never inside the fulfilling call, so a handler of the
// engine's signals can fulfil it while the engine is still on the stack.

#include "app/platform/ZorviError.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>

namespace zorvi::webview {

namespace detail {
struct NoValue {};
} // namespace detail

template <typename T = void>
class Outcome {
    using Stored = std::conditional_t<std::is_void_v<T>, detail::NoValue, T>;

public:
    Outcome() : m_state(std::make_shared<State>()) {}

    bool isDone() const { return m_state->done; }
    void succeed()
        requires std::is_void_v<T>
    {
        finish(detail::NoValue{}, std::nullopt);
    }
    template <typename U = T>
    void succeed(U value)
        requires(!std::is_void_v<T>)
    {
        finish(Stored(std::move(value)), std::nullopt);
    }
    void fail(const QString &message) { finish(std::nullopt, message); }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
    T await_resume() const {
        if (m_state->error)
            throw ZorviError(*m_state->error);
        if constexpr (!std::is_void_v<T>)
            return *m_state->value;
    }

private:
    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::optional<QString> error;
        std::coroutine_handle<> waiter;
    };

    void finish(std::optional<Stored> value, std::optional<QString> error) {
        if (m_state->done)
            return;
        m_state->done = true;
        m_state->value = std::move(value);
        m_state->error = std::move(error);
        if (auto waiter = std::exchange(m_state->waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); },
                                      Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};

} // namespace zorvi::webview
