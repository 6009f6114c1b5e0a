#include "app/platform/SystemTime.h"

#include <QDateTime>
#include <QTimer>

#include <chrono>

namespace zorvi {

qint64 SystemClock::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

class QtOneShotTimer : public OneShotTimer {
public:
    QtOneShotTimer(int milliseconds, std::function<void()> onExpiry)
        : m_timer(new QTimer), m_onExpiry(std::move(onExpiry)) {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { fire(); });
        m_timer->start(std::max(0, milliseconds));
    }

    ~QtOneShotTimer() override {
        m_timer->stop();
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        // The owner may drop this handle from inside the callback, that is
        // while the QTimer is still emitting: delete it only afterwards.
        if (m_firing)
            m_timer->deleteLater();
        else
            delete m_timer;
    }

    void cancel() override {
        m_timer->stop();
        m_onExpiry = nullptr;
    }

private:
    void fire() {
        auto onExpiry = std::move(m_onExpiry);
        m_onExpiry = nullptr;
        if (!onExpiry)
            return;
        // Stays set: after the callback the handle may be gone, so nothing of
        // it is touched again; a later destructor then defers the delete.
        m_firing = true;
        onExpiry();
    }

    QTimer *m_timer;
    std::function<void()> m_onExpiry;
    bool m_firing = false;
};

} // namespace

std::unique_ptr<OneShotTimer> QtTimerFactory::start(int milliseconds, std::function<void()> onExpiry) {
    return std::make_unique<QtOneShotTimer>(milliseconds, std::move(onExpiry));
}

} // namespace zorvi
