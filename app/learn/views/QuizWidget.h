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

class _QuizWidget : public QWidget {
    Q_OBJECT
public:
    _QuizWidget(ThemeSource &themes, const Lesson &lesson, QWidget *parent = nullptr);

    // What the lesson's quiz says, with the defaults for what is missing.
    struct Content {
        bool empty = true;
        QString question;
        QStringList choices;
        qint64 answer = 0;
    };
    static Content read(const Json &quiz);

    std::optional<int> chosen() const { return m_chosen; }
    void choose(int index);
    QString resultText() const; // empty until an answer is chosen
    QString questionText() const;
    int choiceCount() const;
    QWidget *choiceButton(int index) const;

private:
    void redraw();
    void applyTheme();

    ThemeSource &m_themes;
    Content m_content;
    std::optional<int> m_chosen;
    QLabel *m_question = nullptr;
    QLabel *m_result = nullptr;
    QLabel *m_empty = nullptr;
    QButtonGroup *m_group = nullptr;
    QList<QWidget *> m_choices;
};

} // namespace zorvi
