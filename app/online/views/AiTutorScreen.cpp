/*
 * Builds and runs a chat page on which a learner puts questions to a tutor service. A question
 * typed in the field, or placed there by a prompt chip, goes through send(), which shows it, marks
 * the page busy, awaits tutor::ask and shows the reply or an error text. Messages reach the page
 * through append(), which stores them in m_messages and adds a bubble, so the list and the column
 * stay in step. m_busy is what holds back a second question, and refresh() carries it over to the
 * widgets. The smaller widgets read the current theme at paint time and repaint when ThemeSource
 * reports a change.
 */
#include "app/online/views/AiTutorScreen.h"

#include "app/core/AppState.h"
#include "app/online/TutorClient.h"
#include "app/platform/ZorviError.h"
#include "app/ui/views/BusyLine.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace zorvi {

namespace tutor {

namespace {

constexpr int inputPadX = 16;
constexpr int inputPadY = 10;
constexpr int bubblePadX = 14;
constexpr int bubblePadY = 10;

const QString loginFirst =
    QStringLiteral("Pro otázky na AI se nejprve přihlas v záložce Účet. Nápověda k lekci funguje i offline.");
const QString stripLoggedOut = QStringLiteral("Pro online dotazy se přihlas. Nápovědu k lekci můžeš používat i offline.");
const QString stripLoggedIn =
    QStringLiteral("Ptej se na zadání, chyby nebo vysvětlení. AI může udělat chybu, svůj kód vždy vyzkoušej.");

// The widget is also the context object of the connection, so the connection ends with the widget
// and the lambda cannot run on a deleted pointer.
void keepThemed(QWidget *w, ThemeSource &themes) {
    QObject::connect(&themes, &ThemeSource::changed, w, [w] { w->update(); });
}

// The round filled button that sends the question.
class SendButton : public Hoverable<QAbstractButton> {
public:
    SendButton(ThemeSource &themes, QWidget *parent) : Hoverable<QAbstractButton>(parent), m_themes(themes) {
        setToolTip(QStringLiteral("Odeslat dotaz"));
        // The button shows only an icon, so this name is what a screen reader can announce.
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        keepThemed(this, themes);
    }
    QSize sizeHint() const override { return {48, 48}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 leaves room for the outer focus ring. At 48 by 48 the disc is 44 wide;
        // the ring's path lies 1 outside it and its pen of 2 fills exactly the space between the
        // disc and the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor fill = t.dark ? t.accentLight : t.accent;
        // The order of the tests sets the priority: disabled wins over pressed, and pressed wins
        // over hovered.
        if (!isEnabled())
            fill = withOpacity(t.text, 0.12);
        else if (isDown())
            fill = fill.darker(115);
        else if (isHovered())
            fill = fill.lighter(108);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        const QColor icon = isEnabled() ? t.onAccentFill : withOpacity(t.text, 0.38);
        if (showsFocusRing(this)) {
            // As on the kit's filled buttons: the ring outside, and one in the
            // icon's colour inside where the fill is as light as the ring.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(t.focusRing, 2));
            p.drawEllipse(r.adjusted(-1, -1, 1, 1));
            // The inner ring's path lies 2 inside the disc, so its pen covers the band from 1 to 3
            // within the edge and a thin line of the fill stays visible around it.
            p.setPen(QPen(icon, 2));
            p.drawEllipse(r.adjusted(2, 2, -2, -2));
        }
        // Insetting the disc of 44 by 12 on each side leaves an icon of 20 by 20.
        paintIcon(p, r.adjusted(12, 12, -12, -12), QStringLiteral("send"), icon);
    }
    void keyPressEvent(QKeyEvent *e) override {
        // A key that pressOnEnter does not report as handled goes on to the base class, so the
        // usual button keys such as Space keep working.
        if (!pressOnEnter(this, e))
            Hoverable<QAbstractButton>::keyPressEvent(e);
    }

private:
    ThemeSource &m_themes;
};

// The pill that names the open lesson.
class LessonChip : public QWidget {
public:
    LessonChip(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) { keepThemed(this, themes); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on its path, so the half pixel inset puts the outline on
        // whole pixels and keeps it inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.cardOutline, 1));
        p.setBrush(t.card);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    ThemeSource &m_themes;
};

} // namespace

// ---- QuestionInput

QuestionInput::QuestionInput(ThemeSource &themes, QWidget *parent) : QTextEdit(parent), m_themes(themes) {
    // Pasted or dropped formatting is dropped here, so the text that is measured and sent is the
    // text that is seen.
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next control instead of putting a tab character into the question.
    setTabChangesFocus(true);
    setPlaceholderText(QStringLiteral("Zeptej se na chybu nebo lekci…"));
    setAccessibleName(placeholderText());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Neither the viewport nor the field fills its background, so the rounded fill that InputFrame
    // paints beneath shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    themeScrollArea(this);
    // The limit hangs on contentsChange because only that signal tells where the text came in and
    // how much. contentsChanged carries no position and serves just to refit the height.
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { keepWithinLimit(position, added); });
    connect(document(), &QTextDocument::contentsChanged, this, &QuestionInput::fitHeight);
    connect(&themes, &ThemeSource::changed, this, &QuestionInput::applyTheme);
    applyTheme();
    fitHeight();
}

// Sets the font and colours again for the current theme. The base colour is transparent for the
// same reason as the unfilled viewport: an opaque one would cover the frame's fill.
void QuestionInput::applyTheme() {
    const Theme &t = m_themes.theme();
    setFont(t.bodyFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Text, t.text);
    pal.setColor(QPalette::PlaceholderText, t.textMuted);
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, withOpacity(t.accent, 0.35));
    pal.setColor(QPalette::HighlightedText, t.text);
    setPalette(pal);
    viewport()->update();
    update();
}

