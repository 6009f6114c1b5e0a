/*
 * Draws and assembles the small widgets of an arena view, plus an event filter that turns
 * overscrolling into a refresh call. Widgets that paint themselves read the theme on each paint
 * and just need a repaint when it changes, while those built from labels push fonts and colours
 * into them again through applyTheme. A challenge card keeps no answer of its own: clicks leave it
 * as signals, and the owner sends the resulting state back through setExpanded and display.
 * PullToRefresh stands apart from the widgets and shares no state with them. It watches a scroll
 * area's viewport and calls back once the user has pulled far enough past the top.
 */
#include "app/online/views/ArenaWidgets.h"

#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zorvi::arena {

namespace {

// Enough for widgets that look up their colours in paintEvent; child labels keep the colours they
// were given and need an applyTheme instead. Passing w as the context object ends the connection
// when the widget is destroyed, so the lambda never sees a dangling pointer.
void repaintOnThemeChange(QWidget *w, ThemeSource &themes) {
    QObject::connect(&themes, &ThemeSource::changed, w, [w] { w->update(); });
}

} // namespace

// ---- SectionChip

SectionChip::SectionChip(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_icon(icon) {
    setText(label);
    setAccessibleName(label);
    setCheckable(true); // reports its selection; the owner sets it
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    repaintOnThemeChange(this, themes);
}

void SectionChip::setSelected(bool selected) {
    // An unchanged value costs no repaint, so an owner can pass the current state on each refresh.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    update();
}

// The sum mirrors paintEvent: 14 before the icon, 20 for the icon, 8 between icon and text, 16 at
// the end. A label 60 wide gives a chip of 118; the text is then drawn from 42 in a box of 118 -
// 56 = 62, which leaves it 2 to spare. Change both places together, or the label gets clipped.
QSize SectionChip::sizeHint() const {
    return {QFontMetrics(m_themes.theme().labelFont()).horizontalAdvance(text()) + 14 + 20 + 8 + 16, 38};
}

void SectionChip::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the 1-wide outline on whole pixels. At the hinted height of 38
    // the shape is 37 high, so the radius of 18.5 makes the ends full half circles.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    QColor fill = m_selected ? withOpacity(Theme::arena.accent, t.dark ? 0.26 : 0.18) : t.card;
    if (isDown() || isHovered())
        fill = m_selected ? withOpacity(Theme::arena.accent, t.dark ? 0.34 : 0.26) : withOpacity(t.text, 0.06);
    p.setBrush(fill);
    p.setPen(QPen(m_selected ? withOpacity(Theme::arena.accent, 0.8) : t.cardOutline, 1));
    p.drawRoundedRect(r, radius, radius);
    if (showsFocusRing(this))
        paintFocusRing(p, r, radius, t.accent);
    paintIcon(p, QRectF(14, (height() - 20) / 2.0, 20, 20), m_icon, m_selected ? Theme::arena.accent : t.textMuted);
    p.setPen(t.text);
    p.setFont(t.labelFont());
    p.drawText(QRectF(42, 0, width() - 42 - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- PlayerRow

PlayerRow::PlayerRow(ThemeSource &themes, PlayerLine line, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_line(std::move(line)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The fill painted later is inset by 2 above and below, so it is 48 high and rows stacked
    // without spacing still show a gap of 4.
    setFixedHeight(52);
    // It stands on the board's card and paints the card's colour around its
    // rounded fill: opaque, so the card is not painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    describe();
    repaintOnThemeChange(this, themes);
}

// The row paints its texts itself and has no child labels, so this name is what a screen reader
// gets. Rank "3", name "Jana" and xp "120 XP" read as "3 Jana, 120 XP".
void PlayerRow::describe() {
    setAccessibleName(m_line.rank + QLatin1Char(' ') + m_line.name + QStringLiteral(", ") + m_line.xp);
}

void PlayerRow::setLine(PlayerLine line) {
    if (line == m_line)
        return;
    // The new line has to be stored before describe() runs, because describe() builds the
    // accessible name from m_line.
    m_line = std::move(line);
    describe();
    update();
}

namespace {

// Shared by the cached background, which draws the disc, and by paintEvent, which centres the
// initial in it, so the two can't drift apart. In a row 52 high the inset rectangle runs from 2 to
// 50, its centre is 26, and the avatar covers 9 to 43.
QRectF avatarIn(const QRectF &row) { return {56, row.center().y() - 17, 34, 34}; }

// A row's background as painted at a size in a theme: the card's colour it
// stands on, its rounded fill and the avatar's disc. All rows of that width
// share it: a row that comes in copies it rather than filling the two
// antialiased shapes again.
QPixmap rowBackground(const QWidget &row, bool isMe, const Theme &t) {
    const qreal ratio = row.devicePixelRatioF();
    const QColor fill = isMe ? withOpacity(Theme::arena.accent, 0.13) : t.card;
    const QColor disc = withOpacity(Theme::arena.accent, t.dark ? 0.35 : 0.22);
    // The key names each input that changes the pixels: size, pixel ratio and the three colours
    // with their alpha. The user's own row differs through its fill colour. Anything new that
    // affects the drawing has to join the key, or rows will pick up a pixmap painted for another
    // look.
    const QString key = QStringLiteral("zorvi-player-row-%1x%2@%3-%4-%5-%6")
                            .arg(row.width())
                            .arg(row.height())
                            .arg(ratio)
                            .arg(t.card.rgba(), 0, 16)
                            .arg(fill.rgba(), 0, 16)
                            .arg(disc.rgba(), 0, 16);
    QPixmap background;
    if (QPixmapCache::find(key, &background))
        return background;
    // The pixmap is allocated in device pixels: a 400 by 52 row at ratio 1.5 takes 600 by 78.
    // Setting the ratio before the painter opens lets the drawing below keep using the row's
    // logical coordinates.
    background = QPixmap(row.size() * ratio);
    background.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, and the row promises to cover its whole area, so the
    // corners outside the rounded fill need the card's colour too.
    background.fill(t.card);
    QPainter p(&background);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(row.rect()).adjusted(0, 2, 0, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 14, 14);
    p.setBrush(disc);
    p.drawEllipse(avatarIn(r));
    // Painting has to finish before the pixmap is handed to the cache and returned, since both
    // share its data.
    p.end();
    QPixmapCache::insert(key, background);
    // The local pixmap is returned whether or not the cache accepted it, so a full cache costs
    // speed but not the picture.
    return background;
}

} // namespace

// Lays the row out from both ends: rank and avatar from the left, zone mark and XP from the right,
// and the name gets what remains. With a width of 400 and an XP text 50 wide, the mark starts at
// 366 and the XP at 306; the name starts at 102 and has 306 - 12 - 102 = 192.
void PlayerRow::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.drawPixmap(0, 0, rowBackground(*this, m_line.isMe, t));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0, 2, 0, -2);

    // One colour serves both the rank and the mark, so they always agree. A row in neither zone
    // takes the normal text colour and the neutral mark.
    const QColor zone = m_line.zone == Zone::Up ? Theme::arena.up : m_line.zone == Zone::Down ? Theme::arena.down : t.text;
    p.setFont(Theme::font(15, 800));
    p.setPen(zone);
    p.drawText(QRectF(12, r.top(), 40, r.height()), Qt::AlignLeft | Qt::AlignVCenter, m_line.rank);

    const QRectF avatar = avatarIn(r);
    p.setPen(t.text);
    p.setFont(Theme::font(14, 800));
    p.drawText(avatar, Qt::AlignCenter, m_line.initial);

    const QString mark = m_line.zone == Zone::Up     ? QStringLiteral("arrow_upward")
                         : m_line.zone == Zone::Down ? QStringLiteral("arrow_downward")
                                                     : QStringLiteral("remove");
    const QRectF markRect(width() - 12 - 22, r.center().y() - 11, 22, 22);
    paintIcon(p, markRect, mark, zone);

    p.setFont(Theme::font(14, 700));
    // The XP text is measured with the font just set on the painter and is never shortened; a long
    // value takes its room from the name.
    const int xpWidth = QFontMetrics(p.font()).horizontalAdvance(m_line.xp);
    const QRectF xpRect(markRect.left() - 10 - xpWidth, r.top(), xpWidth, r.height());
    p.setPen(t.textMuted);
    p.drawText(xpRect, Qt::AlignRight | Qt::AlignVCenter, m_line.xp);

    const QFont nameFont = Theme::font(15, m_line.isMe ? 800 : 500);
    p.setFont(nameFont);
    p.setPen(t.text);
    const qreal nameLeft = avatar.right() + 12;
    // In a very narrow row the XP may reach past the start of the name; the width then stops at
    // zero instead of going negative.
    const qreal nameWidth = std::max<qreal>(0, xpRect.left() - 12 - nameLeft);
    // Measured with the same font that draws it, because the user's own name is bolder and
    // therefore wider.
    const QString name = QFontMetrics(nameFont).elidedText(m_line.name, Qt::ElideRight, int(nameWidth));
    p.drawText(QRectF(nameLeft, r.top(), nameWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
}

// ---- PersonRow

PersonRow::PersonRow(ThemeSource &themes, const QString &name, const QString &subtitle, bool avatar, QWidget *parent)
    : QWidget(parent), m_themes(themes) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 4, 0, 4);
    m_row->setSpacing(12);
    if (avatar) {
        auto *icon = new IconView(QStringLiteral("person"), 22, this);
        // The accent does not depend on the theme, so the colour is set once here and applyTheme
        // leaves the icon alone.
        icon->setColor(Theme::arena.accent);
        m_row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = makeLabel(this, name);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long names are cut, not widened
    m_subtitle = makeLabel(this, subtitle);
    // A hidden label takes no room in the layout, so a name without a subtitle is centred on the
    // row.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    // The stretch gives the texts all the spare width, which keeps buttons added later at the
    // right edge.
    m_row->addLayout(texts, 1);
    setAccessibleName(name);
    connect(&themes, &ThemeSource::changed, this, &PersonRow::applyTheme);
    applyTheme();
}

// Buttons line up after the texts in the order of the calls. The row owns the button but connects
// nothing to it, so the caller attaches the action through the returned pointer. The accessible
// name joins tooltip and person, as in "Odebrat: Jana", because the same tooltip may appear on
// several rows.
IconButton *PersonRow::addButton(const QString &icon, const QString &tooltip, const QColor &color) {
    auto *button = new IconButton(m_themes, icon, tooltip, this);
    button->setColor(color);
    button->setAccessibleName(tooltip + QStringLiteral(": ") + m_name->text());
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    m_buttons.append(button);
    return button;
}

QString PersonRow::name() const { return m_name->text(); }

void PersonRow::applyTheme() {
    const Theme &t = m_themes.theme();
    m_name->setFont(Theme::font(15, 700));
    setLabelColor(m_name, t.text);
    m_subtitle->setFont(t.bodySmallFont());
    setLabelColor(m_subtitle, t.textMuted);
}

// ---- ChoiceOption

ChoiceOption::ChoiceOption(ThemeSource &themes, const QString &text, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes) {
    setText(text);
    setAccessibleName(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    // The left margin keeps the text clear of the circle that paintEvent draws: it starts at 16
    // and is 20 wide, which leaves 12 before the text at 48.
    row->setContentsMargins(48, 10, 14, 10);
    m_text = makeLabel(this, text);
    m_text->setWordWrap(true);
    // The label covers most of the button; without this, the mouse would meet the label instead of
    // the option underneath.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setMinimumHeight(24);
    row->addWidget(m_text);
    connect(&themes, &ThemeSource::changed, this, &ChoiceOption::applyTheme);
    applyTheme();
}

void ChoiceOption::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    update();
}

QString ChoiceOption::choiceText() const { return m_text->text(); }

void ChoiceOption::changeEvent(QEvent *e) {
    // The text colour is stored in the label, not looked up while painting, so enabling or
    // disabling the option has to set it again.
    if (e->type() == QEvent::EnabledChange)
        applyTheme();
    Hoverable<QAbstractButton>::changeEvent(e);
}

void ChoiceOption::applyTheme() {
    const Theme &t = m_themes.theme();
    m_text->setFont(t.bodyFont());
    setSteadyLabelColor(m_text, isEnabled() ? t.text : withOpacity(t.text, 0.6));
    // The fill and the circle are painted by the option itself, and changing the label does not
    // redraw them.
    update();
}

void ChoiceOption::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = m_selected ? withOpacity(Theme::arena.accent, 0.14) : t.inputFill;
    // A disabled option gives no hover or press feedback, but a selected one keeps its tinted
    // fill, so the choice stays readable while answering is locked.
    if (isEnabled() && (isDown() || isHovered()))
        fill = withOpacity(Theme::arena.accent, m_selected ? 0.22 : 0.1);
    p.setPen(m_selected ? QPen(withOpacity(Theme::arena.accent, 0.7), 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 14, 14);
    if (showsFocusRing(this))
        paintFocusRing(p, r, 14, t.accent);
    // Being disabled outranks being selected here: a locked choice keeps its dot, but in the faded
    // colour instead of the accent.
    const QColor mark = !isEnabled() ? withOpacity(t.textMuted, 0.6) : m_selected ? Theme::arena.accent : t.textMuted;
    const QRectF circle(16, height() / 2.0 - 10, 20, 20);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mark, 2));
    // The pen is 2 wide, so an inset of 1 keeps the ring within its 20 by 20 box. The dot below is
    // inset by 5, making it 10 across with a gap of 3 to the ring.
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        p.drawEllipse(circle.adjusted(5, 5, -5, -5));
    }
}

