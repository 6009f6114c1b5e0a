/*
 * Holds the theme being shown, fades it between light and dark, and tracks which widgets got their
 * focus from the keyboard. Building a ThemeSource also installs an application-wide event filter,
 * which stores the kind of focus as a widget property for showsFocusRing() and turns Enter into a
 * click on the focused button. Listeners repaint on changed(), which comes with each step of the
 * fade.
 */
#include "app/ui/views/Ui.h"

#include "app/ui/views/Accessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QVariantAnimation>

namespace zorvi {

namespace {

// Remembers how each widget got its focus, and lets Enter press every
// focused button as Space does.
class FocusReasons : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            auto *button = qobject_cast<QAbstractButton *>(watched);
            // Returning true ends the event here, so the button does not see an Enter that was
            // already handled; other keys go on to it.
            return button && button->isEnabled() && button->hasFocus() &&
                   pressOnEnter(button, static_cast<QKeyEvent *>(event));
        }
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            watched->setProperty("zorviKeyboardFocus", reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                                           reason == Qt::ShortcutFocusReason);
        }
        return false;
    }
};

void watchFocusReasons() {
    // The static keeps it to one filter however many ThemeSources are built; the application
    // object must exist by then.
    static FocusReasons *filter = [] {
        auto *f = new FocusReasons;
        qApp->installEventFilter(f);
        return f;
    }();
    (void)filter;
}

} // namespace

bool showsFocusRing(const QWidget *widget) {
    return widget->hasFocus() && widget->property("zorviKeyboardFocus").toBool();
}

bool pressOnEnter(QAbstractButton *button, const QKeyEvent *event) {
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out before the
    // test for modifiers.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!event->isAutoRepeat())
        button->click();
    return true;
}

ThemeSource::ThemeSource(bool dark, QObject *parent)
    : QObject(parent), m_dark(dark), m_light(zorviTheme(false)), m_darkTheme(zorviTheme(true)),
      m_from(dark ? m_darkTheme : m_light), m_current(m_from) {
    watchFocusReasons();
    installAccessibilityRules();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_current = mixThemes(m_from, m_dark ? m_darkTheme : m_light, v.toReal());
        emit changed();
    });
}

ThemeSource::~ThemeSource() = default;

bool ThemeSource::animating() const { return m_animation->state() == QAbstractAnimation::Running; }

void ThemeSource::jumpTo(bool dark) {
    m_animation->stop();
    const bool wasDark = m_dark;
    m_dark = dark;
    m_from = m_current = dark ? m_darkTheme : m_light;
    if (wasDark != dark)
        emit changed();
}

void ThemeSource::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_animation->stop();
    // Turned back at 0.4, the fade starts from that mix and again takes the full 200 ms.
    m_from = m_current; // a reversal mid-way starts from what is shown
    if (!m_animated) {
        m_current = dark ? m_darkTheme : m_light;
        emit changed();
        return;
    }
    m_animation->start();
}

} // namespace zorvi