void QuestionInput::keepWithinLimit(int position, int added) {
    // The document counts one more character than the text (its closing paragraph).
    const int excess = document()->characterCount() - 1 - maxQuestionLength;
    // Removals report nothing added and are left alone, as is text within the limit.
    if (excess <= 0 || added <= 0)
        return;
    // What went over the limit is cut from the end of what just came in.
    QTextCursor cut(document());
    const int end = position + added;
    // With a limit of 800, a text of 790 and 30 characters pasted at 100, the excess is 20 and the
    // end is 130. Characters 110 to 130 go, so the first 10 pasted ones and all the older text
    // stay. The qMax keeps the cut from reaching back into text that stood before the insertion.
    cut.setPosition(qMax(position, end - excess));
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

// Derives the height from the laid out document, so wrapped lines count as well as typed ones.
// With a margin of 4 and a line of 20, a document 48 high gives (48 - 8) / 20 = 2 lines and a hint
// of 48. Taking off 0.01 before rounding up keeps a tiny fraction above 2 from counting as a third
// line. The result stays within 1 to 4 lines; longer text scrolls.
QSize QuestionInput::sizeHint() const {
    const QFontMetrics fm(font());
    const int line = fm.lineSpacing();
    const qreal documentHeight = document()->size().height();
    const int lines = qBound(1, int(std::ceil((documentHeight - 2 * document()->documentMargin()) / line - 0.01)), 4);
    return {240, lines * line + int(2 * document()->documentMargin())};
}

void QuestionInput::fitHeight() {
    const int height = sizeHint().height();
    // setFixedHeight can lead to resizeEvent, which calls this method again. The comparison ends
    // that loop once the height fits.
    if (height != this->height())
        setFixedHeight(height);
}

// A new width wraps the text anew and may change the number of lines. The base class goes first
// because it lays the document out at the new width, and fitHeight() measures that layout.
void QuestionInput::resizeEvent(QResizeEvent *e) {
    QTextEdit::resizeEvent(e);
    fitHeight();
}

void QuestionInput::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Shift is tested first, so it breaks the line even when held together with other
        // modifiers.
        if (e->modifiers() & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        // Enter on the numeric keypad carries KeypadModifier, so that flag is masked out and both
        // keys submit. Enter with Ctrl or Alt falls through to the base class.
        if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A held key submits once; its repeats are swallowed without adding line breaks.
            if (!e->isAutoRepeat())
                emit submitted();
            return;
        }
    }
    QTextEdit::keyPressEvent(e);
}

// A parent widget is a precondition of both focus handlers, since it is the parent that gets
// repainted.
void QuestionInput::focusInEvent(QFocusEvent *e) {
    QTextEdit::focusInEvent(e);
    parentWidget()->update(); // the frame shows the focus
}