// ---- ChallengeCard

// The round badge of a challenge: a check mark when solved, else a code symbol.
namespace {

// The header of a challenge card: one button for the mouse, the keyboard and
// accessibility, with its texts laid out inside.
class ChallengeHeader : public Hoverable<QAbstractButton> {
public:
    ChallengeHeader(ThemeSource &themes, QWidget *parent) : Hoverable<QAbstractButton>(parent), m_themes(themes) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        repaintOnThemeChange(this, themes);
    }
    // The card installs the layout after constructing the header, so the size methods fall back to
    // fixed values until it exists.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 64); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(100, 64); }
    // The question wraps, so the header's height depends on its width. Passing the layout's answer
    // on lets the card grow when a narrow window breaks the question into more lines.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout() ? layout()->totalHeightForWidth(w) : 64; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isDown() || isHovered()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(t.text, isDown() ? 0.08 : 0.04));
            p.drawRoundedRect(r, t.cardRadius - 1, t.cardRadius - 1);
        }
        if (showsFocusRing(this))
            paintFocusRing(p, r, t.cardRadius - 1, t.accent);
    }
    // QAbstractButton reacts to Space by itself; pressOnEnter is tried first, and keys it does not
    // take go on to the base class.
    void keyPressEvent(QKeyEvent *e) override {
        if (!pressOnEnter(this, e))
            Hoverable<QAbstractButton>::keyPressEvent(e);
    }

