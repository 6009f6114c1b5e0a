/*
 * Shows a label text, the application version and the platform, with one version lookup shared
 * between labels. The first label built starts ask(), which marks the lookup pending, awaits the
 * provider and stores either the version or a failure. Labels built before the answer wait in a
 * shared list and are redrawn from it; later ones read the stored result at once. A replacement
 * provider has to be set before the first label, because ask() picks it up when it starts.
 */
#include "app/shell/views/ZorviBuildVersion.h"

#include "app/platform/ZorviError.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace zorvi {

namespace {

// _appInfo: process-wide, pending until the provider answers, then final.
struct SharedAppInfo {
    enum class Phase { NotAsked, Pending, Done, Failed };
    Phase phase = Phase::NotAsked;
    AppInfo info;
    QList<QPointer<ZorviBuildVersion>> waiting;
    ZorviBuildVersion::Provider provider;
    quint64 epoch = 0;
};

SharedAppInfo &shared() {
    static SharedAppInfo s;
    return s;
}

QCoro::Task<AppInfo> buildInfo() {
    // Answer on a later turn of the event loop, as a platform service does.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    co_return AppInfo{QStringLiteral(ZORVI_VERSION)};
}

QCoro::Task<> ask() {
    SharedAppInfo &s = shared();
    const quint64 epoch = s.epoch;
    s.phase = SharedAppInfo::Phase::Pending;
    ZorviBuildVersion::Provider provider = s.provider ? s.provider : ZorviBuildVersion::Provider(&buildInfo);
    std::optional<AppInfo> info;
    try {
        info = co_await provider();
    } catch (...) {
    }
    // resetShared() raises the epoch, so an answer to a question asked before the reset ends here
    // and can't overwrite the new state or its waiting list.
    if (epoch != s.epoch)
        co_return;
    s.phase = info ? SharedAppInfo::Phase::Done : SharedAppInfo::Phase::Failed;
    if (info)
        s.info = *info;
    // Emptied before the loop, so no label stays registered after the final answer; a QPointer is
    // null for a label destroyed in the meantime.
    const auto waiting = std::exchange(s.waiting, {});
    for (const auto &label : waiting)
        if (label)
            label->redraw();
}

} // namespace

ZorviBuildVersion::ZorviBuildVersion(const QString &label, const QFont &font, Qt::Alignment alignment, QWidget *parent)
    : QLabel(parent), m_label(label) {
    setFont(font);
    setAlignment(alignment);
    setTextFormat(Qt::PlainText);
    SharedAppInfo &s = shared();
    if (s.phase == SharedAppInfo::Phase::NotAsked || s.phase == SharedAppInfo::Phase::Pending)
        s.waiting.append(this);
    redraw();
    // Asked last, with this label already waiting: ask() runs inside this call up to its first
    // suspension, so even an answer that comes without suspending reaches redraw().
    if (s.phase == SharedAppInfo::Phase::NotAsked)
        ask();
}

QString ZorviBuildVersion::platformSuffix() {
#if defined(Q_OS_WIN)
    return QStringLiteral(" · Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral(" · macOS");
#else
    return QStringLiteral(" · Linux");
#endif
}

void ZorviBuildVersion::redraw() {
    const SharedAppInfo &s = shared();
    QString version = QStringLiteral("…");
    if (s.phase == SharedAppInfo::Phase::Done)
        version = s.info.version;
    else if (s.phase == SharedAppInfo::Phase::Failed)
        version = QStringLiteral("nezjištěna");
    setText(m_label + QLatin1Char(' ') + version + platformSuffix());
}

void ZorviBuildVersion::setProvider(Provider provider) { shared().provider = std::move(provider); }

void ZorviBuildVersion::resetShared() {
    SharedAppInfo &s = shared();
    ++s.epoch;
    s.phase = SharedAppInfo::Phase::NotAsked;
    s.info = {};
    s.waiting.clear();
}

} // namespace zorvi
