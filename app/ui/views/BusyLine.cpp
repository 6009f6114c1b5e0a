/*
 * Draws a faint track with a segment running over it, driven by an endless animation whose current
 * value is read at paint time. Showing the widget starts the animation and hiding it stops it, so
 * a hidden line asks for no repaints.
 */
#include "app/ui/views/BusyLine.h"

#include "app/ui/views/Ui.h"

#include <QPainter>
#include <QVariantAnimation>

namespace zorvi {

BusyLine::BusyLine(ThemeSource &themes, const QString &accessibleName, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_sweep(new QVariantAnimation(this)) {
    setFixedHeight(4);
    setAccessibleName(accessibleName);
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1200);
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void BusyLine::showEvent(QShowEvent *) { m_sweep->start(); }

void BusyLine::hideEvent(QHideEvent *) { m_sweep->stop(); }

void BusyLine::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.accent, 0.2));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    const qreal at = m_sweep->currentValue().toReal();
    const qreal w = width() * 0.35;
    // At 0 the segment lies just outside the left edge, at 1 just past the right one: 200 wide, w
    // is 70 and x runs from -70 to 200.
    const qreal x = -w + (width() + w) * at;
    p.setBrush(t.dark ? t.accentLight : t.accent);
    p.setClipRect(rect());
    p.drawRoundedRect(QRectF(x, 0, w, height()), 2, 2);
}

} // namespace zorvi
