/*
 * Paints and animates the kit's controls: segments, the switcher and dock that hold them, the
 * setting toggle and the disclosure. A control's logical state changes at once, while a fraction
 * from 0 to 1 follows it by animation and drives the painting. A paintEvent gathers a look and
 * hands it to a paint function with the current theme. Taps on segments, dock items and toggles
 * only report to the owner, who answers through a setter; the disclosure opens and closes itself.
 * One accessibility factory describes them all and reads their state when asked, so setters change
 * the state first and send the event after.
 */
#include "app/ui/views/UiKit.h"

#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zorvi {

namespace {

// Each channel, alpha included, moves linearly: 0.2 to 0.6 at t = 0.5 gives 0.4. t has to stay
// within 0 and 1, since fromRgbF() expects channels in that range.
QColor mixColor(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QLinearGradient accentGradient(const QRectF &r, const Theme &t, qreal opacity) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, withOpacity(t.gradientStart(), opacity));
    g.setColorAt(1, withOpacity(t.gradientEnd(), opacity));
    return g;
}

// The owner is both the parent and the connection's context, so a callback that captures the owner
// is not called after the owner is gone.
QVariantAnimation *makeAnimation(QObject *owner, int ms, QEasingCurve curve, std::function<void(qreal)> onValue) {
    auto *a = new QVariantAnimation(owner);
    a->setDuration(ms);
    a->setEasingCurve(curve);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, [onValue](const QVariant &v) { onValue(v.toReal()); });
    return a;
}

// Callers pass the fraction now shown as `from`, so a change of mind in mid-run continues from
// there without a jump. The duration stays the full one even for a short way.
void animateTo(QVariantAnimation *a, qreal from, qreal to) {
    a->stop();
    a->setStartValue(from);
    a->setEndValue(to);
    a->start();
}

// On a selected (filled) item the ring has an inner ring in the label's colour.
void focusRing(QPainter &p, const QRectF &r, qreal radius, const Theme &t, qreal selection = 0) {
    paintFocusRing(p, r, radius, t.focusRing, selection >= 0.5 ? t.onAccent : QColor());
}

// Title over subtitle, both cut with an ellipsis.
void paintTitles(QPainter &p, const QRectF &r, const Theme &t, const QString &title, const QString &subtitle) {
    const QFont tf = Theme::font(15, 700);
    const QFont sf = t.bodySmallFont();
    const QFontMetricsF tm(tf), sm(sf);
    // Title, a gap of 2 and subtitle are centred as one block: heights 18 and 14 make 34, so the
    // title starts 17 above the middle.
    const qreal total = tm.height() + 2 + (subtitle.isEmpty() ? 0 : sm.height());
    qreal y = r.center().y() - total / 2;
    p.setFont(tf);
    p.setPen(t.text);
    p.drawText(QRectF(r.left(), y, r.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title, Qt::ElideRight, r.width()));
    if (!subtitle.isEmpty()) {
        y += tm.height() + 2;
        p.setFont(sf);
        p.setPen(t.textMuted);
        p.drawText(QRectF(r.left(), y, r.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(subtitle, Qt::ElideRight, r.width()));
    }
}

// ---- accessibility


// Segments, dock items, the toggle row and the disclosure header are buttons
// whose selected/checked/expanded state is reported to assistive technology.
class KitAccessible : public QAccessibleWidget {
public:
    explicit KitAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Button) {}

    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }

    // A segment or a dock item chooses a page: a page tab.
    QAccessible::Role role() const override {
        return qobject_cast<ZorviSegment *>(widget()) ? QAccessible::PageTab : QAccessible::Button;
    }

    // The toggle answers with its title, other widgets with their accessible name if one is set,
    // and then with the button text. The disclosure header relies on that last step, as it sets
    // only its text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (auto *toggle = qobject_cast<ZorviSettingToggle *>(widget()))
                return toggle->title();
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return button() ? button()->text() : QString();
        }
        if (t == QAccessible::Description) {
            if (auto *toggle = qobject_cast<ZorviSettingToggle *>(widget()))
                return toggle->subtitle();
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto *seg = qobject_cast<ZorviSegment *>(widget())) {
            s.selectable = true;
            s.selected = seg->isSelected();
        } else if (auto *toggle = qobject_cast<ZorviSettingToggle *>(widget())) {
            s.checkable = true;
            // The disclosure header is a class without Q_OBJECT that qobject_cast cannot name, so
            // it is recognised by its parent. Widgets inside the disclosure have the body as
            // parent and do not match.
            s.checked = toggle->value();
        } else if (auto *d = qobject_cast<ZorviDisclosure *>(widget()->parentWidget())) {
            s.expandable = true;
            s.expanded = d->isOpen();
            s.collapsed = !d->isOpen();
        }
        return s;
    }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString &action) override {
        if (action != QAccessibleActionInterface::pressAction())
            return;
        // click() sends the same clicked signal as the mouse, so the control's own handlers run. A
        // card that is no QAbstractButton has its signal emitted directly.
        if (button())
            button()->click();
        else if (auto *card = qobject_cast<Card *>(widget()))
            emit card->clicked();
    }
};

