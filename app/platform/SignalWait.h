#pragma once

// Waits for one emission of a signal, or for the sender's destruction,
// whichever comes first:
//
//   SignalWait finished(dialog, &DialogOverlay::finished); // listens from here on
//   dialog->show();
//   std::optional<int> result = co_await finished;         // nullopt: the dialog is gone
//
// The waiter resumes on a later turn of the event loop, never inside the
// emission or the sender's destructor, and through the application object, so
// the sender's deletion cannot drop the resumption (a queued call bound to the
// sender would be dropped with it). A signal without arguments gives `true`.
//
// A named object, not a temporary inside co_await (GCC 12 mishandles those).
// Copies share one wait; listening ends with the last copy.

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace zorvi {

namespace detail {
template <typename... Args>
struct SignalValue {
    using type = std::tuple<std::decay_t<Args>...>;
    template <typename... A>
    static type make(A &&...args) { return type(std::forward<A>(args)...); }
};
template <>
struct SignalValue<> {
    using type = bool;
    static type make() { return true; }
};
template <typename Arg>
struct SignalValue<Arg> {
    using type = std::decay_t<Arg>;
    template <typename A>
    static type make(A &&arg) { return type(std::forward<A>(arg)); }
};
} // namespace detail

template <typename... Args>
class SignalWait {
public:
    using Value = typename detail::SignalValue<Args...>::type;

    template <typename Sender, typename Owner>
    SignalWait(Sender *sender, void (Owner::*signal)(Args...)) : m_state(std::make_shared<State>()) {
        if (!sender) {
            m_state->done = true;
            return;
        }
        std::weak_ptr<State> weak = m_state;
        m_state->emitted = QObject::connect(sender, signal, qApp, [weak](const std::decay_t<Args> &...args) {
            if (auto state = weak.lock())
                state->finish(detail::SignalValue<Args...>::make(args...));
        });
        m_state->destroyed = QObject::connect(sender, &QObject::destroyed, qApp, [weak] {
            if (auto state = weak.lock())
                state->finish(std::nullopt);
        });
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
    std::optional<Value> await_resume() { return std::move(m_state->value); }

private:
    struct State {
        bool done = false;
        std::optional<Value> value;
        std::coroutine_handle<> waiter;
        QMetaObject::Connection emitted;
        QMetaObject::Connection destroyed;

        ~State() { disconnect(); }
        void disconnect() {
            QObject::disconnect(emitted);
            QObject::disconnect(destroyed);
        }
        void finish(std::optional<Value> result) {
            if (done)
                return;
            done = true;
            value = std::move(result);
            disconnect();
            if (auto handle = std::exchange(waiter, {}))
                QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    };
    std::shared_ptr<State> m_state;
};

template <typename Sender, typename Owner, typename... Args>
SignalWait(Sender *, void (Owner::*)(Args...)) -> SignalWait<Args...>;

} // namespace zorvi
