/*
 * Paints and drives the basic controls of the app: buttons, a clickable card, a progress bar,
 * chips, small coloured boxes and a text field, along with slim scroll bars and a few shared
 * painting and layout helpers. The buttons, the card and the progress bar read the current theme
 * inside paintEvent, so a repaint on ThemeSource::changed is enough to restyle them. Chip instead
 * keeps its look, text width and background between paints and drops them when the theme changes,
 * while TextField pushes the theme into the palette and font of its inner line edit. Setters store
 * a value and ask for a repaint; those that alter the preferred width also tell the layouts
 * through updateGeometry().
 */
#include "app/ui/views/Widgets.h"

#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Ui.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zorvi {

// Declared by hand because UiKit.h does not offer it. A changed name or parameter list in the
// definition would show up only when linking, so keep the two in step.
void installKitAccessibility(); // UiKit.cpp

namespace {

// The widget is the context object of the connection, so Qt drops the connection when the widget
// is destroyed and the lambda never runs on a dead pointer.
void keepThemed(QWidget *w, ThemeSource &themes) {
    QObject::connect(&themes, &ThemeSource::changed, w, [w] { w->update(); });
}

// Slim scroll bars: no arrows, no track, a rounded thumb.
class SlimScrollBars : public QProxyStyle {
public:
    // Fusion is named explicitly so that whatever is not overridden below looks the same on every
    // platform, instead of following the native style.
    SlimScrollBars() : QProxyStyle(QStringLiteral("Fusion")) {}

    // The extent is the bar's thickness; the slider minimum keeps the thumb large enough to grab
    // on very long pages. Both values feed the geometry in subControlRect.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        if (metric == PM_ScrollBarExtent)
            return 10;
        if (metric == PM_ScrollBarSliderMin)
            return 32;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // Divides the bar into groove, thumb and the two page areas. QScrollBar asks the style for
    // these same rectangles to find out what the pointer is on, so painting and mouse handling
    // agree only as long as both go through here.
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex *option, SubControl sc,
                         const QWidget *widget) const override {
        if (cc == CC_ScrollBar) {
            const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
            // Empty rectangles leave the arrows no room and nothing to hit, which lets the groove
            // take the full length of the bar.
            if (bar && (sc == SC_ScrollBarAddLine || sc == SC_ScrollBarSubLine))
                return {};
            if (bar && (sc == SC_ScrollBarGroove || sc == SC_ScrollBarSlider || sc == SC_ScrollBarAddPage ||
                        sc == SC_ScrollBarSubPage)) {
                const QRect groove = bar->rect;
                const bool vertical = bar->orientation == Qt::Vertical;
                const int length = vertical ? groove.height() : groove.width();
                // Computed in 64 bits because the difference of two int limits, and the product of
                // length and page step below, can exceed an int.
                const qint64 range = qint64(bar->maximum) - bar->minimum;
                // The thumb takes the share of the groove that one page has of the whole content.
                // With a 400 long groove, values 0 to 600 and a page step of 200 it is 400 * 200 /
                // 800 = 100. The minimum length wins when the share is smaller, and a bar with
                // nothing to scroll gets a thumb as long as the groove.
                const int thumb = range <= 0 ? length
                                             : qMax(pixelMetric(PM_ScrollBarSliderMin, option, widget),
                                                    int(qint64(length) * bar->pageStep / (range + bar->pageStep)));
                // Only the length the thumb leaves free is mapped to the value range. Continuing
                // the example, 300 units are free, so slider position 300 of 600 puts the start at
                // 150.
                const int start = range <= 0 ? 0
                                             : sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                                       length - thumb, bar->upsideDown);
                if (sc == SC_ScrollBarGroove)
                    return groove;
                QRect slider = vertical ? QRect(groove.x(), groove.y() + start, groove.width(), thumb)
                                        : QRect(groove.x() + start, groove.y(), thumb, groove.height());
                if (sc == SC_ScrollBarSlider)
                    return slider;
                if (sc == SC_ScrollBarSubPage)
                    return vertical ? QRect(groove.x(), groove.y(), groove.width(), start)
                                    : QRect(groove.x(), groove.y(), start, groove.height());
                // QRect::bottom() and right() are the last pixel inside the rectangle, hence the +
                // 1 for the start and the plain difference for the size. A thumb from 150 to 249
                // in a groove ending at 399 leaves an area that starts at 250 and is 150 long,
                // with no gap or overlap.
                return vertical ? QRect(groove.x(), slider.bottom() + 1, groove.width(), groove.bottom() - slider.bottom())
                                : QRect(slider.right() + 1, groove.y(), groove.right() - slider.right(), groove.height());
            }
        }
        return QProxyStyle::subControlRect(cc, option, sc, widget);
    }

    // Draws the thumb alone, which is why no track or arrows appear; other complex controls are
    // left to the base style.
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex *option, QPainter *p,
                            const QWidget *widget) const override {
        if (cc != CC_ScrollBar) {
            QProxyStyle::drawComplexControl(cc, option, p, widget);
            return;
        }
        const QRect slider = subControlRect(cc, option, SC_ScrollBarSlider, widget);
        // The thumb colour travels in the palette's WindowText role, which is where
        // themeScrollBars puts it. Its alpha is replaced here, so a translucent colour passed in
        // does not stay at its own opacity.
        QColor thumb = option->palette.color(QPalette::WindowText);
        const bool active = option->state & (State_MouseOver | State_Sunken);
        thumb.setAlphaF(active ? 0.45f : 0.25f);
        // The painter belongs to the caller, so its pen, brush and hints are put back afterwards.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(thumb);
        // Two units of air on every side turn the 10 wide bar into a thumb 6 wide, whose ends are
        // then rounded with a radius of 3.
        const QRectF r = QRectF(slider).adjusted(2, 2, -2, -2);
        const qreal radius = qMin(r.width(), r.height()) / 2;
        p->drawRoundedRect(r, radius, radius);
        p->restore();
    }
};

} // namespace

