/*
 * Small hand-painted widgets for the editor screen: a flat button with icons, a badge, a tinted
 * box and a row of keys that insert symbols. The button and the badge read the theme whenever they
 * measure or paint, so a theme change only needs a repaint, while the symbol keys are stock tool
 * buttons and get font and palette set again. Sizes in sizeHint() and positions in paintEvent()
 * are separate numbers that have to be changed together.
 */
#include "app/learn/views/EditorParts.h"

#include "app/ui/views/Icons.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace zorvi {

// ---- FlatButton

FlatButton::FlatButton(ThemeSource &themes, const QString &text, const QString &icon, QWidget *parent)
    : Hoverable<QPushButton>(text, parent), m_themes(themes), m_leading(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void FlatButton::setIcons(const QString &leading, const QString &trailing) {
    if (leading == m_leading && trailing == m_trailing)
        return;
    m_leading = leading;
    m_trailing = trailing;
    // The icons are part of sizeHint(), so the layout has to ask again; the outline and the colour
    // are not, and their setters only repaint.
    updateGeometry();
    update();
}

void FlatButton::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

void FlatButton::setColour(const QColor &colour) {
    // An invalid colour brings back the theme's accent text colour.
    m_colour = colour;
    update();
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics fm(m_themes.theme().labelFont());
    // A leading icon takes 20 px and a gap of 6, a trailing one 20 and 4. The 36 below is the 14
    // px margin on both sides and 8 px to spare. A text 80 px wide with both icons gives 80 + 50 +
    // 36 = 166.
    const int icons = (m_leading.isEmpty() ? 0 : 26) + (m_trailing.isEmpty() ? 0 : 24);
    return {fm.horizontalAdvance(text()) + icons + 36, 40};
}

// A long button may shrink to 120 px, where paintEvent() shortens its text; one whose hint is
// narrower keeps its full width.
QSize FlatButton::minimumSizeHint() const { return {std::min(sizeHint().width(), 120), 40}; }

void FlatButton::keyPressEvent(QKeyEvent *e) {
    // Keys that pressOnEnter() does not take go on to the normal button handling.
    if (!pressOnEnter(this, e))
        Hoverable<QPushButton>::keyPressEvent(e);
}

void FlatButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Being disabled comes before a colour set by setColour(), so a coloured button greys out as
    // well.
    const QColor fg = !isEnabled() ? withOpacity(t.text, 0.38) : m_colour.isValid() ? m_colour : t.accentText;
    // Moved in by half a pixel, so the 1 px outline falls on whole pixels instead of blurring over
    // two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isHovered() || isDown()) {
        p.setPen(Qt::NoPen);
        // While the button is held down the stronger tint wins, also under the mouse.
        p.setBrush(withOpacity(fg, isDown() ? 0.16 : 0.08));
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }
    if (m_outlined) {
        p.setPen(QPen(withOpacity(fg, 0.6), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }
    if (hasFocus())
        paintFocusRing(p, r, t.buttonRadius, t.focusRing);
    int x = 14;
    if (!m_leading.isEmpty()) {
        paintIcon(p, QRectF(x, height() / 2.0 - 10, 20, 20), m_leading, fg);
        x += 26;
    }
    // The text gets the space from x to right. At 120 px with both icons that is 40 to 82, so 42
    // px.
    const int right = width() - 14 - (m_trailing.isEmpty() ? 0 : 24);
    p.setFont(t.labelFont());
    p.setPen(fg);
    const QFontMetrics fm(t.labelFont());
    // On a very narrow button right can lie left of x, and the width must not go below zero.
    const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max(0, right - x));
    p.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!m_trailing.isEmpty())
        paintIcon(p, QRectF(width() - 14 - 20, height() / 2.0 - 10, 20, 20), m_trailing, fg);
}

// ---- Badge

Badge::Badge(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void Badge::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    // The text is painted by hand, so a screen reader learns it only through this name.
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize Badge::sizeHint() const {
    // Must be the font that paintEvent() uses, or the text would not fit the measured width. The
    // extra 20 px leave 10 on each side.
    const QFontMetrics fm(m_themes.theme().font(11, 800));
    return {fm.horizontalAdvance(m_text) + 20, 24};
}

void Badge::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(t.accent, 0.16));
    // A radius of half the height makes the ends fully round, 12 px at the hinted height of 24.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(t.accentText);
    p.setFont(t.font(11, 800));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

// ---- TintedBox

void TintedBox::paintEvent(QPaintEvent *) {
    // Paints just the background; child widgets are drawn on top of it afterwards.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint);
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

// ---- SymbolKeys

const QStringList &SymbolKeys::symbols() {
    // The order here is the order of the keys on screen, and key() relies on it to find a button
    // by position.
    static const QStringList list = {"<", ">", "/", "{", "}", "[", "]", "(", ")", "=", "\"", "'", ";", ":", "#"};
    return list;
}

SymbolKeys::SymbolKeys(ThemeSource &themes, std::function<void(const QString &)> insert, QWidget *parent)
    : QWidget(parent), m_themes(themes) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const QString &symbol : symbols()) {
        auto *key = new QToolButton(this);
        key->setText(symbol);
        key->setAccessibleName(QStringLiteral("Vložit ") + symbol);
        key->setToolTip(QStringLiteral("Vložit ") + symbol);
        // The caret stays in the code while a key is pressed.
        key->setFocusPolicy(Qt::NoFocus);
        key->setAutoRaise(true);
        key->setCursor(Qt::PointingHandCursor);
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        key->setMinimumWidth(22);
        key->setFixedHeight(32);
        // Both are captured by value, because the parameter and the loop variable are gone by the
        // time a key is clicked.
        connect(key, &QToolButton::clicked, this, [insert, symbol] { insert(symbol); });
        row->addWidget(key);
        m_keys.append(key);
    }
    connect(&themes, &ThemeSource::changed, this, &SymbolKeys::applyTheme);
    applyTheme();
}

// The key for ">" is at index 1 in both lists. For an unknown symbol indexOf() gives -1 and
// value() then returns a null pointer.
QAbstractButton *SymbolKeys::key(const QString &symbol) const { return m_keys.value(symbols().indexOf(symbol)); }

void SymbolKeys::applyTheme() {
    const Theme &t = m_themes.theme();
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(15);
    mono.setBold(true);
    for (QAbstractButton *key : m_keys) {
        key->setFont(mono);
        QPalette p = key->palette();
        p.setColor(QPalette::ButtonText, t.text);
        p.setColor(QPalette::Button, t.inputFill);
        key->setPalette(p);
    }
}

} // namespace zorvi