// Declared ahead because its body needs the complete DisclosureHeader, which is defined further
// down.
bool isKitButton(QObject *o);

QAccessibleInterface *kitAccessibleFactory(const QString &, QObject *object) {
    if (object && object->isWidgetType() && isKitButton(object))
        return new KitAccessible(static_cast<QWidget *>(object));
    // Null leaves the object to other factories and to Qt's own interfaces.
    return nullptr;
}

} // namespace

void installKitAccessibility() {
    // The initialiser of a local static runs once, so each control can call this from its
    // constructor and the factory is still registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessibleFactory);
        return true;
    }();
    (void)installed;
}

namespace {
void installAccessibility() { installKitAccessibility(); }
} // namespace

// ---- ZorviSegment

ZorviSegment::ZorviSegment(ThemeSource &themes, Kind kind, const QString &label, const QString &icon, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_kind(kind), m_icon(icon) {
    installAccessibility();
    setText(label);
    setAccessibleName(label);
    // Selection is kept in m_selected and not in the button's checked state, so a click by itself
    // does not change it; the owner does that through setSelected().
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const bool dock = kind == Kind::DockItem;
    m_anim = makeAnimation(this, dock ? 200 : 180, dock ? QEasingCurve::Linear : QEasingCurve::OutCubic,
                           [this](qreal v) {
                               m_selection = v;
                               update();
                           });
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void ZorviSegment::setSelected(bool selected, bool animate) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    // An item that is not visible jumps to the end state, so it does not appear half faded later.
    if (animate && isVisible()) {
        animateTo(m_anim, m_selection, selected ? 1.0 : 0.0);
    } else {
        // A run still in progress would overwrite the fraction set below on its next frame.
        m_anim->stop();
        m_selection = selected ? 1.0 : 0.0;
        update();
    }
    // Sent after m_selected has changed, because KitAccessible::state() reads it when a screen
    // reader asks in response.
    QAccessibleEvent ev(this, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
    QAccessible::updateAccessibility(&ev);
}

void ZorviSegment::setLabelAndIcon(const QString &label, const QString &icon) {
    setText(label);
    setAccessibleName(label);
    m_icon = icon;
    // The size hint depends on the text and on whether there is an icon, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

QSize ZorviSegment::sizeHint() const {
    const Theme &t = m_themes.theme();
    if (m_kind == Kind::DockItem)
        return {72, 62};
    const QFontMetrics fm(Theme::font(13, 700));
    (void)t;
    // A 50 wide label with an icon gives 102. paintSegment() takes off 6 for the inset, 20 for
    // padding and 24 for the icon, which leaves 52 for the text.
    return {fm.horizontalAdvance(text()) + (m_icon.isEmpty() ? 0 : 24) + 28, 38};
}

QSize ZorviSegment::minimumSizeHint() const { return m_kind == Kind::DockItem ? QSize(40, 62) : QSize(48, 38); }

void ZorviSegment::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The values fill Look by position, so their order has to follow the order of its fields.
    const Look look{text(), m_icon, m_selection, showsFocusRing(this), isHovered(), isDown()};
    if (m_kind == Kind::DockItem)
        paintDockItem(p, rect(), m_themes.theme(), look);
    else
        paintSegment(p, rect(), m_themes.theme(), look);
}

void ZorviSegment::paintSegment(QPainter &p, const QRectF &r, const Theme &t, const Look &look) {
    const QRectF box = r.adjusted(3, 3, -3, -3);
    const qreal radius = box.height() / 2;
    p.setPen(Qt::NoPen);
    // While any of the selection shows, its fill replaces the hover tint; the gradient's opacity
    // is the fraction itself, which makes the fade.
    if (look.selection > 0) {
        p.setBrush(accentGradient(box, t, look.selection));
        p.drawRoundedRect(box, radius, radius);
    } else if (look.hovered || look.pressed) {
        p.setBrush(withOpacity(t.text, look.pressed ? 0.12 : 0.06));
        p.drawRoundedRect(box, radius, radius);
    }
    if (look.focused)
        focusRing(p, box, radius, t, look.selection);
    const QColor fg = mixColor(t.textMuted, t.onAccent, look.selection);
    const QColor labelColor = mixColor(t.text, t.onAccent, look.selection);
    // A font weight cannot fade like the colours do, so it switches at the halfway point.
    const QFont f = Theme::font(13, look.selection >= 0.5 ? 800 : 500);
    const QFontMetricsF fm(f);
    const qreal iconW = look.icon.isEmpty() ? 0 : 24;
    // Kept at zero or more, so that a very narrow segment asks for no negative text width.
    const qreal avail = qMax<qreal>(0, box.width() - 20 - iconW);
    const QString shown = fm.elidedText(look.label, Qt::ElideRight, avail);
    const qreal contentW = iconW + fm.horizontalAdvance(shown);
    // Icon and label are centred together. In a box 100 wide, 24 for the icon and 40 for the text
    // make 64, so the content starts 18 from the left; the icon itself is 18 wide, which leaves a
    // gap of 6.
    qreal x = box.center().x() - contentW / 2;
    if (!look.icon.isEmpty()) {
        paintIcon(p, QRectF(x, box.center().y() - 9, 18, 18), look.icon, fg);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(labelColor);
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void ZorviSegment::paintDockItem(QPainter &p, const QRectF &r, const Theme &t, const Look &look) {
    // The highlight is a fixed 56 by 30 pill around the icon, whatever the item's width. The
    // insets below leave 24 by 24 for the icon, and in an item 62 high the label starts at 39.
    const QRectF box(r.center().x() - 28, r.top() + 6, 56, 30);
    p.setPen(Qt::NoPen);
    if (look.selection > 0) {
        p.setBrush(accentGradient(box, t, look.selection));
        p.drawRoundedRect(box, 15, 15);
    } else if (look.hovered || look.pressed) {
        p.setBrush(withOpacity(t.text, look.pressed ? 0.12 : 0.06));
        p.drawRoundedRect(box, 15, 15);
    }
    if (look.focused)
        focusRing(p, box, 15, t, look.selection);
    const QColor muted = t.textMuted;
    paintIcon(p, box.adjusted(16, 3, -16, -3), look.icon, mixColor(muted, t.onAccent, look.selection));
    const QFont f = Theme::font(11, look.selection >= 0.5 ? 800 : 600);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(mixColor(muted, t.navLabel, look.selection));
    const QRectF labelRect(r.left() + 2, box.bottom() + 3, r.width() - 4, fm.height());
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(look.label, Qt::ElideRight, labelRect.width()));
}

// ---- ZorviSwitcherBase

ZorviSwitcherBase::ZorviSwitcherBase(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::PageTabList);
    m_roving = new RovingFocus(this);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void ZorviSwitcherBase::setSegments(const QList<std::pair<QString, QString>> &labelsAndIcons) {
    // The same list again changes nothing, so a refresh may pass it each time. m_built lets the
    // first call through even with an empty list, which would otherwise match the empty
    // m_segments.
    bool same = m_built && labelsAndIcons.size() == m_segments.size();
    for (qsizetype i = 0; same && i < labelsAndIcons.size(); ++i)
        same = m_segments[i]->label() == labelsAndIcons[i].first && m_segments[i]->iconName() == labelsAndIcons[i].second;
    if (same)
        return;
    m_built = true;
    // Keep the segment widgets that exist (so a focused one keeps focus), adjust the count.
    while (m_segments.size() > labelsAndIcons.size())
        delete m_segments.takeLast();
    auto *row = static_cast<QHBoxLayout *>(layout());
    for (qsizetype i = 0; i < labelsAndIcons.size(); ++i) {
        const auto &[label, icon] = labelsAndIcons[i];
        if (i < m_segments.size()) {
            m_segments[i]->setLabelAndIcon(label, icon);
            continue;
        }
        auto *seg = new ZorviSegment(m_themes, ZorviSegment::Kind::Segment, label, icon, this);
        // The captured index stays right because segments are added and removed only at the end;
        // those in between are relabelled in place.
        const int index = int(i);
        connect(seg, &ZorviSegment::clicked, this, [this, index] { emit segmentTapped(index); });
        row->addWidget(seg, 1);
        m_segments.append(seg);
    }
    m_roving->setItems({m_segments.begin(), m_segments.end()});
    const int keep = m_selected;
    // No index equals -2, so the call below cannot return early and the choice reaches newly made
    // segments too. If index 2 was chosen and two segments remain, 2 < 2 fails and nothing is
    // selected.
    m_selected = -2;
    setSelectedIndex(keep < int(m_segments.size()) ? keep : -1);
}

// An index of -1 matches no segment and clears the choice. Nothing is emitted, so a segmentTapped
// handler can call this without being called again.
void ZorviSwitcherBase::setSelectedIndex(int index) {
    if (index == m_selected)
        return;
    m_selected = index;
    for (qsizetype i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setSelected(i == index);
    m_roving->setCurrent(index);
}

void ZorviSwitcherBase::paintContainer(QPainter &p, const QRectF &r, const Theme &t) {
    // Half a pixel inwards, the 1 wide pen covers whole pixels and the outline is not cut at the
    // widget's edge.
    const QRectF box = r.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(t.switcherFill);
    p.setPen(QPen(t.switcherOutline, 1));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

void ZorviSwitcherBase::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintContainer(p, rect(), m_themes.theme());
}

// ---- ZorviDock

ZorviDock::ZorviDock(ThemeSource &themes, int selected, QStringList labels, QStringList icons,
                     std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_selected(selected), m_onSelect(std::move(onSelect)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 3);
    row->setSpacing(0);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // value() gives an empty icon name when there are fewer icons than labels, where indexing
        // would run past the end.
        auto *item = new ZorviSegment(themes, ZorviSegment::Kind::DockItem, labels[i], icons.value(i), this);
        item->setSelected(int(i) == selected, false);
        const int index = int(i);
        // A tap passes the index on and leaves the highlight where it is; it moves when the owner
        // calls setSelected().
        connect(item, &ZorviSegment::clicked, this, [this, index] {
            if (m_onSelect)
                m_onSelect(index);
        });
        row->addWidget(item, 1);
        m_items.append(item);
    }
    setAccessibleRole(this, QAccessible::PageTabList);
    m_roving = new RovingFocus(this);
    m_roving->setItems({m_items.begin(), m_items.end()});
    m_roving->setCurrent(selected);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void ZorviDock::setSelected(int index) {
    if (index == m_selected)
        return;
    m_selected = index;
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == index);
    m_roving->setCurrent(index);
}

QSize ZorviDock::sizeHint() const { return {360, m_themes.theme().navBarHeight}; }

void ZorviDock::paintBar(QPainter &p, const QRectF &r, const Theme &t) {
    p.fillRect(r, t.navBar);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), t.cardOutline);
}

void ZorviDock::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintBar(p, rect(), m_themes.theme());
}

