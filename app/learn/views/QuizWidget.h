#pragma once

// The lesson's mini test: one question, its choices as radio entries and,
// once one is chosen, whether it is right. Practice only: nothing is
// recorded. The chosen answer lives as long as this widget.

#include "app/core/Model.h"

#include <QWidget>
#include <optional>

class QLabel;
class QButtonGroup;
class QVBoxLayout;

namespace zorvi {

class ThemeSource;

namespace internal {

class QuizWidget : public QWidget {
    Q_OBJECT
public:
    QuizWidget(ThemeSource &themes, const Lesson &lesson, QWidget *parent = nullptr);

    std::optional<int> chosen() const { return m_chosen; }
    void choose(int index);
    QString resultText() const; // empty until an answer is chosen

    // For tests.
    QString questionText() const;
    int choiceCount() const;
    QWidget *choiceButton(int index) const;

private:
    void redraw();
    void applyTheme();

    ThemeSource &m_themes;
    LessonQuiz m_quiz;
    std::optional<int> m_chosen;
    QLabel *m_question = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_empty = nullptr;
    QButtonGroup *m_group = nullptr;
    QList<QWidget *> m_choices;
};

} // namespace internal

} // namespace zorvi
