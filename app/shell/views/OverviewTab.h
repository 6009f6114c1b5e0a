#pragma once

// The home tab ("Domů"): greeting, overall progress, streak and daily goal, the
// continue button, three counters, four shortcut cards and one card per open
// course. Everything is recomputed from the AppState on every refresh.

#include "app/core/Model.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QGridLayout;
class QScrollArea;
class QVBoxLayout;

namespace zorvi {

class AppState;
class IconView;

// Callbacks from the shell; an empty one hides what would call it (the editor,
// the trainer or the tutor may not be part of the application).
struct OverviewCallbacks {
    std::function<void(const Lesson &)> onOpenLesson;
    std::function<void()> onFreeEditor;
    std::function<void()> onPractice;
    std::function<void()> onTutor;
    std::function<void()> onArena;
};

// The figures the tab shows, derived from the state.
struct OverviewFigures {
    std::vector<const Course *> shownCourses; // available, with lessons, catalogue order
    int lessonCount = 0;
    int doneCount = 0;
    double fraction = 0;
    int percent = 0;                      // fraction × 100, halves away from zero
    const Lesson *nextLesson = nullptr;   // first unfinished, else the first; null without lessons
};
OverviewFigures overviewFigures(const AppState &state);
// The lesson a course card opens: its first unfinished one, else its first.
const Lesson *courseLessonToOpen(const AppState &state, const Course &course);

namespace overview {

// A counter: accent icon, the value large, the label centred below (2 lines at most).
class StatCard : public Card {
    Q_OBJECT
public:
    StatCard(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;
    QString label() const;

private:
    void applyTheme();
    IconView *m_icon;
    QLabel *m_value;
    QLabel *m_label;
};

// A tappable shortcut: tinted icon square, title over subtitle, chevron.
class ActionCard : public Card {
    Q_OBJECT
public:
    ActionCard(ThemeSource &themes, const QString &icon, const QString &title, const QString &subtitle,
               std::function<QColor(const Theme &)> color, QWidget *parent = nullptr);
    QString title() const;

private:
    void applyTheme();
    std::function<QColor(const Theme &)> m_color;
    TintedBox *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    IconView *m_chevron;
};

// One course: monogram, name, "x / n lekcí dokončeno", arrow and a progress bar.
class CourseCard : public Card {
    Q_OBJECT
public:
    explicit CourseCard(ThemeSource &themes, QWidget *parent = nullptr);
    void display(const QString &name, const QString &colorText, int done, int count, bool tappable);
    QString name() const { return m_name; }
    QString progressText() const;
    qreal progress() const;

private:
    void applyTheme();
    QString m_name;
    QColor m_color;
    TintedBox *m_monogram;
    QLabel *m_nameLabel;
    QLabel *m_progressLabel;
    IconView *m_arrow;
    ProgressBar *m_bar;
};

} // namespace overview

class OverviewTab : public Screen {
    Q_OBJECT
public:
    OverviewTab(const Ui &ui, OverviewCallbacks callbacks, QWidget *parent = nullptr);
    void refresh() override;

    // What the tab shows, for tests and tools.
    QString greeting() const;
    QString streakText() const;
    QString goalText() const;
    QString percentText() const;
    qreal progressValue() const;
    FilledButton *continueButton() const { return m_continue; }
    QList<overview::StatCard *> statCards() const { return m_stats; }
    QList<overview::ActionCard *> actionCards() const { return m_actions; }
    QList<overview::CourseCard *> courseCards() const { return m_courseCards; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void applyTheme();
    void arrangeGrids();
    void rebuildCourseCards(int count);

    OverviewCallbacks m_cb;
    QScrollArea *m_scroll;
    QWidget *m_content;
    GradientPanel *m_hero;
    QLabel *m_caption;
    IconView *m_rocket;
    QLabel *m_greeting;
    QLabel *m_line;
    Chip *m_streak;
    Chip *m_goal;
    ProgressBar *m_progress;
    QLabel *m_percent;
    FilledButton *m_continue;
    QList<overview::StatCard *> m_stats;
    QLabel *m_actionsHeading;
    QGridLayout *m_actionGrid;
    QList<overview::ActionCard *> m_actions;
    QLabel *m_coursesHeading;
    QGridLayout *m_courseGrid;
    QList<overview::CourseCard *> m_courseCards;
    int m_columns = 0;
};

} // namespace zorvi