void QuestionInput::focusOutEvent(QFocusEvent *e) {
    QTextEdit::focusOutEvent(e);
    parentWidget()->update();
}

// ---- InputFrame

InputFrame::InputFrame(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keepThemed(this, themes);
}

// The field is handed over after construction because it needs this frame as its parent and so has
// to be created second. Call this once, as it installs the frame's layout.
void InputFrame::hold(QuestionInput *input) {
    m_input = input;
    auto *layout = new QVBoxLayout(this);
    // QTextDocument's default margin of 4 supplies the rest of the padding, so the text begins 16
    // from the side and 10 from the top of the frame.
    layout->setContentsMargins(inputPadX - 4, inputPadY - 4, inputPadX - 4, inputPadY - 4);
    layout->addWidget(input);
}

void InputFrame::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // m_input is null until hold() has run; the frame then paints without a ring.
    const bool focused = m_input && m_input->hasFocus();
    p.setPen(focused ? QPen(t.focusRing, 2) : Qt::NoPen);
    p.setBrush(t.inputFill);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), t.inputRadius, t.inputRadius);
}

// ---- Chip

Chip::Chip(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_icon(icon) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    keepThemed(this, themes);
}

// The fixed part is 58: 14 before the icon, 26 for the icon of 18 and its gap of 8, 12 at the end
// and 6 to spare. A label 100 wide gives a chip of 158, in which paintEvent has 106 for the text,
// so nothing is elided at this size.
QSize Chip::sizeHint() const {
    return {QFontMetrics(m_themes.theme().labelFont()).horizontalAdvance(text()) + 26 + 32, 36};
}

void Chip::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = r.height() / 2;
    p.setPen(QPen(isEnabled() ? t.cardOutline : withOpacity(t.cardOutline, 0.5), 1));
    // Pressed outranks hovered, and a disabled chip shows no hover tint.
    p.setBrush(isDown() ? withOpacity(t.accent, 0.2) : isHovered() && isEnabled() ? withOpacity(t.accent, 0.1) : t.card);
    p.drawRoundedRect(r, radius, radius);
    if (showsFocusRing(this))
        paintFocusRing(p, r, radius, t.focusRing);
    const QColor color = isEnabled() ? t.text : withOpacity(t.text, 0.38);
    const QColor iconColor = isEnabled() ? (t.dark ? t.accentLight : t.accent) : color;
    const QFontMetrics fm(t.labelFont());
    const qreal x = 14;
    paintIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), m_icon, iconColor);
    p.setFont(t.labelFont());
    p.setPen(color);
    p.drawText(QRectF(x + 26, 0, width() - x - 26 - 12, height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, width() - int(x) - 26 - 12));
}

void Chip::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QAbstractButton>::keyPressEvent(e);
}

// ---- CheckRow

CheckRow::CheckRow(ThemeSource &themes, const QString &title, const QString &subtitle, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_subtitle(subtitle) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    keepThemed(this, themes);
}

QSize CheckRow::sizeHint() const { return {320, 52}; }

void CheckRow::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isHovered() || showsFocusRing(this)) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.text, 0.05));
        p.drawRoundedRect(r, 12, 12);
    }
    if (showsFocusRing(this))
        paintFocusRing(p, r, 12, t.focusRing);
    const QColor accent = t.dark ? t.accentLight : t.accent;
    // The box spans 8 to 28, so the texts start at 42. In a row 320 wide that leaves them 320 - 42
    // - 8 = 270 before they are elided.
    const QRectF box(8, (height() - 20) / 2.0, 20, 20);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(box, 4, 4);
        paintIcon(p, box.adjusted(1, 1, -1, -1), QStringLiteral("check"), t.onAccentFill);
    } else {
        p.setPen(QPen(t.textMuted, 2));
        p.setBrush(Qt::NoBrush);
        // A pen of 2 on a path inset by 1 reaches the same outer edge as the filled box, so the
        // box keeps its size of 20 when toggled.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    const qreal x = box.right() + 14;
    const qreal w = width() - x - 8;
    p.setPen(t.text);
    p.setFont(Theme::font(14, 600));
    p.drawText(QRectF(x, 6, w, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, int(w)));
    p.setPen(t.textMuted);
    p.setFont(t.bodySmallFont());
    p.drawText(QRectF(x, 27, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(m_subtitle, Qt::ElideRight, int(w)));
}

void CheckRow::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QAbstractButton>::keyPressEvent(e);
}