// ---- ZorviSettingToggle

ZorviSettingToggle::ZorviSettingToggle(ThemeSource &themes, const QString &icon, const QString &title,
                                       const QString &subtitle, bool value, std::function<void(bool)> onChanged,
                                       QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_icon(icon), m_subtitle(subtitle), m_value(value),
      m_position(value ? 1 : 0), m_onChanged(std::move(onChanged)) {
    installAccessibility();
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_anim = makeAnimation(this, 180, QEasingCurve::Linear, [this](qreal v) {
        m_position = v;
        update();
    });
    // The callback gets the value the user asks for, while m_value waits for setValue(). An owner
    // that does not accept the change just leaves the switch as it is.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    });
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void ZorviSettingToggle::setValue(bool value) {
    if (value == m_value)
        return;
    m_value = value;
    if (isVisible())
        animateTo(m_anim, m_position, value ? 1.0 : 0.0);
    else
        m_position = value ? 1 : 0;
    update();
    QAccessible::State changed;
    // The flag says that the checked state changed and not what it is now, so it is true for
    // switching off as well; the value itself comes from KitAccessible::state().
    changed.checked = true;
    QAccessibleStateChangeEvent ev(this, changed);
    QAccessible::updateAccessibility(&ev);
}

QSize ZorviSettingToggle::sizeHint() const { return {360, 64}; }

void ZorviSettingToggle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintRow(p, rect(), m_themes.theme(), {m_icon, text(), m_subtitle, m_position, showsFocusRing(this), isHovered()});
}

void ZorviSettingToggle::paintRow(QPainter &p, const QRectF &r, const Theme &t, const Look &look) {
    if (look.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.text, 0.05));
        p.drawRoundedRect(r, 14, 14);
    }
    if (look.focused)
        focusRing(p, r, 14, t);
    paintIcon(p, QRectF(r.left() + 12, r.center().y() - 12, 24, 24), look.icon, t.accentLight);
    const QRectF track(r.right() - 12 - 52, r.center().y() - 16, 52, 32);
    // The titles fill the space between the icon and the track. In a row 360 wide the track starts
    // at 296, and the text runs from 50 to 284.
    paintTitles(p, QRectF(r.left() + 50, r.top(), track.left() - 12 - (r.left() + 50), r.height()), t, look.title,
                look.subtitle);
    const QColor offTrack = t.toggleOffTrack;
    p.setPen(Qt::NoPen);
    p.setBrush(mixColor(offTrack, t.accentLight, look.position));
    p.drawRoundedRect(track, 16, 16);
    const qreal knobR = 12;
    // The knob's centre stays 16 from either end of the track and so travels 20: from 312 to 332
    // in a row 360 wide.
    const qreal cx = track.left() + 16 + (track.width() - 32) * look.position;
    p.setBrush(look.position > 0.5 ? t.onAccent : t.toggleOffKnob);
    p.drawEllipse(QPointF(cx, track.center().y()), knobR, knobR);
}