private:
    // Held by reference, so the theme source must outlive the header.
    ThemeSource &m_themes;
};

} // namespace

// Builds the whole card at once, with the body hidden. The badge and the texts are filled from the
// challenge here and no method below replaces them, so a challenge that becomes solved needs a new
// card.
ChallengeCard::ChallengeCard(ThemeSource &themes, const Challenge &challenge, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_challenge(challenge) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new Card(themes, this);
    outer->addWidget(m_card);
    auto *col = new QVBoxLayout(m_card);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(0);

    m_header = new ChallengeHeader(themes, m_card);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(14);
    // A disc in the accent with the code icon; a solved one in green with a check.
    m_badge = new TintedBox({.fillOpacity = 0.2,
                             .radius = -1,
                             .icon = challenge.solved ? QStringLiteral("check") : QStringLiteral("code"),
                             .iconSize = 22},
                            m_header);
    m_badge->setFixedSize(40, 40);
    m_badge->setColor(challenge.solved ? Theme::arena.up : Theme::arena.accent);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_question = makeLabel(m_header, challenge.question);
    m_question->setWordWrap(true);
    m_subtitle = makeLabel(m_header, challenge.category + QStringLiteral(" • ") +
                                         (challenge.solved ? QStringLiteral("Splněno") : QStringLiteral("+20 XP")));
    // The texts lie on top of the header button; letting the mouse through makes a click on them
    // count as a click on the header.
    for (QLabel *label : {m_question, m_subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(m_question);
    texts->addWidget(m_subtitle);
    m_chevron = new IconView(QStringLiteral("expand_more"), 24, m_header);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_header->setAccessibleName(challenge.question);
    // The card only reports the click. It opens or closes when the owner answers with setExpanded,
    // which leaves the owner free to close other cards as well.
    connect(m_header, &QAbstractButton::clicked, this, &ChallengeCard::toggled);
    col->addWidget(m_header);

    m_body = new QWidget(m_card);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(16, 4, 16, 16);
    body->setSpacing(8);
    for (qsizetype i = 0; i < challenge.choices.size(); ++i) {
        auto *option = new ChoiceOption(themes, challenge.choices.at(i), m_body);
        // The index is captured by value and follows the order of the challenge's choices, so the
        // third option emits 2. It matches the option's place in m_options, which display() relies
        // on to mark the choice.
        connect(option, &QAbstractButton::clicked, this, [this, i] { emit picked(int(i)); });
        body->addWidget(option);
        m_options.append(option);
    }
    m_note = makeLabel(m_body, QStringLiteral("Pro ligové XP se nejdřív připoj do Areny."));
    m_note->setWordWrap(true);
    body->addWidget(m_note);
    m_check = new FilledButton(themes, QStringLiteral("Ověřit odpověď"), QStringLiteral("task_alt"), m_body);
    m_check->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_check, &QPushButton::clicked, this, &ChallengeCard::checkRequested);
    body->addWidget(m_check, 0, Qt::AlignRight);
    col->addWidget(m_body);
    m_body->setVisible(false);

    connect(&themes, &ThemeSource::changed, this, &ChallengeCard::applyTheme);
    applyTheme();
}

void ChallengeCard::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_chevron->setIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    m_header->setAccessibleDescription(expanded ? QStringLiteral("Rozbaleno") : QStringLiteral("Sbaleno"));
}