// ---- Bubble

Bubble::Bubble(ThemeSource &themes, const TutorMessage &message, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_fromUser(message.fromUser) {
    m_label = makeLabel(this, message.text);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_label->setFocusPolicy(Qt::ClickFocus);
    m_label->setAccessibleName(message.fromUser ? QStringLiteral("Tvoje otázka") : QStringLiteral("Zorvi! AI"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the text wraps, so the column's layout has to ask heightForWidth()
    // instead of relying on a fixed hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&themes, &ThemeSource::changed, this, &Bubble::applyTheme);
    applyTheme();
}

void Bubble::applyTheme() {
    const Theme &t = m_themes.theme();
    m_label->setFont(t.bodyFont());
    setLabelColor(m_label, m_fromUser ? t.onAccentFill : t.text);
    update();
}

// The one source of the bubble's geometry: the layout height, the label's place and the painted
// shape all come from here and must keep doing so to agree. At a width of 800 the room for text is
// 650 - 28 = 622. Text that needs 100 gives a bubble of 128, placed at x 672 for the learner and
// at 0 for the tutor. The room never falls below 40, and the height never below one line, even for
// an empty text.
QRect Bubble::bubbleRect(int width) const {
    const int room = qMax(40, qMin(maxWidth, width) - 2 * bubblePadX);
    const QFontMetrics fm(m_label->font());
    const int natural = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, m_label->text()).width() + 2;
    const int textWidth = qMin(room, natural);
    const int textHeight = m_label->heightForWidth(textWidth);
    const int w = textWidth + 2 * bubblePadX;
    const int h = qMax(textHeight, fm.lineSpacing()) + 2 * bubblePadY;
    return {m_fromUser ? width - w : 0, 0, w, h};
}

int Bubble::heightForWidth(int width) const { return bubbleRect(width).height(); }

QSize Bubble::sizeHint() const { return {maxWidth, heightForWidth(maxWidth)}; }

// The label is in no layout, so it is placed by hand. Taking the padding off again returns the
// text size that bubbleRect() measured.
void Bubble::resizeEvent(QResizeEvent *) {
    const QRect r = bubbleRect(width());
    m_label->setGeometry(r.adjusted(bubblePadX, bubblePadY, -bubblePadX, -bubblePadY));
}

void Bubble::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(bubbleRect(width())).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_fromUser) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.dark ? t.accentLight : t.accent);
    } else {
        p.setPen(QPen(t.cardOutline, 1));
        p.setBrush(t.card);
    }
    p.drawRoundedRect(r, 18, 18);
}

} // namespace tutor

using tutor::Bubble;

const QString &AiTutorScreen::greeting() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QString text = QStringLiteral("Ahoj! Jsem AI pomocník Zorvi!. Můžu ti vysvětlit kód, poradit s chybou "
                                               "nebo dát nápovědu. Nejdřív mi zkus říct, s čím potřebuješ pomoci.");
    return text;
}