// Centres icon and text as one group and elides the text when it does not fit between the two
// pads. An icon counts 26: 20 for itself and 6 of gap. On a button 200 wide with pad 20, an icon
// and a text of 80, the text may use up to 134, the group is 106 wide, the icon starts at 47 and
// the text at 73.
void paintButtonContent(QPainter &p, const QSize &size, const QString &icon, const QString &text, const QFont &font,
                        const QColor &color, int pad) {
    const QFontMetrics fm(font);
    const int iconW = icon.isEmpty() ? 0 : 26;
    // Clamped at 0 because a button narrower than its pads and icon would otherwise ask for a
    // negative width.
    const QString shown = fm.elidedText(text, Qt::ElideRight, qMax(0, size.width() - 2 * pad - iconW));
    const int contentW = iconW + fm.horizontalAdvance(shown);
    qreal x = (size.width() - contentW) / 2.0;
    if (!icon.isEmpty()) {
        paintIcon(p, QRectF(x, (size.height() - 20) / 2.0, 20, 20), icon, color);
        x += iconW;
    }
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(x, 0, size.width() - x, size.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// Strokes are centred on their path, so a pen of 2 moved in by 1 stays inside r. The inner ring,
// moved in by 3, covers the band from 2 to 4 and so touches the outer one without overlapping it;
// its radius shrinks by the same 2 to keep the corners parallel. An invalid inner colour leaves it
// out.
void paintFocusRing(QPainter &p, const QRectF &r, qreal radius, const QColor &color, const QColor &inner) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 2));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    if (inner.isValid()) {
        p.setPen(QPen(inner, 2));
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), qMax<qreal>(0, radius - 2), qMax<qreal>(0, radius - 2));
    }
}

// Brings the layouts around a changed widget up to date at once instead of at the next event loop
// pass. Does nothing when the widget is null, hidden or has no layout.
void settleLayouts(QWidget *changed) {
    QList<QWidget *> around;
    // Collects from the inside out and stops at the first ancestor that is hidden or has no
    // layout, so layouts beyond such an ancestor are left to Qt's normal handling. A window is
    // included but not passed, which keeps a dialog from touching the window it belongs to.
    for (QWidget *w = changed; w && w->isVisible() && w->layout(); w = w->parentWidget()) {
        around.append(w);
        if (w->isWindow())
            break;
    }
    // Every level first learns that the one inside it asks for another size;
    // then each is laid out from the outside in, so that every layout runs
    // once, at its final size, and nothing is moved on the way there.
    for (QWidget *w : std::as_const(around))
        w->updateGeometry();
    // The list runs from inner to outer, so walking it backwards activates the outermost layout
    // first.
    for (auto w = around.crbegin(); w != around.crend(); ++w)
        (*w)->layout()->activate();
}