// ---- ZorviDisclosure

class DisclosureHeader : public Hoverable<QAbstractButton> {
public:
    explicit DisclosureHeader(ZorviDisclosure *owner) : Hoverable<QAbstractButton>(owner), m_owner(owner) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The owner's initialiser list has set m_title before its constructor body creates this
        // header. The text is also the name that assistive technology reads.
        setText(owner->m_title);
    }
    QSize sizeHint() const override { return {360, 64}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The header keeps no copy of what it shows and draws from the owner's fields, so the
        // owner has to call update() on it when the arrow turns or the theme changes.
        ZorviDisclosure::paintHeader(p, rect(), m_owner->m_themes.theme(),
                                     {m_owner->m_icon, m_owner->m_title, m_owner->m_subtitle, m_owner->m_turn,
                                      showsFocusRing(this), isHovered()});
    }

private:
    ZorviDisclosure *m_owner;
};

namespace {
bool isKitButton(QObject *o) {
    // A card counts only if it is clickable at the moment its accessible interface is made.
    if (auto *card = qobject_cast<Card *>(o))
        return card->isClickable(); // a tappable card is a button
    return qobject_cast<ZorviSegment *>(o) || qobject_cast<ZorviSettingToggle *>(o) ||
           dynamic_cast<DisclosureHeader *>(o);
}
} // namespace