// Applies the owner's state to the body and should follow construction, because the constructor
// leaves both the note and the check button unhidden within the body. Someone not opted in sees
// the note and locked options; a solved challenge loses its check button; while busy, the button
// stays visible but disabled.
void ChallengeCard::display(const Look &look) {
    const bool canPick = !m_challenge.solved && !look.busy && look.optedIn;
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        // At most one option matches, and without a choice all are cleared. The click itself does
        // not decide the mark; the owner's next call does.
        m_options[i]->setSelected(look.chosen && *look.chosen == int(i));
        m_options[i]->setEnabled(canPick);
    }
    m_note->setVisible(!look.optedIn);
    m_check->setVisible(!m_challenge.solved && look.optedIn);
    // The range test covers an index that fits no option. With four options, 0 to 3 enable the
    // button, while -1 or 4 leave it disabled with nothing marked.
    m_check->setEnabled(!look.busy && look.chosen.has_value() && *look.chosen >= 0 &&
                        *look.chosen < int(m_options.size()));
}

void ChallengeCard::applyTheme() {
    const Theme &t = m_themes.theme();
    m_question->setFont(t.titleFont());
    setSteadyLabelColor(m_question, t.text);
    m_subtitle->setFont(t.bodySmallFont());
    // A factor of 100 leaves the green as it is on dark themes; 135 darkens it for light ones,
    // where the plain green would stand out less from the background.
    setSteadyLabelColor(m_subtitle, m_challenge.solved ? Theme::arena.up.darker(t.dark ? 100 : 135) : t.textMuted);
    m_chevron->setColor(t.textMuted);
    m_note->setFont(t.bodySmallFont());
    setLabelColor(m_note, t.textMuted);
}