QScrollArea *makeVerticalScrollArea(QWidget *parent) {
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // Lets the area resize its content to the viewport, so the content follows the available
    // width; with the horizontal bar switched off there would be no bar to reach anything wider.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page's controls are the Tab stops; the area scrolls to the focused one.
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

void themeScrollBars(QAbstractScrollArea *area, const QColor &thumb) {
    // One style object serves every bar. QWidget::setStyle() does not take ownership, so the
    // application object is made its parent; the first call must therefore come after the
    // QApplication exists.
    static SlimScrollBars *style = [] {
        auto *s = new SlimScrollBars;
        s->setParent(qApp);
        return s;
    }();
    for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
        bar->setStyle(style);
        // Makes Qt repaint the bar when the pointer enters or leaves, which the stronger thumb
        // shade under the mouse depends on.
        bar->setAttribute(Qt::WA_Hover);
        // An invalid colour leaves the palette alone, and the thumb is then drawn in whatever
        // WindowText the bar already has.
        if (thumb.isValid()) {
            QPalette p = bar->palette();
            p.setColor(QPalette::WindowText, thumb);
            bar->setPalette(p);
        }
    }
}

void themeScrollArea(QAbstractScrollArea *area, const QColor &thumb) {
    themeScrollBars(area, thumb);
    // With no fill of its own, the viewport lets what is painted behind the area show through.
    area->viewport()->setAutoFillBackground(false);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setAttribute(Qt::WA_TranslucentBackground, false);
}

// ---- FilledButton

FilledButton::FilledButton(ThemeSource &themes, const QString &text, const QString &icon, QWidget *parent)
    : Hoverable<QPushButton>(text, parent), m_themes(themes), m_icon(icon) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    keepThemed(this, themes);
}

// An icon adds 26 to the preferred width, so the layout has to be told as well as the painting.
void FilledButton::setIconName(const QString &icon) {
    m_icon = icon;
    updateGeometry();
    update();
}

// The pair counts only while fill is valid; text is then used unchecked, so pass both. An invalid
// fill brings back the theme's colours, and an outlined button uses neither of the two.
void FilledButton::setColors(const QColor &fill, const QColor &text) {
    m_fill = fill;
    m_text = text;
    update();
}

void FilledButton::setTonal(bool tonal) {
    m_tonal = tonal;
    update();
}

void FilledButton::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

// The 48 covers the pad of 20 on both sides, as passed to paintButtonContent, plus 8 to spare. A
// text 100 wide with an icon asks for 174 by 44.
QSize FilledButton::sizeHint() const {
    const QFontMetrics fm(m_themes.theme().labelFont());
    const int iconW = m_icon.isEmpty() ? 0 : 26;
    // Some slack: eliding measures a little differently from horizontalAdvance.
    return {fm.horizontalAdvance(text()) + iconW + 48, 44};
}

// Below the preferred width the text is elided; the minimum still leaves 20 units for it between
// the pads, with or without an icon.
QSize FilledButton::minimumSizeHint() const { return {m_icon.isEmpty() ? 60 : 86, 44}; }

void FilledButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Colours are settled in layers, each able to replace the one before: theme or tonal, then the
    // colours set by the owner, then the disabled, pressed or hovered state, and last the outlined
    // form. Moving a layer changes which one wins; a disabled button, for instance, must override
    // the owner's colours.
    QColor fill = m_tonal ? t.inputFill : QColor::fromRgba(t.scheme.primary);
    QColor fg = m_tonal ? t.text : QColor::fromRgba(t.scheme.onPrimary);
    if (m_fill.isValid()) {
        fill = m_fill;
        fg = m_text;
    }
    if (!isEnabled()) {
        fill = withOpacity(t.text, 0.12);
        fg = withOpacity(t.text, 0.38);
    } else if (isDown()) {
        fill = fill.darker(115);
    } else if (isHovered()) {
        fill = t.dark ? fill.lighter(108) : fill.darker(106);
    }
    if (m_outlined) {
        const QColor primary = QColor::fromRgba(t.scheme.primary);
        fg = isEnabled() ? primary : withOpacity(t.text, 0.38);
        fill = isDown() ? withOpacity(primary, 0.16) : isHovered() ? withOpacity(primary, 0.08) : QColor(); // none
        p.setPen(QPen(isEnabled() ? t.cardOutline.darker(t.dark ? 70 : 115) : withOpacity(t.text, 0.12), 1));
    } else {
        p.setPen(Qt::NoPen);
    }
    // An invalid colour means no fill here and has to become NoBrush explicitly, since a QBrush
    // built from an invalid colour is still a solid one.
    p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    // On a filled button a second ring in the text colour sets the focus ring apart from the fill;
    // an outlined button has no solid fill and gets the single ring.
    if (showsFocusRing(this))
        paintFocusRing(p, r, t.buttonRadius, t.focusRing, m_outlined ? QColor() : fg);

    paintButtonContent(p, size(), m_icon, text(), t.labelFont(), fg, 20);
}