ZorviDisclosure::ZorviDisclosure(ThemeSource &themes, const QString &icon, const QString &title,
                                 const QString &subtitle, QList<QWidget *> children, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_icon(icon), m_title(title), m_subtitle(subtitle) {
    installAccessibility();
    m_header = new DisclosureHeader(this);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 4, 12, 12);
    m_bodyLayout->setSpacing(10);
    for (QWidget *child : children)
        m_bodyLayout->addWidget(child);
    m_body->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The fraction scales sizeHint(), so each frame has the parent layout ask for a new height,
    // and the content below slides along.
    m_fade = makeAnimation(this, 180, QEasingCurve::Linear, [this](qreal v) {
        m_openness = v;
        updateGeometry();
        layoutBody();
        update();
    });
    // A run stopped before its end does not emit finished, so a reversal does not bring the body
    // up early. After closing, the picture may stay, because paintEvent() draws nothing at
    // openness 0.
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        if (m_open) {
            m_snapshot = {};
            m_body->show();
            layoutBody();
        }
        update();
    });
    m_turnAnim = makeAnimation(this, 200, QEasingCurve::Linear, [this](qreal v) {
        m_turn = v;
        m_header->update();
    });
    connect(m_header, &QAbstractButton::clicked, this, [this] { setOpen(!m_open); });
    connect(&themes, &ThemeSource::changed, this, [this] {
        update();
        m_header->update();
    });
}

