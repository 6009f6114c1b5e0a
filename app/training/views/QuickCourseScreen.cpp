/*
 * Keeps a quiz page in step with three fields: m_current (the question), m_selected (the last
 * pick) and m_solved. _choose and _next change these fields, and refresh copies them into the
 * labels, rows, feedback box and button. The option rows are made anew by rebuildOptions when the
 * question changes; a pick merely retints them. _choose accepts picks until one is right, and
 * _next works only after that, so each question is passed by a right answer. Leaving early keeps
 * what was solved, since each right answer is recorded at once.
 */
#include "app/training/views/QuickCourseScreen.h"

#include "app/core/AppState.h"
#include "app/training/CoursesListing.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorvi {

static const CoursesPalette &pal = Theme::courses;

namespace {

// Dark text on a light course colour, white on a dark one.
QColor textOn(const QColor &fill) {
    // The weights add up to 1, so l runs from 0 to 1. Pure yellow gives 0.2126 + 0.7152 = 0.9278
    // and gets dark text; pure blue gives 0.0722 and gets the light one.
    const double l = 0.2126 * fill.redF() + 0.7152 * fill.greenF() + 0.0722 * fill.blueF();
    return l > 0.55 ? pal.darkOnLight : pal.text;
}

} // namespace

// ---- QuickOptionRow

