#include "app/shell/views/ZorviBoot.h"

#include "app/core/AppState.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviUpdateGate.h"
#include "app/ui/FirstFrameFonts.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/PageStack.h"

#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace zorvi {

namespace {

// The first use of each size and weight of a font costs a fontconfig match
// and a font engine (the icon font's first also unpacks the font), and its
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
        p.setFont(iconFont(firstFrameIconSizes[step - textSteps]));
        p.drawText(0, 24, QStringLiteral("code"));
    }
    p.end();
    QTimer::singleShot(0, context, [context, step] { warmShellFonts(context, step + 1); });
}

// The start page: a centred circular progress indicator and nothing else.
class ProgressPage : public QWidget {
public:
    ProgressPage(ThemeSource &themes, std::function<void()> onShown) : m_themes(themes), m_onShown(std::move(onShown)) {
        setAccessibleName(QStringLiteral("progress"));
        // Every pixel is painted here (in an opaque colour): what lies beneath
        // is not painted first, and a turn of the indicator repaints only it.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(1100);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(indicatorRect().toAlignedRect()); });
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent *) override { m_spin->start(); }
    void hideEvent(QHideEvent *) override { m_spin->stop(); }
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), t.background);
        const qreal angle = m_spin->currentValue().toReal();
        const QRectF r = indicatorRect().adjusted(indicatorMargin, indicatorMargin, -indicatorMargin, -indicatorMargin);
        p.setPen(QPen(withOpacity(QColor::fromRgba(t.scheme.primary), 0.2), 4));
        p.drawEllipse(r);
        p.setPen(QPen(QColor::fromRgba(t.scheme.primary), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(r, int(-angle * 16), 100 * 16);
        if (!m_warmed && window()->isVisible()) {
            // Once this page is on screen, the UI thread mostly waits for the
            // keyring: the shell is built (hidden) and its fonts are loaded
            // meanwhile.
            m_warmed = true;
            QTimer::singleShot(0, this, [this] {
                if (m_onShown)
                    m_onShown();
                warmShellFonts(this);
            });
        }
    }

private:
    static constexpr qreal indicatorMargin = 4; // half the pen and the antialiased edge
    // The circle with its pen.
    QRectF indicatorRect() const {
        return QRectF(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40)
            .adjusted(-indicatorMargin, -indicatorMargin, indicatorMargin, indicatorMargin);
    }

    ThemeSource &m_themes;
    QVariantAnimation *m_spin;
    std::function<void()> m_onShown;
    bool m_warmed = false;
};

QCoro::Task<> startInitialize(AppState *state) {
    try {
        co_await state->initialize();
    } catch (...) {
        // ready stays false and the progress page keeps showing.
    }
}

} // namespace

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
    m_pages->setRoot(new ProgressPage(*m_themes, [this] { prebuildShell(); }));

    connect(m_themes, &ThemeSource::changed, this, [this] {
        applyTheme();
        if (!m_inNotification) // the notification refreshes once, after the theme is set
            m_pages->refreshAll();
    });
    applyTheme();

    m_listener = m_state->addListener([this] { onChanged(); });
    startInitialize(m_state.get());
}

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
    m_pages->refreshAll();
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
    setPalette(m_themes->theme().palette());
}

} // namespace zorvi