void ZorviDisclosure::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    const int w = width() > 0 ? width() : sizeHint().width();
    // The body may never have been laid out, so it gets its size before the picture is taken.
    // heightForWidth() is -1 for content whose height does not follow its width, and the size hint
    // is used then.
    m_body->resize(w, m_body->heightForWidth(w) > 0 ? m_body->heightForWidth(w) : m_body->sizeHint().height());
    // The fade shows this still picture in place of the live widgets, in both directions.
    m_snapshot = m_body->grab();
    // The real body is hidden while it fades, so hidden children never take focus.
    if (!open && m_body->isAncestorOf(QApplication::focusWidget()))
        m_header->setFocus(Qt::OtherFocusReason);
    // This comes after the focus has moved to the header; hiding a widget that holds the focus
    // would let Qt pass it to the next one in the chain.
    m_body->hide();
    if (isVisible()) {
        animateTo(m_fade, m_openness, open ? 1.0 : 0.0);
        animateTo(m_turnAnim, m_turn, open ? 1.0 : 0.0);
    } else {
        // No animation runs here, so the finished handler will not either, and its work of
        // dropping the picture and showing the body is done on the spot.
        m_openness = m_turn = open ? 1.0 : 0.0;
        if (open) {
            m_snapshot = {};
            m_body->show();
        }
        updateGeometry();
        layoutBody();
    }
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    // Sent for the header, since that is the button whose expanded state KitAccessible reports.
    // Both flags are set because both states flip.
    QAccessibleStateChangeEvent ev(m_header, changed);
    QAccessible::updateAccessibility(&ev);
    emit toggled(open);
}

QSize ZorviDisclosure::sizeHint() const {
    const QSize h = m_header->sizeHint();
    const int bodyH = m_body->sizeHint().height();
    // The 0.5 rounds to the nearest pixel: a header of 64 and a body of 100 at openness 0.25 give
    // 89.
    return {qMax(h.width(), m_body->sizeHint().width()), h.height() + int(bodyH * m_openness + 0.5)};
}

QSize ZorviDisclosure::minimumSizeHint() const { return {200, sizeHint().height()}; }

void ZorviDisclosure::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutBody();
}

void ZorviDisclosure::layoutBody() {
    const int hh = m_header->sizeHint().height();
    m_header->setGeometry(0, 0, width(), hh);
    // The body gets its full height at any openness. While the disclosure is still shorter than
    // that, its own edge cuts the rest off.
    m_body->setGeometry(0, hh, width(), m_body->sizeHint().height());
}

void ZorviDisclosure::paintEvent(QPaintEvent *) {
    if (m_snapshot.isNull() || m_openness <= 0)
        return;
    QPainter p(this);
    const int hh = m_header->height();
    // Keeps the picture out of the header's area, which has no background of its own to cover it.
    p.setClipRect(QRect(0, hh, width(), height() - hh));
    p.setOpacity(m_openness);
    p.drawPixmap(0, hh, m_snapshot);
}

void ZorviDisclosure::paintHeader(QPainter &p, const QRectF &r, const Theme &t, const HeaderLook &look) {
    if (look.hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.text, 0.05));
        p.drawRoundedRect(r, 14, 14);
    }
    if (look.focused)
        focusRing(p, r, 14, t);
    paintIcon(p, QRectF(r.left() + 12, r.center().y() - 12, 24, 24), look.icon, t.accentLight);
    // The 52 on the right is kept free for the arrow: at 360 wide the text ends at 308 and the
    // arrow spans 318 to 346.
    paintTitles(p, QRectF(r.left() + 50, r.top(), r.width() - 50 - 52, r.height()), t, look.title, look.subtitle);
    const QPointF c(r.right() - 28, r.center().y());
    p.save();
    // Moving the origin to the arrow's centre first makes it turn about its own middle; half open
    // is 90 degrees, open is 180. restore() then undoes both for later painting.
    p.translate(c);
    p.rotate(180.0 * look.turn);
    paintIcon(p, QRectF(-14, -14, 28, 28), QStringLiteral("expand_more"), t.textMuted);
    p.restore();
}

} // namespace zorvi