// The base class sees only the keys pressOnEnter did not take, so one key press is not handled
// twice.
void FilledButton::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QPushButton>::keyPressEvent(e);
}

// ---- TextButton

TextButton::TextButton(ThemeSource &themes, const QString &text, QWidget *parent)
    : Hoverable<QPushButton>(text, parent), m_themes(themes) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    keepThemed(this, themes);
}

void TextButton::setIconName(const QString &icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    updateGeometry();
    update();
}

// The 40 is twice the pad of 12 used when painting plus 16 of slack, so a text 60 wide without an
// icon asks for 100.
QSize TextButton::sizeHint() const {
    const int iconW = m_icon.isEmpty() ? 0 : 26;
    return {QFontMetrics(m_themes.theme().labelFont()).horizontalAdvance(text()) + iconW + 40, 40};
}

void TextButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isDown() || isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.accent, isDown() ? 0.2 : 0.1));
        p.drawRoundedRect(r, t.buttonRadius, t.buttonRadius);
    }
    if (showsFocusRing(this))
        paintFocusRing(p, r, t.buttonRadius, t.focusRing);
    const QColor color = isEnabled() ? t.accentText : withOpacity(t.text, 0.38);
    paintButtonContent(p, size(), m_icon, text(), t.labelFont(), color, 12);
}

void TextButton::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QPushButton>::keyPressEvent(e);
}

// ---- IconButton

IconButton::IconButton(ThemeSource &themes, const QString &icon, const QString &tooltip, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_icon(icon) {
    setToolTip(tooltip);
    // The button shows no text, so the tooltip doubles as the name that screen readers announce.
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    keepThemed(this, themes);
}

void IconButton::setColor(const QColor &color) {
    m_color = color;
    update();
}

void IconButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isDown() || isHovered()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.text, isDown() ? 0.16 : 0.08));
        p.drawEllipse(r);
    }
    if (showsFocusRing(this)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(t.focusRing, 2));
        p.drawEllipse(r);
    }
    // The icon takes 55% of the shorter side and is centred: on a 40 by 40 button it is 22 wide
    // and starts at 9.
    const qreal side = qMin(width(), height()) * 0.55;
    paintIcon(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_icon,
              m_color.isValid() ? m_color : t.text);
}

void IconButton::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QAbstractButton>::keyPressEvent(e);
}

// Returning early skips the base class, which would schedule a repaint and announce the change
// itself; that is why the announcement is sent by hand. While the button is held down the base
// class must run, because it releases the press of a button that becomes disabled.
void IconButton::changeEvent(QEvent *e) {
    // Enabled or not, it is painted alike: being disabled or enabled again
    // (the hero's reload button around every reload) repaints nothing, unless
    // it lets go of a press. Assistive tools still learn of it.
    if (e->type() == QEvent::EnabledChange && !isDown()) {
        // The flags in this event say which states changed, not their new value, so disabled is
        // set for enabling as well as for disabling.
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
        return;
    }
    Hoverable<QAbstractButton>::changeEvent(e);
}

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
    updateGeometry();
    update();
}

void FlatButton::setOutlined(bool outlined) {
    m_outlined = outlined;
    update();
}

void FlatButton::setColour(const QColor &colour) {
    m_colour = colour;
    update();
}

// A leading icon takes 20 plus a gap of 6, a trailing one 20 plus a gap of 4. The remaining 36 are
// the side margins of 14 and 8 to spare.
QSize FlatButton::sizeHint() const {
    const QFontMetrics fm(m_themes.theme().labelFont());
    const int icons = (m_leading.isEmpty() ? 0 : 26) + (m_trailing.isEmpty() ? 0 : 24);
    return {fm.horizontalAdvance(text()) + icons + 36, 40};
}

// Long texts may shrink to 120 and are then elided, while a button that prefers less than 120 does
// not shrink at all.
QSize FlatButton::minimumSizeHint() const { return {std::min(sizeHint().width(), 120), 40}; }

void FlatButton::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QPushButton>::keyPressEvent(e);
}

void FlatButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one foreground colour also tints the hover fill and the outline, so a colour set by the
    // owner carries through the whole button, and disabling greys the outline along with the text.
    const QColor fg = !isEnabled() ? withOpacity(t.text, 0.38) : m_colour.isValid() ? m_colour : t.accentText;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isHovered() || isDown()) {
        p.setPen(Qt::NoPen);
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
    // Text is left aligned between the icons, and the trailing icon sticks to the right edge. At a
    // width of 200 with both icons the text runs from 40 to 162 and the trailing icon from 166 to
    // 186.
    const int right = width() - 14 - (m_trailing.isEmpty() ? 0 : 24);
    p.setFont(t.labelFont());
    p.setPen(fg);
    const QFontMetrics fm(t.labelFont());
    const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max(0, right - x));
    p.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (!m_trailing.isEmpty())
        paintIcon(p, QRectF(width() - 14 - 20, height() / 2.0 - 10, 20, 20), m_trailing, fg);
}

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

// Measures with the same font that paintEvent draws with; the two must be changed together or
// texts get elided or leave gaps. The extra width is twice the pad, 12 for Text and 20 for the
// other kinds, plus a little slack.
QSize TrainingButton::sizeHint() const {
    const QFontMetrics fm(Theme::font(14, 700));
    const int iconW = m_icon.isEmpty() ? 0 : 26;
    return {fm.horizontalAdvance(text()) + iconW + (m_kind == Kind::Text ? 30 : 44), 44};
}

// Equal to the preferred size, so layouts that respect minimum sizes do not squeeze the label into
// an ellipsis.
QSize TrainingButton::minimumSizeHint() const { return sizeHint(); }

void TrainingButton::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor base = m_color.isValid() ? m_color : QColor::fromRgba(t.scheme.primary);
    // Without a text colour of its own, a filled button takes the theme's colour for text on a
    // fill; the other kinds write in their base colour because there is no solid fill beneath.
    QColor fg = m_textColor.isValid() ? m_textColor : m_kind == Kind::Filled ? t.onColor : base;
    const qreal radius = t.buttonRadius;
    // A disabled button ignores the owner's colours but keeps the shape of its kind: grey fill,
    // grey outline or, for Text, nothing behind the label.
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
            p.setBrush(isDown() ? base.darker(115) : (isHovered() ? base.lighter(108) : base));
            p.drawRoundedRect(r, radius, radius);
            break;
        case Kind::Outlined:
            p.setPen(QPen(withOpacity(base, 0.7), 1.2));
            p.setBrush(isHovered() || isDown() ? QBrush(withOpacity(base, 0.10)) : QBrush(Qt::NoBrush));
            p.drawRoundedRect(r, radius, radius);
            break;
        case Kind::Text:
            if (isHovered() || isDown()) {
                p.setPen(Qt::NoPen);
                p.setBrush(withOpacity(base, 0.10));
                p.drawRoundedRect(r, radius, radius);
            }
            break;
        }
    }
    if (hasFocus())
        paintFocusRing(p, r, radius - 1, t.focusRing, m_kind == Kind::Filled && isEnabled() ? fg : QColor());
    paintButtonContent(p, size(), m_icon, text(), Theme::font(14, 700), fg, m_kind == Kind::Text ? 12 : 20);
}

// ---- Card

Card::Card(ThemeSource &themes, QWidget *parent) : Hoverable<QWidget>(parent), m_themes(themes) {
    // Runs for every card created, so the function has to tolerate repeated calls.
    installKitAccessibility();
    keepThemed(this, themes);
}

// Turns pointer shape, keyboard focus and hover repaints on or off together, so a plain card is no
// Tab stop. An empty name keeps the one set before.
void Card::setClickable(bool clickable, const QString &accessibleName) {
    m_clickable = clickable;
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_Hover, clickable);
    if (!accessibleName.isEmpty())
        setAccessibleName(accessibleName);
}

// WA_StaticContents tells Qt that the content stays anchored to the top left corner, so a resize
// repaints only newly exposed parts. The card's right and bottom edges do move, and resizeEvent
// makes up for that.
void Card::setRepaintsOnlyWhatMoves(bool on) { setAttribute(Qt::WA_StaticContents, on); }

// Negative means "use the theme's radius"; 0 is a real value and gives square corners.
qreal Card::radius() const { return m_radius >= 0 ? m_radius : m_themes.theme().cardRadius; }

void Card::resizeEvent(QResizeEvent *e) {
    Hoverable<QWidget>::resizeEvent(e);
    const QSize before = e->oldSize();
    // Without the attribute Qt repaints the whole card anyway, and without a valid old size there
    // is no earlier edge to work from.
    if (!testAttribute(Qt::WA_StaticContents) || !before.isValid())
        return;
    // Qt paints only the part that is new; the rounded corners and the
    // outline of the edge that moved (with its antialiasing and a focus
    // ring's width) are painted again too.
    const int edge = int(std::ceil(radius())) + 3;
    const QSize now = size();
    // The strip starts above the smaller of the two heights, so it covers the old edge as well as
    // the new one. With a radius of 16, edge is 19: growing from 200 to 260 repaints from 181 down
    // to 260. Shrinking back gives the same strip, of which Qt keeps the part inside the card.
    // Width works the same way.
    if (now.height() != before.height())
        update(0, std::min(now.height(), before.height()) - edge, now.width(),
               std::abs(now.height() - before.height()) + edge);
    if (now.width() != before.width())
        update(std::min(now.width(), before.width()) - edge, 0, std::abs(now.width() - before.width()) + edge,
               now.height());
}

