#pragma once

// The quick-course runner: one multiple-choice question at a time, starting
// at the first question not yet solved. A correct choice records the
// question's key once and offers the next question; after the last one the
// page closes itself. It uses the courses page's dark palette.

#include "app/training/QuickCourses.h"
#include "app/ui/views/Hoverable.h"
#include "app/ui/views/Ui.h"

#include <QAbstractButton>
#include <QList>
#include <optional>

class QLabel;
class QVBoxLayout;
class QScrollArea;

namespace zorvi {

class TintedBox;
class IconButton;
class ProgressBar;
class TrainingButton;

// One answer option: the letter box and the text. Tinted mint (right) or
// salmon (wrong) while selected.
class QuickOptionRow : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    enum class Tint { Plain, Right, Wrong };
    QuickOptionRow(const QString &letter, const QString &text, QWidget *parent = nullptr);
    void setTint(Tint tint);
    Tint tint() const { return m_tint; }
    QString optionText() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_letter;
    QLabel *m_text;
    Tint m_tint = Tint::Plain;
};

namespace internal {

class QuickCourseScreen : public Screen {
    Q_OBJECT
public:
    // The course must have at least one question.
    QuickCourseScreen(const Ui &ui, QuickCourse course, QWidget *parent = nullptr);
    void refresh() override;

    void _choose(int option);
    void _next();

    // What the runner shows, for tests and tools.
    int currentIndex() const { return m_current; }
    std::optional<int> selectedOption() const { return m_selected; }
    bool solved() const { return m_solved; }
    QString title() const;
    QString counterText() const;
    qreal progressValue() const;
    QString questionText() const;
    QList<QuickOptionRow *> optionRows() const { return m_rows; }
    bool feedbackShown() const;
    QString feedbackHeading() const;
    QString feedbackText() const;
    QAbstractButton *nextButton() const; // null while hidden
    QAbstractButton *backButton() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void rebuildOptions();
    const QuickQuestion &question() const { return m_course.questions.at(size_t(m_current)); }

    QuickCourse m_course;
    int m_current = 0;
    std::optional<int> m_selected;
    bool m_solved = false;

    QWidget *m_bar;
    IconButton *m_back;
    QLabel *m_title;
    QScrollArea *m_scroll;
    QLabel *m_counter;
    QLabel *m_xpNote;
    ProgressBar *m_progress;
    QLabel *m_question;
    QVBoxLayout *m_options;
    QList<QuickOptionRow *> m_rows;
    TintedBox *m_feedback;
    QLabel *m_feedbackHeading;
    QLabel *m_feedbackText;
    TrainingButton *m_next;
};

} // namespace internal

} // namespace zorvi
