/*
 * Draws a rounded button in a filled, outlined or text-only look. Colours are worked out at each
 * paint from the current theme, unless the owner has set its own, so the setters and a theme
 * change need only ask for a repaint. The size follows from the text, the icon and the kind.
 */
#include "app/training/views/TrainingWidgets.h"

#include "app/ui/Theme.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QPainter>
#include <QWidget>

namespace zorvi {

// ---- TrainingButton

TrainingButton::TrainingButton(ThemeSource &themes, Kind kind, const QString &text, const QString &icon,
                               QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_kind(kind), m_icon(icon) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void TrainingButton::setColor(const QColor &color) {
    m_color = color;
    update();
}

void TrainingButton::setTextColor(const QColor &color) {
    m_textColor = color;
    update();
}

QSize TrainingButton::sizeHint() const {
    const QFontMetrics fm(Theme::font(14, 700));
    const int iconW = m_icon.isEmpty() ? 0 : 26;
    // A 100 px text with an icon needs 100 + 26 + 44 = 170 px, or 156 px for the Text kind.
    return {fm.horizontalAdvance(text()) + iconW + (m_kind == Kind::Text ? 30 : 44), 44};
}

// Equal to the hint, so a layout does not squeeze the button below its text.
QSize TrainingButton::minimumSizeHint() const { return sizeHint(); }

void TrainingButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An invalid colour means none was set: the base falls back to the theme's primary, the text
    // to white when filled and to the base otherwise.
    const QColor base = m_color.isValid() ? m_color : QColor::fromRgba(t.scheme.primary);
    QColor fg = m_kind == Kind::Filled ? (m_textColor.isValid() ? m_textColor : QColor(Qt::white))
                                       : (m_textColor.isValid() ? m_textColor : base);
    const qreal radius = 14;
    // A disabled button drops its own colours for faded theme text, and the Text kind gets no
    // background.
    if (!isEnabled()) {
        fg = withOpacity(t.text, 0.38);
        if (m_kind == Kind::Filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.text, 0.12));
            p.drawRoundedRect(r, radius, radius);
        } else if (m_kind == Kind::Outlined) {
            p.setPen(QPen(withOpacity(t.text, 0.12), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, radius, radius);
        }
    } else {
        switch (m_kind) {
        case Kind::Filled:
            p.setPen(Qt::NoPen);
            // Pressed is tested first, since a pressed button is usually hovered too.
            p.setBrush(isDown() ? base.darker(115) : (isHovered() ? base.lighter(108) : base));
            p.drawRoundedRect(r, radius, radius);
            break;
        case Kind::Outlined:
            p.setPen(QPen(withOpacity(base, 0.7), 1.2));
            p.setBrush(isHovered() || isDown() ? withOpacity(base, 0.10) : QColor(Qt::transparent));
            p.drawRoundedRect(r, radius, radius);
            break;
        case Kind::Text:
            p.setPen(Qt::NoPen);
            p.setBrush(isHovered() || isDown() ? withOpacity(base, 0.10) : QColor(Qt::transparent));
            p.drawRoundedRect(r, radius, radius);
            break;
        }
    }
    if (hasFocus())
        paintFocusRing(p, r, radius - 1, t.focusRing, m_kind == Kind::Filled && isEnabled() ? fg : QColor());
    paintButtonContent(p, size(), m_icon, text(), Theme::font(14, 700), fg, m_kind == Kind::Text ? 12 : 20);
}

} // namespace zorvi
