/*
 * Shows a lesson's quiz as a question, a column of radio buttons that paint themselves and a
 * result line, or one placeholder line when there is no quiz. A click reaches choose() through the
 * button group, with the choice's index as its id. choose() stores the index, redraw() brings the
 * buttons, the result line and its colour in step with it, and the result is then announced. A
 * choice breaks its text into lines in one helper that serves both its height and its painting, so
 * the space asked for matches what is drawn.
 */
#include "app/learn/views/QuizWidget.h"

#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zorvi {

namespace {

constexpr int maxChoiceLines = 3;

// A radio entry whose text wraps to at most three lines (the last one cut
// with an ellipsis). It stays a real radio button for keys and accessibility.
class QuizChoice : public QRadioButton {
public:
    QuizChoice(ThemeSource &themes, const QString &text, QWidget *parent)
        : QRadioButton(text, parent), m_themes(themes) {
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The width loses 38 on the left for the mark and 8 on the right, so 320 leaves 274 for text.
    // With a line spacing of 20, one line needs 20 + 16 = 36, two need 56 and three 76.
    int heightForWidth(int width) const override { return std::max(36, textLines(width - textLeft() - 8).second + 16); }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }
    QSize minimumSizeHint() const override { return {120, 36}; }

protected:
    // The whole entry is the target, not only the style's indicator and text.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus())
            paintFocusRing(p, QRectF(rect()), 10, t.focusRing);
        // The mark spans 10 to 28 both ways, with its centre at 19; the text starts at 38, which
        // leaves a gap of 10.
        const QRectF dot(10, 10, 18, 18);
        p.setPen(QPen(isChecked() ? t.accent : t.textMuted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(dot);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.accent);
            p.drawEllipse(dot.adjusted(4.5, 4.5, -4.5, -4.5));
        }
        p.setPen(t.text);
        p.setFont(t.bodyFont());
        // This must be the same width as in heightForWidth(), or the text could break into more
        // lines than the entry has room for.
        const auto [lines, height] = textLines(width() - textLeft() - 8);
        const QFontMetrics fm(t.bodyFont());
        // The first line is centred on the radio mark.
        int y = int(dot.center().y()) - fm.lineSpacing() / 2;
        for (const QString &line : lines) {
            p.drawText(QPoint(textLeft(), y + fm.ascent()), line);
            y += fm.lineSpacing();
        }
    }

private:
    int textLeft() const { return 38; }

    // The text broken into at most three lines for the width, and their height.
    std::pair<QStringList, int> textLines(int width) const {
        // QTextLayout finds the line breaks, while the lines are returned as plain strings for
        // paintEvent() to draw one by one.
        const QFont font = m_themes.theme().bodyFont();
        const QFontMetrics fm(font);
        QStringList lines;
        QTextLayout layout(text(), font);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // A line knows its length only once it has a width, so its text is read after this
            // call. The floor of 40 keeps the width positive when the entry is narrower than its
            // margins.
            line.setLineWidth(std::max(40, width));
            QString part = text().mid(line.textStart(), line.textLength());
            // With two lines stored, the third takes all the remaining text, not just its own
            // part, and is cut only if that is too wide. simplified() turns line breaks and runs
            // of spaces into single spaces, so it stays one line.
            if (lines.size() == maxChoiceLines - 1) {
                part = fm.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, std::max(40, width));
                lines.append(part);
                break;
            }
            lines.append(part.trimmed());
        }
        layout.endLayout();
        // At least one line is returned, so the height is never zero.
        if (lines.isEmpty())
            lines.append(QString());
        return {lines, int(lines.size()) * fm.lineSpacing()};
    }

    ThemeSource &m_themes;
};

} // namespace

namespace internal {

QuizWidget::QuizWidget(ThemeSource &themes, const Lesson &lesson, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_quiz(lesson.quiz) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(4);
    // Without a quiz the question, result and group pointers stay null, which is why the other
    // methods test them before use.
    if (!m_quiz.present) {
        m_empty = new QLabel(QStringLiteral("Test připravujeme."), this);
        layout->addWidget(m_empty);
    } else {
        m_question = new QLabel(m_quiz.question, this);
        // Questions talk about tags ("<ol>"): never read them as markup.
        m_question->setTextFormat(Qt::PlainText);
        m_question->setWordWrap(true);
        layout->addWidget(m_question);
        m_group = new QButtonGroup(this);
        m_group->setExclusive(true);
        for (int i = 0; i < m_quiz.choices.size(); ++i) {
            auto *choice = new QuizChoice(themes, m_quiz.choices[i], this);
            // The id is the index into the choices, so it can be compared directly with the quiz's
            // answer.
            m_group->addButton(choice, i);
            m_choices.append(choice);
            layout->addWidget(choice);
        }
        connect(m_group, &QButtonGroup::idClicked, this, &QuizWidget::choose);
        m_result = new QLabel(this);
        m_result->setTextFormat(Qt::PlainText);
        setAccessibleRole(m_result, QAccessible::AlertMessage);
        m_result->setVisible(false);
        layout->addWidget(m_result);
    }
    connect(&themes, &ThemeSource::changed, this, &QuizWidget::applyTheme);
    applyTheme();
}

void QuizWidget::choose(int index) {
    // With four choices only 0 to 3 pass; another index leaves the earlier answer as it was.
    if (index < 0 || index >= m_quiz.choices.size())
        return;
    m_chosen = index;
    redraw();
    // Comes after redraw(), so the label is visible and holds the new text when it is announced.
    announce(m_result, resultText());
}

QString QuizWidget::resultText() const {
    if (!m_chosen)
        return {};
    // A wrong choice locks nothing: with answer 2, choosing 1 asks for another try, and choosing 2
    // afterwards turns the result to right.
    return *m_chosen == m_quiz.answer ? QStringLiteral("✓ Správně!") : QStringLiteral("✕ Ještě to zkus.");
}

QString QuizWidget::questionText() const { return m_question ? m_question->text() : QString(); }

int QuizWidget::choiceCount() const { return int(m_choices.size()); }

// QList::value() gives null for an index out of range.
QWidget *QuizWidget::choiceButton(int index) const { return m_choices.value(index); }

void QuizWidget::redraw() {
    if (!m_result)
        return;
    // After a click the group already agrees; this matters when choose() is called from code.
    // setChecked() does not emit a click, so choose() is not entered again.
    if (m_chosen && m_group->checkedId() != *m_chosen)
        m_group->button(*m_chosen)->setChecked(true);
    m_result->setVisible(m_chosen.has_value());
    m_result->setText(resultText());
    // The result's colour depends on the choice, so it is worked out again here and not only on a
    // theme change.
    applyTheme();
}

void QuizWidget::applyTheme() {
    const Theme &t = m_themes.theme();
    auto colour = [](QLabel *label, const QColor &c) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, c);
        label->setPalette(p);
    };
    if (m_empty) {
        m_empty->setFont(t.bodyFont());
        colour(m_empty, t.textMuted);
    }
    if (m_question) {
        m_question->setFont(t.font(15, 700));
        colour(m_question, t.text);
    }
    if (m_result) {
        m_result->setFont(t.font(14, 700));
        // Before a choice is made this picks the warning colour, which does not show because the
        // label is still hidden.
        colour(m_result, m_chosen && *m_chosen == m_quiz.answer ? t.successText : t.warningText);
    }
    // The choices read the theme while painting, so a repaint is enough to bring in new colours.
    for (QWidget *choice : m_choices)
        choice->update();
}

} // namespace internal

} // namespace zorvi
