#pragma once

// The "Projekty" tab: the learner's own projects, newest first, with the
// create flow ("Nový projekt" dialog, then the editor on the new project) and
// the delete flow ("Smazat projekt?" dialog). It draws the AppState's project
// list on every refresh and keeps no copy of it.

#include "app/core/Model.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zorvi {

class IconView;

namespace projects {

// One project: folder icon, name, "HTML • CSS • JavaScript", and a delete button.
class ProjectCard : public Card {
    Q_OBJECT
public:
    explicit ProjectCard(ThemeSource &themes, QWidget *parent = nullptr);
    void display(const std::shared_ptr<UserProject> &project, bool openable);
    std::shared_ptr<UserProject> project() const { return m_project.lock(); }
    QString name() const;
    IconButton *deleteButton() const { return m_delete; } // for tests

signals:
    void deleteRequested();

private:
    void applyTheme();
    std::weak_ptr<UserProject> m_project;
    IconView *m_icon;
    QLabel *m_name;
    QLabel *m_subtitle;
    IconButton *m_delete;
};

} // namespace projects

class ProjectsTab : public Screen {
    Q_OBJECT
public:
    using OpenProject = std::function<void(const std::shared_ptr<UserProject> &)>;
    // `open` opens the editor on a project; when empty, cards do not open and
    // creating a project only adds it.
    ProjectsTab(const Ui &ui, OpenProject open, QWidget *parent = nullptr);
    void refresh() override;

    // The tab's parts, for tests.
    FilledButton *createButton() const { return m_create; }
    QLabel *emptyText() const { return m_empty; }
    QList<projects::ProjectCard *> cards() const { return m_cards; }

    QCoro::Task<> createFlow();
    QCoro::Task<> deleteFlow(std::shared_ptr<UserProject> project);

private:
    void applyTheme();

    OpenProject m_open;
    QScrollArea *m_scroll;
    QLabel *m_heading;
    FilledButton *m_create;
    QWidget *m_emptyBox;
    IconView *m_emptyIcon;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<projects::ProjectCard *> m_cards;
};

} // namespace zorvi
