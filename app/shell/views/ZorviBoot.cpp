#include "app/shell/views/ZorviBoot.h"

#include "app/core/AppState.h"
#include "app/platform/ZorviError.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviUpdateGate.h"
#include "app/ui/FirstFrameFonts.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"
#include "runtime/zorvi_app_entry.h"

#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace zorvi {

namespace {

// The first use of each size and weight of a font costs a fontconfig match
// and a font engine (icons: a copy of the icon font's one engine), and its
// first glyphs are rasterised on first drawing. The sizes the ready shell's
// first frame shows are drawn into a scratch image (the caches are shared by
// every raster painter of this thread), one per turn of the event loop, so
// that the keyring's replies, which the start waits for, are not held up.
void warmShellFonts(QPointer<QObject> context, int step = 0) {
    constexpr int textSteps = int(std::size(firstFrameTextStyles));
    if (!context || step >= textSteps + int(std::size(firstFrameIconSizes)))
        return;
    QImage scratch(64, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    if (step < textSteps) {
        p.setFont(Theme::font(firstFrameTextStyles[step].first, firstFrameTextStyles[step].second));
        p.drawText(0, 24, QStringLiteral("Zorvi! Lekcí hotovo výukových XP 0123456789"));
    } else {
        const int side = firstFrameIconSizes[step - textSteps];
        paintIcon(p, QRectF(0, 0, side, side), QStringLiteral("code"), Qt::black);
    }
    p.end();
    QTimer::singleShot(0, context, [context, step] { warmShellFonts(context, step + 1); });
}

} // namespace

// The start page: a centred circular progress indicator and nothing else, or,
// when the start failed, what failed and a button that starts again.
class ProgressPage : public QWidget {
public:
    ProgressPage(ThemeSource &themes, std::function<void()> onRetry) : m_themes(themes) {
        setAccessibleName(QStringLiteral("progress"));
        m_failure = new QWidget(this);
        auto *column = new QVBoxLayout(m_failure);
        column->setSpacing(12);
        m_heading = makeLabel(m_failure, QStringLiteral("Aplikaci se nepodařilo spustit."));
        m_heading->setAlignment(Qt::AlignHCenter);
        m_message = makeLabel(m_failure);
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignHCenter);
        m_retry = new FilledButton(themes, QStringLiteral("Zkusit znovu"), QStringLiteral("refresh"), m_failure);
        connect(m_retry, &QPushButton::clicked, this, [this, onRetry = std::move(onRetry)] {
            if (onRetry)
                onRetry();
        });
        column->addStretch(1);
        column->addWidget(m_heading);
        column->addWidget(m_message);
        column->addSpacing(8);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_failure->hide();
        // Every pixel is painted here (in an opaque colour): what lies beneath
        // is not painted first, and a turn of the indicator repaints only it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1100);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(indicatorRect().toAlignedRect()); });
        connect(&themes, &ThemeSource::changed, this, [this] {
            applyTheme();
            update();
        });
        applyTheme();
    }

    void showFailure(const QString &message) {
        m_message->setText(message);
        m_failure->show();
        m_spin->stop();
        m_retry->setFocus(Qt::OtherFocusReason);
        update();
    }
    void showProgress() {
        m_failure->hide();
        if (isVisible())
            m_spin->start();
        update();
    }
    bool failureShown() const { return m_failure->isVisible(); }
    QString failureText() const { return m_message->text(); }
    QPushButton *retryButton() const { return m_retry; }

protected:
    void showEvent(QShowEvent *) override {
        if (m_failure->isHidden())
            m_spin->start();
    }
    void hideEvent(QHideEvent *) override { m_spin->stop(); }
    void resizeEvent(QResizeEvent *) override {
        const int w = qMin(width() - 48, 520);
        m_failure->setGeometry((width() - w) / 2, 0, w, height());
    }
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), t.background);
        if (!m_failure->isHidden())
            return;
        const qreal angle = m_spin->currentValue().toReal();
        const QRectF r = indicatorRect().adjusted(indicatorMargin, indicatorMargin, -indicatorMargin, -indicatorMargin);
        p.setPen(QPen(withOpacity(QColor::fromRgba(t.scheme.primary), 0.2), 4));
        p.drawEllipse(r);
        p.setPen(QPen(QColor::fromRgba(t.scheme.primary), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(r, int(-angle * 16), 100 * 16);
    }

private:
    void applyTheme() {
        const Theme &t = m_themes.theme();
        m_heading->setFont(Theme::font(22, 700));
        setLabelColor(m_heading, t.text);
        m_message->setFont(t.bodyFont());
        setLabelColor(m_message, t.textMuted);
    }

    static constexpr qreal indicatorMargin = 4; // half the pen and the antialiased edge
    // The circle with its pen.
    QRectF indicatorRect() const {
        return QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40)
            .adjusted(-indicatorMargin, -indicatorMargin, indicatorMargin, indicatorMargin);
    }

    ThemeSource &m_themes;
    QVariantAnimation *m_spin;
    QWidget *m_failure;
    QLabel *m_heading;
    QLabel *m_message;
    QPushButton *m_retry;
};



ZorviBoot::ZorviBoot(Services services, PlatformPlugins plugins, QString bundleDir, QWidget *parent)
    : ZorviBoot(std::move(services), std::move(plugins), std::move(bundleDir), shellScreens(), parent) {}