QuickOptionRow::QuickOptionRow(const QString &letter, const QString &text, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_letter(letter) {
    setText(text);
    setAccessibleName(letter + QStringLiteral(": ") + text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto *row = new QHBoxLayout(this);
    // The left margin clears the letter box that paintEvent draws from x = 16 to 50, leaving 14 px
    // before the text.
    row->setContentsMargins(64, 14, 16, 14);
    m_text = makeLabel(this, text);
    m_text->setWordWrap(true);
    m_text->setFont(Theme::font(15, 500));
    // Lets presses on the words reach the row, which is the button, instead of the label lying
    // over it.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the 14 px margins above and below, even a one-line row is at least 56 px high, enough
    // for the 34 px letter box.
    m_text->setMinimumHeight(28);
    setSteadyLabelColor(m_text, pal.text);
    row->addWidget(m_text, 1);
}

QString QuickOptionRow::optionText() const { return m_text->text(); }

void QuickOptionRow::setTint(Tint tint) {
    // refresh sets the tint of every row each time, so rows that stay the same skip the repaint.
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void QuickOptionRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres a 1 px pen on whole pixels and keeps the outline inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = pal.tile, outline = pal.tileOutline, letterFill = pal.letterBox, letterText = pal.muted;
    // The tint is tested before hovering, so a picked row keeps its verdict colours under the
    // pointer. Rows disabled after a right answer show no hover look either.
    if (m_tint == Tint::Right) {
        fill = pal.rightFill;
        outline = pal.mint;
        letterFill = pal.mint;
        letterText = pal.onRight;
    } else if (m_tint == Tint::Wrong) {
        fill = pal.wrongFill;
        outline = pal.salmon;
        letterFill = pal.salmon;
        letterText = pal.onWrong;
    } else if (isEnabled() && (isHovered() || isDown())) {
        fill = fill.lighter(118);
        outline = pal.hoverOutline;
    }
    p.setPen(QPen(outline, m_tint == Tint::Plain ? 1 : 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, Theme::boxRadius, Theme::boxRadius);
    if (hasFocus()) {
        p.setPen(QPen(pal.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), Theme::boxRadius - 1, Theme::boxRadius - 1);
    }
    // Centred vertically: in a 56 px row the box starts at (56 - 34) / 2 = 11.
    const QRectF box(16, (height() - 34) / 2.0, 34, 34);
    p.setPen(Qt::NoPen);
    p.setBrush(letterFill);
    p.drawRoundedRect(box, 10, 10);
    p.setPen(letterText);
    p.setFont(Theme::font(15, 800));
    p.drawText(box, Qt::AlignCenter, m_letter);
}

// ---- QuickCourseScreen

internal::QuickCourseScreen::QuickCourseScreen(const Ui &ui, QuickCourse course, QWidget *parent)
    : Screen(ui, parent), m_course(std::move(course)) {
    // Must be set before rebuildOptions and refresh run at the end, as both look up the question
    // through it.
    m_current = quickStartIndex(m_course, ui.state().completed());
    const QColor accent = QColor::fromRgba(m_course.color);
    setFocusPolicy(Qt::StrongFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const BackBar backBar = makeBackBar(ui.themes(), m_course.name + QStringLiteral(" · Rychlokurz"), this);
    m_bar = backBar.bar;
    m_back = backBar.back;
    m_title = backBar.title;
    m_back->setColor(pal.text);
    // Inside the constructor the parameter ui hides the method of that name, hence this->ui(). The
    // lambda then needs only this, not a reference to the argument.
    connect(m_back, &IconButton::clicked, this, [this] { this->ui().pages().pop(this); });
    setSteadyLabelColor(m_title, pal.text);
    outer->addWidget(m_bar);

    m_scroll = makeVerticalScrollArea(this);
    auto *holder = new ColorFill(pal.background);
    // holder is made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(holder);
    outer->addWidget(m_scroll, 1);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(20, 24, 20, 32);
    auto *content = new QWidget(holder);
    content->setMaximumWidth(700);
    centre->addWidget(content, 1, Qt::AlignTop);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    auto *headRow = new QHBoxLayout;
    m_counter = makeLabel(content);
    m_counter->setFont(Theme::font(13, 800));
    setSteadyLabelColor(m_counter, accent);
    m_xpNote = makeLabel(content, QStringLiteral("+15 XP za první splnění"));
    m_xpNote->setFont(Theme::font(13, 600));
    setSteadyLabelColor(m_xpNote, pal.muted);
    headRow->addWidget(m_counter, 1);
    headRow->addWidget(m_xpNote);
    col->addLayout(headRow);
    m_progress = new ProgressBar(ui.themes(), content);
    m_progress->setFixedHeight(8);
    m_progress->setColor(accent);
    m_progress->setTrackColor(withOpacity(accent, 0.18));
    col->addWidget(m_progress);
    col->addSpacing(8);
    m_question = makeLabel(content);
    m_question->setWordWrap(true);
    m_question->setFont(Theme::font(23, 800));
    setSteadyLabelColor(m_question, pal.text);
    col->addWidget(m_question);
    col->addSpacing(4);
    // Holds the place between question and feedback, so rows can be swapped later without touching
    // the rest of the column.
    m_options = new QVBoxLayout;
    m_options->setSpacing(10);
    col->addLayout(m_options);

    // Outlined in mint (right) or salmon (wrong).
    m_feedback = new TintedBox({.fillOpacity = 0.08, .radius = Theme::boxRadius, .outline = 1.5}, content);
    m_feedback->setColor(pal.mint);
    setAccessibleRole(m_feedback, QAccessible::AlertMessage);
    auto *fb = new QVBoxLayout(m_feedback);
    fb->setContentsMargins(18, 14, 18, 16);
    fb->setSpacing(4);
    m_feedbackHeading = makeLabel(m_feedback);
    m_feedbackHeading->setFont(Theme::font(16, 800));
    m_feedbackText = makeLabel(m_feedback);
    m_feedbackText->setWordWrap(true);
    m_feedbackText->setFont(Theme::font(14, 400));
    setSteadyLabelColor(m_feedbackText, pal.feedbackText);
    fb->addWidget(m_feedbackHeading);
    fb->addWidget(m_feedbackText);
    col->addSpacing(4);
    col->addWidget(m_feedback);

    // Starts without text because the label depends on the position in the course; refresh fills
    // it in.
    m_next = new TrainingButton(ui.themes(), TrainingButton::Kind::Filled, QString(), QStringLiteral("arrow_forward"),
                                content);
    m_next->setColor(accent);
    m_next->setTextColor(textOn(accent));
    m_next->setMinimumHeight(50);
    m_next->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_next, &QAbstractButton::clicked, this, &internal::QuickCourseScreen::_next);
    col->addWidget(m_next);
    col->addStretch(1);

    // Both calls need all the widgets above to exist, and the rows must be there before refresh
    // tints them.
    rebuildOptions();
    refresh();
}

// Makes the rows for the question at m_current, so callers move the index first. m_rows is emptied
// together with the layout so that refresh never reaches a row of the former question.
void internal::QuickCourseScreen::rebuildOptions() {
    clearLayout(m_options);
    m_rows.clear();
    if (m_course.questions.empty())
        return;
    const QStringList &options = question().options;
    for (int j = 0; j < options.size(); ++j) {
        // 65 is the code of 'A', so index 0 gives A and index 3 gives D.
        auto *row = new QuickOptionRow(QString(QChar(char16_t(65 + j))), options.at(j));
        connect(row, &QAbstractButton::clicked, this, [this, j] { _choose(j); });
        m_options->addWidget(row);
        m_rows.append(row);
    }
    // New rows come after the question, before the button below them.
    QWidget *previous = m_back;
    // Each row is chained after the one before it: with three options, Tab goes back button, A, B,
    // C, then m_next.
    for (QuickOptionRow *row : m_rows) {
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
    QWidget::setTabOrder(previous, m_next);
}

// Ignores picks once solved and indexes outside the options. The check for an empty course comes
// first because question() needs an entry to return. A wrong pick leaves m_solved false, so the
// user may try again.
void internal::QuickCourseScreen::_choose(int option) {
    if (m_course.questions.empty() || m_solved || option < 0 || option >= question().options.size())
        return;
    const bool correct = option == question().answer;
    // Has to be read before refresh, which disables the rows on a right answer and so takes the
    // focus away from the one just used.
    const bool keyboard = focusFromKeyboard();
    m_selected = option;
    m_solved = correct;
    // Fills the feedback labels that announce reads next, and shows m_next so that it can take the
    // focus.
    refresh();
    announce(m_feedback, m_feedbackHeading->text() + QLatin1Char(' ') + m_feedbackText->text());
    // A right answer closes the options: the keyboard goes on to the button that continues.
    if (correct)
        handFocusTo(m_next, keyboard);
    // The key is built from the index of the answered question, which stays put until _next moves
    // it.
    if (correct)
        ui().state().markCompleted(quickCompletionKey(m_course.id, m_current)); // once per key
}

// Moves on or closes the page. With three questions, the first two calls take m_current from 0 to
// 1 to 2 and the third pops the screen.
void internal::QuickCourseScreen::_next() {
    if (!m_solved)
        return;
    const int n = int(m_course.questions.size());
    if (m_current + 1 < n) {
        const bool keyboard = focusFromKeyboard();
        // The index and the cleared answer come before the two calls below, which build the page
        // from them.
        ++m_current;
        m_selected.reset();
        m_solved = false;
        rebuildOptions();
        refresh();
        // The button pressed sits below the options, so a long page may be scrolled down; the new
        // question is shown from the top.
        m_scroll->ensureVisible(0, 0);
        if (!m_rows.isEmpty())
            handFocusTo(m_rows.first(), keyboard);
        return;
    }
    ui().pages().pop(this);
}

void internal::QuickCourseScreen::refresh() {
    const int n = int(m_course.questions.size());
    setLabelText(m_counter, QStringLiteral("ÚLOHA ") + QString::number(m_current + 1) + QStringLiteral(" Z ") +
                                QString::number(n));
    // Shows the position, not the number solved: the second of four questions gives 2 / 4 = 0.5,
    // and the last one fills the bar before it is answered.
    m_progress->setValue(n == 0 ? 0.0 : qreal(m_current + 1) / qreal(n));
    if (n == 0) { // the courses page never opens such a course; show an empty page rather than fail
        m_feedback->hide();
        m_next->hide();
        return;
    }
    setLabelText(m_question, question().question);
    for (int j = 0; j < m_rows.size(); ++j) {
        QuickOptionRow *row = m_rows[j];
        // Only the latest pick is tinted, so trying another option turns the earlier wrong row
        // plain again.
        const bool selected = m_selected && *m_selected == j;
        row->setTint(!selected ? QuickOptionRow::Tint::Plain
                               : (m_solved ? QuickOptionRow::Tint::Right : QuickOptionRow::Tint::Wrong));
        row->setEnabled(!m_solved);
        row->setCursor(m_solved ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
    m_feedback->setVisible(m_selected.has_value());
    if (m_selected) {
        const QColor c = m_solved ? pal.mint : pal.salmon;
        m_feedback->setColor(c);
        setSteadyLabelColor(m_feedbackHeading, c);
        setLabelText(m_feedbackHeading, m_solved ? QStringLiteral("Správně! 🎉") : QStringLiteral("To ještě není ono."));
        setLabelText(m_feedbackText,
                     m_solved ? question().explain : QStringLiteral("Zkus jinou možnost. Klidně si to promysli."));
    }
    m_next->setVisible(m_solved);
    const QString label = m_current + 1 == n ? QStringLiteral("Dokončit rychlokurz") : QStringLiteral("Další úloha");
    // Three questions set the label on the first refresh and change it once, on reaching the last;
    // a single-question course has the finishing label from the start.
    if (m_next->text() != label) {
        m_next->setText(label);
        m_next->setAccessibleName(label);
    }
}

QString internal::QuickCourseScreen::title() const { return m_title->text(); }
QString internal::QuickCourseScreen::counterText() const { return m_counter->text(); }
qreal internal::QuickCourseScreen::progressValue() const { return m_progress->value(); }
QString internal::QuickCourseScreen::questionText() const { return m_question->text(); }
// isVisibleTo asks whether the box would show if this screen did, so the answer also holds while
// the screen itself is not on display.
bool internal::QuickCourseScreen::feedbackShown() const { return m_feedback->isVisibleTo(this); }
QString internal::QuickCourseScreen::feedbackHeading() const { return feedbackShown() ? m_feedbackHeading->text() : QString(); }
QString internal::QuickCourseScreen::feedbackText() const { return feedbackShown() ? m_feedbackText->text() : QString(); }
QAbstractButton *internal::QuickCourseScreen::nextButton() const { return m_next->isVisibleTo(this) ? m_next : nullptr; }
QAbstractButton *internal::QuickCourseScreen::backButton() const { return m_back; }

void internal::QuickCourseScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), pal.background);
    p.fillRect(m_bar->geometry(), pal.topBar);
    // bottom() is the last pixel row inside the bar, so the line covers the bar's lower edge
    // rather than the content under it.
    p.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), pal.tileOutline);
}

void internal::QuickCourseScreen::keyPressEvent(QKeyEvent *e) {
    // Leaves at any time, solved or not, just as the back button does.
    if (e->key() == Qt::Key_Escape) {
        ui().pages().pop(this);
        return;
    }
    Screen::keyPressEvent(e);
}

} // namespace zorvi