void Card::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    const qreal radius = this->radius();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Hover and press shift whatever fill is in use, lighter on dark themes and darker on light
    // ones, so custom fills react too. A press shifts further than hovering.
    QColor fill = m_fill.isValid() ? m_fill : t.card;
    if (m_clickable && (isHovered() || m_pressed))
        fill = t.dark ? fill.lighter(m_pressed ? 125 : 112) : fill.darker(m_pressed ? 106 : 102);
    p.setBrush(fill);
    p.setPen(QPen(showsFocusRing(this) ? t.focusRing : t.cardOutline, showsFocusRing(this) ? 2 : 1));
    p.drawRoundedRect(r, radius, radius);
}

void Card::mousePressEvent(QMouseEvent *e) {
    if (m_clickable && e->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        // An accepted press makes the card the receiver of the matching release; QWidget's own
        // handler would ignore the event and let it travel to the parent.
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void Card::mouseReleaseEvent(QMouseEvent *e) {
    if (m_clickable && m_pressed && e->button() == Qt::LeftButton) {
        // Cleared before the signal goes out, so a slot that opens a dialog does not leave the
        // card looking pressed.
        m_pressed = false;
        update();
        // Letting go outside the card calls the click off.
        if (rect().contains(e->position().toPoint()))
            emit clicked();
        e->accept();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void Card::keyPressEvent(QKeyEvent *e) {
    if (m_clickable && (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        emit clicked();
        // Skipping the base class keeps the event accepted; QWidget's handler would ignore it and
        // the parent would get the same key.
        return;
    }
    QWidget::keyPressEvent(e);
}

void Card::leaveEvent(QEvent *e) {
    // A press is forgotten once the pointer has left, so a later release does not count as a
    // click.
    m_pressed = false;
    Hoverable::leaveEvent(e);
}

void Card::focusInEvent(QFocusEvent *e) {
    update();
    QWidget::focusInEvent(e);
}

void Card::focusOutEvent(QFocusEvent *e) {
    update();
    QWidget::focusOutEvent(e);
}

// ---- ProgressBar

ProgressBar::ProgressBar(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
    installAccessibilityRules();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keepThemed(this, themes);
}

void ProgressBar::setValue(qreal value) {
    value = qBound(0.0, value, 1.0);
    // qFuzzyCompare works relative to its operands and is of no use near 0; adding 1 to both sides
    // makes it reliable over the whole range 0 to 1. Unchanged values cause neither a repaint nor
    // an announcement.
    if (qFuzzyCompare(value + 1, m_value + 1))
        return;
    m_value = value;
    update();
    // Assistive tools get whole percent: 0.375 is reported as 38.
    QAccessibleValueChangeEvent changed(this, qRound(value * 100));
    QAccessible::updateAccessibility(&changed);
}

void ProgressBar::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ProgressBar::setTrackColor(const QColor &color) {
    if (color == m_track)
        return;
    m_track = color;
    update();
}

void ProgressBar::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : t.accent;
    const qreal h = height();
    p.setPen(Qt::NoPen);
    // Unless a track colour is set, the track is a faint version of the bar's colour, so
    // setColor() changes both.
    p.setBrush(m_track.isValid() ? m_track : withOpacity(color, 0.2));
    p.drawRoundedRect(QRectF(0, 0, width(), h), h / 2, h / 2);
    if (m_value > 0) {
        p.setBrush(color);
        // The filled part is never narrower than the bar is high, which keeps its ends round. On a
        // bar 200 by 8 a value of 0.01 would be 2 wide and is drawn 8 wide; a value of 0 draws
        // none.
        p.drawRoundedRect(QRectF(0, 0, qMax(h, width() * m_value), h), h / 2, h / 2);
    }
}

// ---- Chip

Chip::Look Chip::badge(const Theme &t) {
    Look look;
    look.fill = withOpacity(t.accent, 0.16);
    look.text = t.accentText;
    look.font = Theme::font(11, 800);
    return look;
}

Chip::Look Chip::onHero(int height, const QColor &fill, const QColor &outline) {
    Look look;
    look.fill = fill;
    look.outline = outline;
    look.text = Theme::onHero.text;
    look.icon = Theme::onHero.gold;
    look.font = Theme::font(13, 700);
    look.height = height;
    look.padding = 14;
    return look;
}

namespace {

// A widget's painting kept as a pixmap: true when `cache` no longer fits the
// widget's size and pixel ratio and has been made again, transparent, to be
// painted afresh.
bool renewForSize(QPixmap &cache, const QWidget &widget) {
    // The ratio is part of the check because it differs between screens: a 100 by 28 widget needs
    // 150 by 42 pixels at 1.5, and an old pixmap would look blurred there. Callers that cache
    // anything beyond size and ratio must reset the pixmap themselves when it changes.
    const qreal ratio = widget.devicePixelRatioF();
    if (cache.size() == widget.size() * ratio && cache.devicePixelRatio() == ratio)
        return false;
    cache = QPixmap(widget.size() * ratio);
    cache.setDevicePixelRatio(ratio);
    cache.fill(Qt::transparent);
    return true;
}

} // namespace

Chip::Chip(ThemeSource &themes, std::function<Look(const Theme &)> look, const QString &icon, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_look(std::move(look)), m_icon(icon) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Everything derived from the theme is dropped together: the look, the width measured with its
    // font (-1 means not measured) and the painted background. A null pixmap fails the size check
    // in renewForSize and so gets painted again.
    connect(&themes, &ThemeSource::changed, this, [this] {
        m_lookNow.reset();
        m_textWidth = -1;
        m_pill = QPixmap();
        update();
    });
}

// Asks the look function once and keeps the answer until the theme changes, so the function should
// depend on nothing but the theme. The returned reference is valid only until that reset. An empty
// function would throw here.
const Chip::Look &Chip::look() const {
    if (!m_lookNow)
        m_lookNow = m_look(m_themes.theme());
    return *m_lookNow;
}

void Chip::setText(const QString &text) {
    if (text == m_text)
        return;
    // Taken before m_text changes, since sizeHint() measures the current text and the comparison
    // below needs the old size.
    const QSize before = sizeHint();
    m_text = text;
    m_textWidth = -1;
    setAccessibleName(text);
    // A text of the same width (a figure's digits) moves nothing: the
    // layouts around the chip are left as they are.
    if (sizeHint() != before)
        updateGeometry();
    update();
}

// An icon takes 12 units before it, 18 for itself and 6 after; the text then
// keeps 10 units free at the right end.
constexpr int chipIconRoom = 36;

// With a padding of 14, a text 50 wide gives 78 without an icon and 36 + 50 + 14 = 100 with one.
// In the second case paintEvent offers the text 54, the spare 4 guarding against clipping.
QSize Chip::sizeHint() const {
    const Look &look = this->look();
    const int room = m_icon.isEmpty() ? 2 * look.padding : chipIconRoom + look.padding;
    // Measured once per text: the layouts around ask for the size again and again.
    if (m_textWidth < 0)
        m_textWidth = QFontMetrics(look.font).horizontalAdvance(m_text);
    return {m_textWidth + room, look.height};
}

void Chip::paintEvent(QPaintEvent *) {
    const Look &look = this->look();
    // Background, outline and icon are painted into the pixmap and reused; the text is drawn on
    // top at every paint. That is why setText() need not drop the pixmap.
    if (renewForSize(m_pill, *this)) {
        QPainter pill(&m_pill);
        pill.setRenderHint(QPainter::Antialiasing);
        QRectF r(rect());
        if (look.outline.isValid()) {
            pill.setPen(QPen(look.outline, 1));
            // Half a unit inward puts the outline of width 1 fully inside the pixmap instead of
            // cutting off its outer half.
            r.adjust(0.5, 0.5, -0.5, -0.5);
        } else {
            pill.setPen(Qt::NoPen);
        }
        pill.setBrush(look.fill);
        pill.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (!m_icon.isEmpty())
            paintIcon(pill, QRectF(12, (height() - 18) / 2.0, 18, 18), m_icon, look.icon);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, m_pill);
    p.setFont(look.font);
    p.setPen(look.text);
    if (m_icon.isEmpty())
        p.drawText(rect(), Qt::AlignCenter, m_text);
    else
        p.drawText(QRectF(chipIconRoom, 0, width() - chipIconRoom - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_text);
}

// ---- TintedBox

TintedBox::TintedBox(const Look &look, QWidget *parent) : QWidget(parent), m_look(look) {}

void TintedBox::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TintedBox::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void TintedBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(rect());
    if (m_look.outline > 0) {
        const qreal half = m_look.outline / 2;
        p.setPen(QPen(m_color, m_look.outline));
        // Moves the path in by half the pen, so an outline of 2 lies wholly within the widget.
        r.adjust(half, half, -half, -half);
    } else {
        p.setPen(Qt::NoPen);
    }
    p.setBrush(fill());
    // A negative radius asks for an ellipse, which is a circle on a square widget; 0 gives square
    // corners.
    if (m_look.radius < 0)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, m_look.radius, m_look.radius);
    if (!m_look.icon.isEmpty()) {
        const qreal side = m_look.iconSize;
        paintIcon(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_look.icon,
                  m_look.iconColor.isValid() ? m_look.iconColor : m_color);
    }
    if (!m_text.isEmpty()) {
        p.setPen(m_color);
        p.setFont(m_look.font);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }
}

// ---- GradientPanel, ColorFill

void GradientPanel::paintEvent(QPaintEvent *) {
    if (renewForSize(m_painted, *this)) {
        QPainter p(&m_painted);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), m_run == Run::Diagonal ? rect().bottomRight() : rect().topRight());
        g.setColorAt(0, m_from);
        g.setColorAt(1, m_to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    QPainter(this).drawPixmap(0, 0, m_painted);
}

void ColorFill::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), m_color); }