AiTutorScreen::AiTutorScreen(const Ui &ui, std::optional<Lesson> lesson, CodeFiles *files, QWidget *parent)
    : Screen(ui, parent), m_lesson(std::move(lesson)), m_files(files) {
    ThemeSource &themes = ui.themes();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const BackBar backBar = makeBackBar(themes, QStringLiteral("Zorvi! AI"), this);
    m_bar = backBar.bar;
    m_back = backBar.back;
    m_title = backBar.title;
    m_sparkle = new IconView(QStringLiteral("auto_awesome"), 24, m_bar);
    backBar.row->insertWidget(2, m_sparkle); // before the title
    backBar.row->insertSpacing(3, 8);
    connect(m_back, &QAbstractButton::clicked, this, [this] { this->ui().pages().pop(this); });
    outer->addWidget(m_bar);

    m_stripBox = new QWidget(this);
    auto *stripRow = new QHBoxLayout(m_stripBox);
    stripRow->setContentsMargins(20, 8, 20, 8);
    m_strip = makeLabel(m_stripBox);
    m_strip->setWordWrap(true);
    m_strip->setAlignment(Qt::AlignCenter);
    stripRow->addWidget(m_strip);
    outer->addWidget(m_stripBox);

    // The body: centred, at most 840 wide.
    auto *bodyRow = new QHBoxLayout;
    bodyRow->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    body->setMaximumWidth(bodyMaxWidth);
    // The side stretches have factor 0, so the body takes the width first. On a page 1000 wide it
    // stops at 840, and the other 160 are split into 80 on each side.
    bodyRow->addStretch(0);
    bodyRow->addWidget(body, 1);
    bodyRow->addStretch(0);
    outer->addLayout(bodyRow, 1);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(10);

    // Without a lesson the chip and its parts stay null, which applyTheme() checks before it
    // touches them.
    if (m_lesson) {
        m_lessonChip = new tutor::LessonChip(themes, body);
        auto *chipRow = new QHBoxLayout(m_lessonChip);
        chipRow->setContentsMargins(12, 6, 14, 6);
        chipRow->setSpacing(8);
        m_lessonIcon = new IconView(QStringLiteral("menu_book"), 18, m_lessonChip);
        m_lessonText = makeLabel(m_lessonChip, QStringLiteral("Aktuální lekce: ") + m_lesson->title);
        m_lessonText->setMinimumWidth(1); // a long title is cut at a narrow width (the tooltip has it whole)
        m_lessonChip->setToolTip(m_lessonText->text());
        chipRow->addWidget(m_lessonIcon);
        chipRow->addWidget(m_lessonText, 1);
        col->addWidget(m_lessonChip, 0, Qt::AlignLeft);
    }

    m_conversation = makeVerticalScrollArea(body);
    themeScrollArea(m_conversation);
    auto *list = new QWidget;
    m_bubbleColumn = new QVBoxLayout(list);
    m_bubbleColumn->setContentsMargins(0, 4, 6, 4);
    m_bubbleColumn->setSpacing(10);
    // This stretch must remain the last item: it holds a short conversation at the top, and
    // append() counts on it when choosing where to insert.
    m_bubbleColumn->addStretch(1);
    m_conversation->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on
    col->addWidget(m_conversation, 1);

    m_busyLine = new BusyLine(themes, QStringLiteral("AI odpovídá"), body);
    col->addWidget(m_busyLine);

    // The row exists only when there are files to attach. It starts unchecked, and m_attachCode
    // changes only through its toggled signal, so code is sent only after the learner switches it
    // on.
    if (m_files) {
        m_attach = new tutor::CheckRow(themes, QStringLiteral("Přiložit aktuální kód k dotazu"),
                                       QStringLiteral("Kód se odešle AI pouze po zapnutí této volby."), body);
        connect(m_attach, &QAbstractButton::toggled, this, [this](bool on) { m_attachCode = on; });
        col->addWidget(m_attach);
    }

    auto *chips = new QScrollArea(body);
    chips->setFrameShape(QFrame::NoFrame);
    chips->setWidgetResizable(true);
    chips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chips->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    themeScrollArea(chips);
    // Has to exist before the chips are made, because _promptChip() uses it as their parent.
    m_chipRow = new QWidget;
    auto *chipLayout = new QHBoxLayout(m_chipRow);
    chipLayout->setContentsMargins(0, 2, 0, 2);
    chipLayout->setSpacing(8);
    m_explainChip = _promptChip(QStringLiteral("Vysvětli mi to"), QStringLiteral("lightbulb_outline"),
                                QStringLiteral("Vysvětli mi toto téma jednoduše na krátkém příkladu."));
    m_mistakeChip = _promptChip(QStringLiteral("Poradit s chybou"), QStringLiteral("bug_report"),
                                QStringLiteral("Jaké jsou nejčastější chyby v tomto tématu? Ukaž příklad opravy."));
    auto *tip = new tutor::Chip(themes, QStringLiteral("wifi_off"), QStringLiteral("Tip offline"), m_chipRow);
    connect(tip, &QAbstractButton::clicked, this, &AiTutorScreen::localHint);
    // The offline tip is in this list for chip() to find, but it has no member of its own and
    // refresh() never disables it.
    m_chips = {m_explainChip, m_mistakeChip, tip};
    for (QAbstractButton *chip : m_chips)
        chipLayout->addWidget(chip);
    chipLayout->addStretch(1);
    chips->setWidget(m_chipRow);
    m_chipRow->setAutoFillBackground(false); // setWidget turned it on
    // Measured once the chips are in the row, or their height would be missing. Chips of 36 with
    // margins of 2 above and below make 40, and the area gets 52.
    chips->setFixedHeight(m_chipRow->sizeHint().height() + 12);
    col->addWidget(chips);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(10);
    auto *inputFrame = new tutor::InputFrame(themes, body);
    m_input = new tutor::QuestionInput(themes, inputFrame);
    inputFrame->hold(m_input);
    // The returned task is dropped on purpose. A QCoro task starts at once and runs on after its
    // task object is gone, so the answer still arrives.
    connect(m_input, &tutor::QuestionInput::submitted, this, [this] { send(); });
    m_send = new tutor::SendButton(themes, body);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    inputRow->addWidget(inputFrame, 1, Qt::AlignBottom);
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    col->addLayout(inputRow);

    m_scroll = new QVariantAnimation(this);
    m_scroll->setDuration(250);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_conversation->verticalScrollBar()->setValue(value.toInt()); });

    // These calls come last because they use widgets created above. The greeting takes the same
    // path as other messages, which makes it the first entry of m_messages.
    append(false, greeting());
    connect(&themes, &ThemeSource::changed, this, &AiTutorScreen::applyTheme);
    applyTheme();
    refresh();
    // Focus given to the page goes to the question field.
    setFocusProxy(m_input);
}

