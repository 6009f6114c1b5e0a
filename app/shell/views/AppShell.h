#pragma once

// The main window's content once the application is ready: the app bar (code
// icon and "Zorvi!", the AI action, the XP text), the five tabs with only the
// selected one alive, and the navigation: a bottom ZorviDock below 850 logical
// pixels, a compact rail from 850 and an extended rail (labels) from 1050.
// The body is at most 1120 wide, aligned top centre.

#include "app/shell/views/ShellScreens.h"
#include "app/ui/views/Ui.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <memory>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace zorvi {

class ZorviDock;
class NavigationRail;
class IconButton;
class IconView;

class AppShell : public Screen {
    Q_OBJECT
public:
    static constexpr int wideFrom = 850;
    static constexpr int extendedFrom = 1050;
    static const QStringList &tabLabels(); // "Domů", "Kurzy", "Arena", "Projekty", "Účet"
    static const QStringList &tabIcons();

    AppShell(const Ui &ui, ShellScreens screens, QWidget *parent = nullptr);
    ~AppShell() override;

    // Re-reads the state: the XP text, the navigation form for the width, the selected tab's content.
    void refresh() override;

    int selectedTab() const { return m_selected; }
    // Shows the tab (creating its content anew); the selected one again changes nothing.
    void selectTab(int index);
    Screen *currentTab() const { return m_tab; }

    // Full pages above the shell; each completes when its page closes.
    QCoro::Task<> openLesson(const Lesson &lesson);
    // `owner` is kept alive while the page is open (the project that holds the files).
    QCoro::Task<> openFiles(CodeFiles &files, const QString &title, std::shared_ptr<void> owner = {});
    QCoro::Task<> openPractice();
    QCoro::Task<> openTutor();

    const ShellScreens &screens() const { return m_screens; }
    bool isWide() const;
    bool isRailExtended() const;
    // The shell's parts, for tests and the screenshots.
    NavigationRail *rail() const { return m_rail; }
    ZorviDock *dock() const { return m_dock; }
    QLabel *xpLabel() const { return m_xp; }
    IconButton *tutorAction() const { return m_tutorAction; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    Screen *createTab(int index);
    void applyLayout();
    void applyTheme();

    ShellScreens m_screens;
    int m_selected = 0;
    QPointer<Screen> m_tab;
    QWidget *m_bar = nullptr;
    IconView *m_logo = nullptr;
    QLabel *m_title = nullptr;
    IconButton *m_tutorAction = nullptr;
    QLabel *m_xp = nullptr;
    NavigationRail *m_rail = nullptr;
    ZorviDock *m_dock = nullptr;
    QWidget *m_bodyArea = nullptr;
    QHBoxLayout *m_bodyRow = nullptr;
};

// The wide layout's navigation: one destination per tab (icon, and the label
// when extended), the selected one marked. Each destination is a button for
// the keyboard and accessibility.
class NavigationRail : public QWidget {
    Q_OBJECT
public:
    NavigationRail(ThemeSource &themes, QStringList labels, QStringList icons, std::function<void(int)> onSelect,
                   QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    void setExtended(bool extended);
    bool isExtended() const { return m_extended; }
    QAbstractButton *destination(int index) const;
    int count() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QList<QAbstractButton *> m_destinations;
    class RovingFocus *m_roving = nullptr;
    int m_selected = 0;
    bool m_extended = false;
};

} // namespace zorvi
