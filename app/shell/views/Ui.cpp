/*
 * Holds the theme being shown and, when dark mode is switched, blends it linearly into the other
 * one, emitting changed() at each step so that listeners can recolour.
 */
#include "app/shell/views/Ui.h"

#include <QVariantAnimation>

namespace zorvi {

// m_from is initialised from m_light or m_darkTheme, so both must be declared before it.
ThemeSource::ThemeSource(bool dark, QObject *parent)
    : QObject(parent), m_dark(dark), m_light(zorviTheme(false)), m_darkTheme(zorviTheme(true)),
      m_from(dark ? m_darkTheme : m_light), m_current(m_from) {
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

void ThemeSource::setDark(bool dark) {
    if (dark == m_dark)
        return;
    m_dark = dark;
    m_animation->stop();
    m_from = m_current; // a reversal mid-way starts from what is shown
    // Without animation the target theme is set at once and changed() is emitted a single time.
    if (!m_animated) {
        m_current = dark ? m_darkTheme : m_light;
        emit changed();
        return;
    }
    m_animation->start();
}

} // namespace zorvi
