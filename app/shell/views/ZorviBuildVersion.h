#pragma once

// A one-line label: the given label, a space, the application's version and
// the platform (" · Windows", " · Linux"). The version is read once per
// process from the application-information provider and shared by every
// label; while it is pending the label shows "…", and "nezjištěna" when it
// could not be read.

#include <QCoro/QCoroTask>
#include <QFont>
#include <QLabel>
#include <functional>

namespace zorvi {

struct AppInfo {
    QString version;
};

class ZorviBuildVersion : public QLabel {
    Q_OBJECT
public:
    ZorviBuildVersion(const QString &label, const QFont &font, Qt::Alignment alignment, QWidget *parent = nullptr);
    void redraw();
    static QString platformSuffix(); // " · Windows" on Windows, " · Linux" on Linux

    // Where the version comes from: by default the build's version (ZORVI_VERSION),
    // answered asynchronously. Tests replace the provider and reset the shared
    // result; production code never calls these.
    using Provider = std::function<QCoro::Task<AppInfo>()>;
    static void setProvider(Provider provider);
    static void resetShared();

private:
    QString m_label;
};

} // namespace zorvi
