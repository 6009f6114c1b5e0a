#pragma once

// What the web view peers share: the engine started as the application
// starts it, and their input files.

#include <QCoreApplication>
#include <QFile>
#include <optional>
#include <unistd.h>

namespace peer {

// Before the application object: the engine's sandbox cannot start as root,
// and the views share one GL context.
inline void prepareEngine() {
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

inline std::optional<QByteArray> readFile(const char *path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace peer
