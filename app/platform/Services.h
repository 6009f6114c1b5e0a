#pragma once

// Interfaces of the platform services. AppState and the screens get them
// injected through Services; nothing here is global.

#include "app/platform/Http.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zorvi {

// A persistent text value under a key. Writes are atomic: a reader sees the
// old or the new value, never a part of one.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Completes once the value is durably stored; throws ZorviError on failure.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
};

// Secret texts (the session). Throws ZorviError when the store cannot be used.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Text files packaged with the application, by their asset path ("assets/lessons.json").
class AssetLoader {
public:
    virtual ~AssetLoader() = default;
    virtual QCoro::Task<QString> loadText(QString path) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const = 0;     // milliseconds since the Unix epoch
    virtual qint64 nowMicros() const = 0; // microseconds since the Unix epoch
};

// A pending one-shot timer; destroying or cancelling it drops the callback.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void cancel() = 0;
};

class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<OneShotTimer> start(int milliseconds, std::function<void()> onExpiry) = 0;
};

// Receives only the diagnostic lines of the application (never a secret).
class DiagnosticLog {
public:
    virtual ~DiagnosticLog() = default;
    virtual void write(const QString &line) = 0;
};

struct Services {
    // Obtaining the preference store may fail (throws ZorviError).
    std::function<QCoro::Task<std::shared_ptr<PreferenceStore>>()> openPreferences;
    std::shared_ptr<SecureStore> secureStore;
    std::shared_ptr<AssetLoader> assets;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<TimerFactory> timers;
    std::shared_ptr<DiagnosticLog> log;
    // Null where nothing may go out (tools, scenes): every call then fails
    // as if the service could not be reached.
    std::shared_ptr<HttpClient> http;
};

} // namespace zorvi