// ---- PullToRefresh

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, std::function<void()> onPull)
    : QObject(area), m_area(area), m_onPull(std::move(onPull)) {
    // A scroll area receives its wheel and mouse input on the viewport, so the filter sits there.
    // The area is also this object's parent and deletes it along with itself.
    area->viewport()->installEventFilter(this);
}

bool PullToRefresh::atTop() const {
    const QScrollBar *bar = m_area->verticalScrollBar();
    // Content shorter than the view has nothing to scroll and so counts as being at the top.
    return bar->value() <= bar->minimum();
}

// The state is settled before the callback runs, so events handled during the callback can't start
// a second pull. The callback must not be empty, since calling an empty std::function throws.
void PullToRefresh::pull() {
    m_pulledThisGesture = true;
    m_overscroll = 0;
    m_onPull();
}

// Wheel events are only observed and always passed on, so scrolling works as usual. A left press
// at the top is different: it is consumed, along with its moves and release.
bool PullToRefresh::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_area->viewport())
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->phase() == Qt::ScrollBegin || wheel->phase() == Qt::ScrollEnd) {
            // A touchpad's gesture: one pull from its beginning to its end.
            m_overscroll = 0;
            m_pulledThisGesture = false;
            return false;
        }
        // The angle is preferred, and the pixel distance is used when the device reports no
        // vertical angle. A positive value means scrolling up.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        // Scrolling down or being away from the top starts the count over. The filter runs before
        // the area scrolls, so the step that first reaches the top does not count yet.
        if (delta <= 0 || !atTop()) {
            m_overscroll = 0;
            return false;
        }
        if (wheel->phase() == Qt::NoScrollPhase)
            m_pulledThisGesture = false; // a wheel has no gestures: every full notch counts
        // Small steps add up until they reach wheelDistance. For a plain wheel, the reset of this
        // sum in pull() is what separates one pull from the next; on a touchpad, the flag blocks
        // further pulls until the gesture ends.
        m_overscroll += delta;
        if (m_overscroll >= wheelDistance && !m_pulledThisGesture)
            pull();
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && atTop()) {
            // The global position keeps the measured distance independent of where the viewport
            // sits in the window.
            m_dragFrom = mouse->globalPosition();
            m_pulledThisGesture = false;
            return true; // the drag's moves come here
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only downward movement counts, since moving up makes the difference negative. The pull
        // fires while the button is still held, and the flag keeps further moves of the same drag
        // from firing it again.
        if (m_dragFrom && (mouse->buttons() & Qt::LeftButton) && !m_pulledThisGesture &&
            mouse->globalPosition().y() - m_dragFrom->y() >= dragDistance)
            pull();
        // Moves stay consumed until the release, even after the pull has fired.
        return bool(m_dragFrom);
    }
    case QEvent::MouseButtonRelease:
        if (m_dragFrom) {
            // Forgetting the start point ends the drag; without it, later moves would still be
            // swallowed.
            m_dragFrom.reset();
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace zorvi::arena