// ---- TextField

TextField::TextField(ThemeSource &themes, const QString &label, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_label(label), m_edit(new QLineEdit(this)) {
    m_edit->setFrame(false);
    m_edit->setAccessibleName(label);
    // Focus belongs to the line edit, so the field learns of it only by watching the edit's
    // events.
    m_edit->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    // The 22 at the top keep the edit's text clear of the small floating label, which occupies 7
    // to 21.
    layout->setContentsMargins(16, 22, 16, 6);
    layout->addWidget(m_edit);
    // Setting focus on the field, in code or by Tab, lands in the line edit.
    setFocusProxy(m_edit);
    setCursor(Qt::IBeamCursor);
    // The label moves between its two places when the text becomes empty or stops being so, and
    // that is painted by the field, not the edit.
    connect(m_edit, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(&themes, &ThemeSource::changed, this, &TextField::applyTheme);
    applyTheme();
}

QSize TextField::sizeHint() const { return {280, 58}; }

void TextField::setLabel(const QString &label) {
    if (label == m_label)
        return;
    m_label = label;
    m_edit->setAccessibleName(label);
    update();
}

// Unlike a control that only repaints, the line edit draws its own text and so needs the theme's
// colours and font handed over. Base is transparent so that the field's rounded fill shows
// through.
void TextField::applyTheme() {
    const Theme &t = m_themes.theme();
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::Highlight, withOpacity(t.accent, 0.45));
    pal.setColor(QPalette::HighlightedText, t.text);
    m_edit->setPalette(pal);
    m_edit->setFont(t.bodyFont());
    update();
}

bool TextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

// A click on the label or the margins misses the edit itself, so focus is passed on to make the
// whole field react.
void TextField::mousePressEvent(QMouseEvent *) { m_edit->setFocus(Qt::MouseFocusReason); }

void TextField::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.inputFill);
    p.drawRoundedRect(QRectF(rect()), t.inputRadius, t.inputRadius);
    const bool focused = m_edit->hasFocus();
    if (focused) {
        // The outline stays invisible; focus shows as an underline in the ring's colour inside the rounding.
        p.setBrush(t.focusRing);
        p.drawRoundedRect(QRectF(t.inputRadius, height() - 2.5, width() - 2 * t.inputRadius, 2), 1, 1);
    }
    // The label moves up as soon as it would be in the way: on focus, before anything is typed,
    // and for as long as there is text.
    const bool floating = focused || !m_edit->text().isEmpty();
    if (floating) {
        p.setFont(Theme::font(11, 600));
        p.setPen(focused ? t.accentText : t.textMuted);
        p.drawText(QRectF(18, 7, width() - 36, 14), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    } else {
        p.setFont(t.bodyFont());
        p.setPen(t.textMuted);
        const QRect er = m_edit->geometry();
        // A rectangle from 0 to twice the edit's middle is centred on that middle; the 4 taken off
        // lifts the label by 2. For an edit spanning 22 to 51 the middle is 36, the height 68 and
        // the label is centred at 34.
        p.drawText(QRectF(18, 0, width() - 36, er.center().y() * 2 - 4), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }
}

} // namespace zorvi