ZorviBoot::ZorviBoot(Services services, PlatformPlugins plugins, QString bundleDir, ShellScreens screens,
                     QWidget *parent)
    : QWidget(parent), m_plugins(std::move(plugins)), m_bundleDir(std::move(bundleDir)), m_screens(std::move(screens)) {
    const auto timers = services.timers;
    m_state = std::make_unique<AppState>(std::move(services));
    loadIconFont(m_bundleDir);
    setWindowTitle(QStringLiteral("Zorvi!"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);

    m_themes = new ThemeSource(m_state->darkMode(), this);
    m_pages = new PageStack(*m_themes, timers, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    m_progress = new ProgressPage(*m_themes, [this] { start(); });
    m_pages->setRoot(m_progress);

    setProperty(ZORVI_APP_HOLD_FIRST_FRAME, true);
    m_grace = new QTimer(this);
    m_grace->setSingleShot(true);
    connect(m_grace, &QTimer::timeout, this, &ZorviBoot::releaseFirstFrame);
    m_grace->start(firstFrameGraceMs);
    // While the start waits for its files and the keyring, the UI thread is
    // free: the shell is built (hidden) and its fonts are loaded meanwhile.
    QTimer::singleShot(0, this, &ZorviBoot::warmUp);

    connect(m_themes, &ThemeSource::changed, this, [this] {
        applyTheme();
        if (!m_inNotification) // the notification refreshes once, after the theme is set
            m_pages->refreshAll();
    });
    applyTheme();

    m_listener = m_state->addListener([this] { onChanged(); });
    start();
}

QCoro::Task<> ZorviBoot::start() {
    QPointer<ZorviBoot> self(this);
    if (m_progress)
        m_progress->showProgress();
    std::optional<QString> failure;
    try {
        co_await m_state->initialize();
    } catch (const std::exception &error) {
        failure = displayText(error);
    } catch (...) {
        failure = QStringLiteral("Neznámá chyba.");
    }
    if (!self || !failure)
        co_return;
    if (const auto &log = m_state->services().log)
        log->write(QStringLiteral("Aplikaci se nepodařilo spustit: ") + *failure);
    if (m_progress)
        m_progress->showFailure(*failure);
    releaseFirstFrame();
}

bool ZorviBoot::holdsFirstFrame() const { return property(ZORVI_APP_HOLD_FIRST_FRAME).toBool(); }

void ZorviBoot::setFirstFrameGrace(int ms) {
    if (holdsFirstFrame())
        m_grace->start(ms);
}

void ZorviBoot::releaseFirstFrame() {
    m_grace->stop();
    if (holdsFirstFrame())
        setProperty(ZORVI_APP_HOLD_FIRST_FRAME, false);
}

bool ZorviBoot::showsStartFailure() const { return m_progress && m_progress->failureShown(); }

QString ZorviBoot::startFailureText() const { return m_progress ? m_progress->failureText() : QString(); }

QPushButton *ZorviBoot::retryButton() const { return m_progress ? m_progress->retryButton() : nullptr; }

ZorviBoot::~ZorviBoot() {
    m_state->removeListener(m_listener);
    delete m_prebuilt;
    m_prebuilt = nullptr;
    // Screens hold references into the state: they go before it does.
    delete m_pages;
    m_pages = nullptr;
    // The window is closing: what the learner did in the last moments is
    // written before the process ends.
    m_state->finishSaving();
    m_state->dispose();
}

bool ZorviBoot::showsProgress() const { return !m_shell; }

void ZorviBoot::onChanged() {
    m_inNotification = true;
    if (m_state->ready() && !m_shell) {
        // The stored setting is not a change: the ready frame starts in its theme.
        m_themes->jumpTo(m_state->darkMode());
        const Ui ui(*m_state, *m_themes, *m_pages, m_plugins);
        m_shell = m_prebuilt ? m_prebuilt : new AppShell(ui, m_screens);
        m_prebuilt = nullptr;
        auto *gate = new ZorviUpdateGate(ui, m_shell);
        m_pages->setRoot(gate);
        if (isVisible())
            m_shell->setFocus(Qt::OtherFocusReason);
    }
    m_themes->setDark(m_state->darkMode());
    m_inNotification = false;
    // A run of failed saves is told once, as it starts.
    const bool saveFailed = bool(m_state->saveError());
    if (saveFailed && !m_saveFailed)
        m_pages->notice(QStringLiteral("Uložení se nezdařilo: ") + *m_state->saveError());
    m_saveFailed = saveFailed;
    m_pages->refreshAll();
    if (m_shell)
        releaseFirstFrame();
}

void ZorviBoot::warmUp() {
    prebuildShell();
    if (!m_warmed) {
        m_warmed = true;
        warmShellFonts(this);
    }
}

void ZorviBoot::prebuildShell() {
    // Built without a parent and never shown: nothing of it is seen before
    // ready, when the notification refreshes it from the restored state.
    if (m_shell || m_prebuilt || m_state->ready())
        return;
    const Ui ui(*m_state, *m_themes, *m_pages, m_plugins);
    m_prebuilt = new AppShell(ui, m_screens);
}

void ZorviBoot::applyTheme() {
    const Theme &theme = m_themes->theme();
    setPalette(theme.palette());
    // Tooltips are windows of their own that take only the application's
    // tooltip palette: theirs follows the theme too.
    QToolTip::setPalette(theme.palette());
    QToolTip::setFont(theme.bodySmallFont());
}

} // namespace zorvi