AiTutorScreen::~AiTutorScreen() = default;

QAbstractButton *AiTutorScreen::_promptChip(const QString &label, const QString &icon, const QString &prompt) {
    auto *chip = new tutor::Chip(ui().themes(), icon, label, m_chipRow);
    // A prompt replaces whatever stood in the field and then follows the same path as a typed
    // question, so without a session it stays there for after the login. The chip is disabled
    // while busy; otherwise a click would overwrite a draft that send() then refuses.
    connect(chip, &QAbstractButton::clicked, this, [this, prompt] {
        m_input->setPlainText(prompt);
        m_input->moveCursor(QTextCursor::End);
        send();
    });
    return chip;
}

// The closing stretch has no widget, and the cast of its null pointer gives null, so it is
// skipped. Bubble has no Q_OBJECT macro, hence dynamic_cast and not qobject_cast.
QList<Bubble *> AiTutorScreen::bubbles() const {
    QList<Bubble *> found;
    for (int i = 0; i < m_bubbleColumn->count(); ++i)
        if (auto *bubble = dynamic_cast<Bubble *>(m_bubbleColumn->itemAt(i)->widget()))
            found.append(bubble);
    return found;
}

QWidget *AiTutorScreen::busyBar() const { return m_busyLine; }

// Compares the whole visible label and returns null when no chip carries it.
QAbstractButton *AiTutorScreen::chip(const QString &label) const {
    for (QAbstractButton *c : m_chips)
        if (c->text() == label)
            return c;
    return nullptr;
}

void AiTutorScreen::applyTheme() {
    const Theme &t = ui().theme();
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, t.appBarTitle);
    m_title->setPalette(tp);
    m_sparkle->setColor(t.dark ? t.accentLight : t.accent);
    m_strip->setFont(t.bodySmallFont());
    setLabelColor(m_strip, t.textMuted);
    if (m_lessonChip) {
        m_lessonText->setFont(t.labelFont());
        setLabelColor(m_lessonText, t.text);
        m_lessonIcon->setColor(t.dark ? t.accentLight : t.accent);
    }
    update();
}

// Brings the widgets in line with the session and m_busy, so it has to be called after either
// changes. The question field and the offline tip stay usable while an answer is pending.
void AiTutorScreen::refresh() {
    const bool loggedIn = bool(ui().state().token());
    setLabelText(m_strip, loggedIn ? tutor::stripLoggedIn : tutor::stripLoggedOut);
    m_busyLine->setVisible(m_busy);
    m_send->setEnabled(!m_busy);
    m_explainChip->setEnabled(!m_busy);
    m_mistakeChip->setEnabled(!m_busy);
}

// The bubble copies the text into its label and keeps no reference to the message, so m_messages
// may reallocate later. For the greeting the column holds only the stretch, count 1, and the
// bubble goes in at 0; the next one goes in at 1.
void AiTutorScreen::append(bool fromUser, const QString &text) {
    m_messages.push_back({fromUser, text});
    auto *bubble = new Bubble(ui().themes(), m_messages.back(), m_conversation->widget());
    // Before the closing stretch: the newest message is the lowest.
    m_bubbleColumn->insertWidget(m_bubbleColumn->count() - 1, bubble);
}

QCoro::Task<> AiTutorScreen::send() {
    // Enter in the field still reaches this point while an answer is pending, so disabling the
    // button alone would not be enough.
    if (m_busy)
        co_return;
    const QString question = m_input->text().trimmed();
    if (question.isEmpty())
        co_return;
    AppState &state = ui().state();
    if (!state.token()) {
        // The question stays in the input for after the login.
        append(false, tutor::loginFirst);
        refresh();
        _scrollToEnd();
        co_return;
    }
    // Cleared only after the session check has passed, so a refused question is not lost.
    m_input->clear();
    append(true, question);
    // Set before the first suspension, so that another call during the wait returns at once.
    m_busy = true;
    refresh();
    _scrollToEnd();

    tutor::Question asked;
    asked.message = question;
    if (m_lesson) {
        asked.lesson = m_lesson->title;
        asked.language = m_lesson->mode;
    }
    // The code is read at the moment of sending, so the question carries the files as they are
    // now.
    if (m_attachCode && m_files)
        asked.code = tutor::codeBlock(*m_files);

    // The page may be destroyed while the coroutine is suspended. The guard has to be taken before
    // co_await, and no member may be used after it until the guard has been checked.
    QPointer<AiTutorScreen> self(this);
    QString reply;
    try {
        reply = co_await tutor::ask(state, std::move(asked));
    } catch (const std::exception &error) {
        // A failure becomes an ordinary reply, so both outcomes run through the same lines below
        // and m_busy is cleared either way.
        reply = QStringLiteral("Nepodařilo se získat odpověď: ") + displayText(error) +
                QStringLiteral("\n\nZkus kratší otázku nebo místní nápovědu.");
    }
    if (!self)
        co_return; // the page closed: the answer is dropped
    append(false, reply);
    m_busy = false;
    refresh();
    _scrollToEnd();
}

// Does not look at m_busy, so a tip may land between a question and its answer. The lesson is
// passed as a pointer, null when the page was opened without one.
void AiTutorScreen::localHint() {
    append(false, tutor::localHint(m_lesson ? &*m_lesson : nullptr));
    refresh();
    _scrollToEnd();
}

void AiTutorScreen::_scrollToEnd() {
    // Several calls before the timer fires share one scroll.
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    // The page is the timer's context, so the callback does not run once the page is gone.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the visibility check; if a hidden page left it set, later scrolls would
        // never be scheduled.
        m_scrollPending = false;
        if (!m_conversation->isVisible())
            return;
        // The newest bubble is laid out before the end is measured.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Read only after the layout rounds, since an earlier maximum would not yet include the
        // newest bubble and the scroll would stop short.
        QScrollBar *bar = m_conversation->verticalScrollBar();
        // A scroll still running is stopped and the new one starts from the bar's present
        // position, so the view does not jump back.
        m_scroll->stop();
        m_scroll->setStartValue(bar->value());
        m_scroll->setEndValue(bar->maximum());
        m_scroll->start();
    });
}

void AiTutorScreen::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        // Returns without calling the base class, so one press of Escape closes this page and is
        // not handled a second time.
        ui().pages().pop(this);
        return;
    }
    Screen::keyPressEvent(e);
}

void AiTutorScreen::showEvent(QShowEvent *e) {
    Screen::showEvent(e);
    // Each time the page is shown the learner can type at once; a field that already has the focus
    // is left alone.
    if (!m_input->hasFocus())
        m_input->setFocus(Qt::OtherFocusReason);
}

void AiTutorScreen::paintEvent(QPaintEvent *) {
    const Theme &t = ui().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background goes first because the fills below lie over it, and the strip's tint is only
    // a tenth opaque. The bar and the strip are direct children of the page, so their geometry is
    // already in its coordinates.
    p.fillRect(rect(), t.background);
    p.fillRect(m_bar->geometry(), t.appBar);
    // QRect::bottom() is the last row inside the rectangle, so the line lies on the bar's own
    // lower edge: for a bar at 0 with a height of 56, on row 55.
    p.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), t.cardOutline);
    p.fillRect(m_stripBox->geometry(), withOpacity(t.dark ? t.accentLight : t.accent, 0.1));
}

} // namespace zorvi
