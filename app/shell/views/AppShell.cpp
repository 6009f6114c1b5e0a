/*
 * Forms the frame of the application: a bar on top, and below it a body with one tab, chosen from
 * a side rail on wide windows or a dock on narrow ones. Rail and dock only report a click;
 * selectTab() replaces the current tab and then marks the new index in both. Lessons, files,
 * practice and the tutor open as pages pushed over the shell, through factories in ShellScreens
 * that may be empty. Tabs receive callbacks for opening them and so need not know the shell.
 * AppShell::refresh() updates the XP text and the layout and passes the call on to the current
 * tab.
 */
#include "app/shell/views/AppShell.h"

#include "app/core/AppState.h"
#include "app/shell/views/OverviewTab.h"
#include "app/shell/views/AccountTab.h"
#include "app/shell/views/ProjectsTab.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/UiKit.h"
#include "app/ui/views/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zorvi {

namespace {

// A tab whose screen is not part of the application yet: an empty body.
class EmptyTab : public Screen {
public:
    using Screen::Screen;
};

// One destination of the rail.
class RailDestination : public Hoverable<QAbstractButton> {
public:
    // The destination is checkable so that isChecked() can carry the selection into paintEvent.
    RailDestination(ThemeSource &themes, const QString &label, const QString &icon, QWidget *parent)
        : Hoverable<QAbstractButton>(parent), m_themes(themes), m_icon(icon) {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setAccessibleRole(this, QAccessible::PageTab);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setExtended(bool extended) {
        m_extended = extended;
        // sizeHint() depends on m_extended, and the vertical policy is fixed, so the layout has to
        // be told to ask for the height again: 52 when extended, 64 when compact.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return m_extended ? QSize(184, 52) : QSize(80, 64); }

protected:
    void nextCheckState() override {} // the shell decides what is selected
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const QColor iconColor = selected ? t.railSelectedIcon : t.textMuted;
        if (m_extended) {
            // At 184 by 52 the pill is 164 by 44 with a radius of 22. The icon covers 16 to 40
            // from its left edge, the text starts at 52, and 8 remain free at its right end.
            const QRectF pill = QRectF(rect()).adjusted(10, 4, -10, -4);
            p.setPen(Qt::NoPen);
            // Selection wins over hover and focus: a selected entry keeps the indicator colour,
            // while the other two share one faint tint.
            if (selected || isHovered() || showsFocusRing(this)) {
                p.setBrush(selected ? t.railIndicator : withOpacity(t.text, 0.06));
                p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            }
            if (showsFocusRing(this))
                paintFocusRing(p, pill, pill.height() / 2, t.focusRing);
            paintIcon(p, QRectF(pill.left() + 16, pill.center().y() - 12, 24, 24), m_icon, iconColor);
            p.setFont(Theme::font(14, selected ? 800 : 600));
            p.setPen(selected ? t.text : t.textMuted);
            p.drawText(QRectF(pill.left() + 52, pill.top(), pill.width() - 60, pill.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, text());
        } else {
            // A fixed 56 by 32 pill in the centre; at 80 by 64 it starts at (12, 16). The insets
            // of 16 and 4 leave 24 by 24 for the icon. No text is drawn in this form, so the rail
            // offers the label as a tooltip.
            const QRectF pill(width() / 2.0 - 28, (height() - 32) / 2.0, 56, 32);
            p.setPen(Qt::NoPen);
            if (selected || isHovered() || showsFocusRing(this)) {
                p.setBrush(selected ? t.railIndicator : withOpacity(t.text, 0.06));
                p.drawRoundedRect(pill, 16, 16);
            }
            if (showsFocusRing(this))
                paintFocusRing(p, pill, 16, t.focusRing);
            paintIcon(p, pill.adjusted(16, 4, -16, -4), m_icon, iconColor);
        }
    }

private:
    ThemeSource &m_themes;
    QString m_icon;
    bool m_extended = false;
};

} // namespace

// ---- NavigationRail

NavigationRail::NavigationRail(ThemeSource &themes, QStringList labels, QStringList icons,
                               std::function<void(int)> onSelect, QWidget *parent)
    : QWidget(parent), m_themes(themes) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 12);
    col->setSpacing(4);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // QList::value() yields an empty string when there are fewer icons than labels, so the
        // entry is still created.
        auto *d = new RailDestination(themes, labels[i], icons.value(i), this);
        d->setToolTip(labels[i]);
        const int index = int(i);
        // The lambda holds its own copies of the callback and the index, since it outlives this
        // constructor. A click does not move the selection here; that happens when the owner calls
        // setSelected().
        connect(d, &QAbstractButton::clicked, this, [onSelect, index] {
            if (onSelect)
                onSelect(index);
        });
        col->addWidget(d);
        m_destinations.append(d);
    }
    col->addStretch(1);
    setAccessibleRole(this, QAccessible::PageTabList);
    setAccessibleName(QStringLiteral("Navigace"));
    m_roving = new RovingFocus(this);
    // The items must be registered before setSelected(), which already sets the current one.
    m_roving->setItems({m_destinations.begin(), m_destinations.end()});
    setSelected(0);
    setExtended(false);
    connect(&themes, &ThemeSource::changed, this, [this] {
        update();
        for (auto *d : m_destinations)
            d->update();
    });
}

// Marks one entry for the eye, for assistive tools and for keyboard focus together. An index
// outside the list leaves each entry unchecked.
void NavigationRail::setSelected(int index) {
    m_selected = index;
    for (qsizetype i = 0; i < m_destinations.size(); ++i) {
        m_destinations[i]->setChecked(i == index);
        setAccessibleSelected(m_destinations[i], i == index);
    }
    m_roving->setCurrent(index);
}

void NavigationRail::setExtended(bool extended) {
    m_extended = extended;
    for (auto *d : m_destinations) {
        // The cast holds because the constructor puts nothing but RailDestination objects into the
        // list.
        static_cast<RailDestination *>(d)->setExtended(extended);
        // The extended form paints the label, so a tooltip would only repeat it.
        d->setToolTip(extended ? QString() : d->text());
    }
    setFixedWidth(extended ? m_themes.theme().railExtendedWidth : m_themes.theme().railCompactWidth);
}

// Gives null for an index outside the list.
QAbstractButton *NavigationRail::destination(int index) const { return m_destinations.value(index); }
int NavigationRail::count() const { return int(m_destinations.size()); }

void NavigationRail::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.fillRect(rect(), t.rail);
    // The last pixel column serves as the dividing line to the body.
    p.fillRect(QRect(width() - 1, 0, 1, height()), t.cardOutline);
}

// ---- AppShell

const QStringList &AppShell::tabLabels() {
    // The position in this list is the tab's index. It has to agree with tabIcons(), with the
    // cases in createTab() and with the fixed 2 that the overview uses to open the arena.
    static const QStringList labels{QStringLiteral("Domů"), QStringLiteral("Kurzy"), QStringLiteral("Arena"),
                                    QStringLiteral("Projekty"), QStringLiteral("Účet")};
    return labels;
}

const QStringList &AppShell::tabIcons() {
    static const QStringList icons{QStringLiteral("dashboard"), QStringLiteral("school"),
                                   QStringLiteral("emoji_events"), QStringLiteral("folder_copy"),
                                   QStringLiteral("person")};
    return icons;
}

AppShell::AppShell(const Ui &ui, ShellScreens screens, QWidget *parent)
    : Screen(ui, parent), m_screens(std::move(screens)) {
    // paintEvent covers every pixel in opaque colours: the pages beneath are
    // not painted first on each frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // App bar
    m_bar = new QWidget(this);
    m_bar->setFixedHeight(Theme::appBarHeight);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(20, 0, 16, 0);
    bar->setSpacing(10);
    m_logo = new IconView(QStringLiteral("code"), 26, m_bar);
    m_title = new QLabel(QStringLiteral("Zorvi!"), m_bar);
    m_tutorAction = new IconButton(ui.themes(), QStringLiteral("auto_awesome"), QStringLiteral("AI pomocník"), m_bar);
    connect(m_tutorAction, &IconButton::clicked, this, [this] { openTutor(); });
    // Without a tutor screen the button would lead nowhere, so it stays hidden.
    m_tutorAction->setVisible(bool(m_screens.tutor));
    m_xp = new QLabel(m_bar);
    m_xp->setTextFormat(Qt::PlainText);
    bar->addWidget(m_logo);
    bar->addWidget(m_title);
    bar->addStretch(1);
    bar->addWidget(m_tutorAction);
    bar->addSpacing(4);
    bar->addWidget(m_xp);
    outer->addWidget(m_bar);

    // Rail + body
    auto *middle = new QWidget(this);
    m_bodyRow = new QHBoxLayout(middle);
    m_bodyRow->setContentsMargins(0, 0, 0, 0);
    m_bodyRow->setSpacing(0);
    // Rail and dock share this one handler, so switching between them on a resize does not change
    // how a tab is selected.
    auto select = [this](int index) { selectTab(index); };
    m_rail = new NavigationRail(ui.themes(), tabLabels(), tabIcons(), select, middle);
    m_bodyArea = new QWidget(middle);
    auto *bodyLayout = new QHBoxLayout(m_bodyArea);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // Spacers take the width beyond the body's 1120: the body stays centred.
    bodyLayout->addStretch(0);
    // Two spacers, at positions 0 and 1: selectTab() inserts the tab at position 1, between them.
    // With a body limit of 1120, an area 1400 wide leaves 280, which is 140 on each side.
    bodyLayout->addStretch(0);
    m_bodyRow->addWidget(m_rail);
    m_bodyRow->addWidget(m_bodyArea, 1);
    outer->addWidget(middle, 1);

    m_dock = new ZorviDock(ui.themes(), 0, tabLabels(), tabIcons(), select, this);
    outer->addWidget(m_dock);

    connect(&ui.themes(), &ThemeSource::changed, this, &AppShell::applyTheme);
    applyTheme();
    // Comes after the rail and the dock are created, because selectTab() marks the index in both,
    // and before refresh(), which then reaches the first tab.
    selectTab(0);
    applyLayout();
    refresh();
}

AppShell::~AppShell() = default;

bool AppShell::isWide() const { return width() >= wideFrom; }
// An extended rail implies the wide layout, whatever the two thresholds are.
bool AppShell::isRailExtended() const { return isWide() && width() >= extendedFrom; }

// Creates the tab for an index without a parent and never returns null; selectTab() places it.
// Callbacks are set only where the matching screen exists, while the arena callback is always set
// because it merely changes the tab.
Screen *AppShell::createTab(int index) {
    const Ui &u = ui();
    Screen *tab = nullptr;
    switch (index) {
    case 0: {
        OverviewCallbacks cb;
        if (m_screens.lessonEditor)
            cb.onOpenLesson = [this](const Lesson &lesson) { openLesson(lesson); };
        if (m_screens.filesEditor)
            cb.onFreeEditor = [this] { openFiles(ui().state().scratch(), QStringLiteral("Volný editor")); };
        if (m_screens.practice)
            cb.onPractice = [this] { openPractice(); };
        if (m_screens.tutor)
            cb.onTutor = [this] { openTutor(); };
        cb.onArena = [this] { selectTab(2); };
        tab = new OverviewTab(u, std::move(cb));
        break;
    }
    case 1:
        if (m_screens.courses)
            tab = m_screens.courses(u, [this](const Lesson &lesson) { openLesson(lesson); });
        break;
    case 2:
        if (m_screens.arena)
            tab = m_screens.arena(u);
        break;
    case 3: {
        std::function<void(const std::shared_ptr<UserProject> &)> open;
        if (m_screens.filesEditor)
            open = [this](const std::shared_ptr<UserProject> &project) {
                // `files` is passed as a reference into the project, so the shared pointer goes
                // along as owner and keeps it alive while the editor is open.
                openFiles(project->files, project->name, project);
            };
        tab = new ProjectsTab(u, std::move(open));
        break;
    }
    // Index 4 is the account; any other unexpected index ends here too.
    default:
        tab = new AccountTab(u);
        break;
    }
    return tab ? tab : new EmptyTab(u);
}

void AppShell::selectTab(int index) {
    // The test of m_tab lets the first call through, when no tab exists yet even if the index
    // already matches.
    if (m_tab && index == m_selected)
        return;
    m_selected = index;
    // Only the selected tab exists: the previous one goes with its local state.
    if (m_tab) {
        m_tab->hide();
        // Deletion is deferred because the call can come from the tab itself, as with the
        // overview's arena callback, whose code must still return. Until then the old tab stays in
        // the layout, and hide() keeps it from taking up space.
        m_tab->deleteLater();
        m_tab = nullptr;
    }
    Screen *tab = createTab(index);
    tab->setParent(m_bodyArea);
    tab->setMaximumWidth(ui().theme().bodyMaxWidth);
    static_cast<QHBoxLayout *>(m_bodyArea->layout())->insertWidget(1, tab, 1);
    // Needed since setParent() leaves a widget hidden, and one added to an already visible parent
    // is not shown by itself.
    tab->show();
    m_tab = tab;
    m_rail->setSelected(index);
    m_dock->setSelected(index);
}

void AppShell::refresh() {
    const QString xp = QString::number(ui().state().xp()) + QStringLiteral(" výukových XP");
    // Skips setting the same text again, which would cause needless layout and painting.
    if (m_xp->text() != xp)
        m_xp->setText(xp);
    applyLayout();
    if (m_tab)
        m_tab->refresh();
}

void AppShell::applyLayout() {
    const bool wide = isWide();
    m_rail->setVisible(wide);
    m_dock->setVisible(!wide);
    // The width is changed only when the form really differs, so a resize within one range costs
    // nothing. While the rail is hidden it keeps its last form.
    if (wide && m_rail->isExtended() != isRailExtended())
        m_rail->setExtended(isRailExtended());
}

void AppShell::applyTheme() {
    const Theme &t = ui().theme();
    m_logo->setColor(t.accent);
    m_title->setFont(t.appBarTitleFont());
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, t.appBarTitle);
    m_title->setPalette(tp);
    m_xp->setFont(Theme::font(14, 800));
    QPalette xp = m_xp->palette();
    // The accent reads on the dark bar; on the light one its text tone does.
    xp.setColor(QPalette::WindowText, t.dark ? t.accent : t.accentText);
    m_xp->setPalette(xp);
    m_tutorAction->setColor(t.dark ? t.accentLight : t.accent);
    update();
}

void AppShell::resizeEvent(QResizeEvent *e) {
    Screen::resizeEvent(e);
    applyLayout();
}

void AppShell::paintEvent(QPaintEvent *) {
    const Theme &t = ui().theme();
    QPainter p(this);
    // This fill must stay opaque and cover the whole rectangle, as WA_OpaquePaintEvent promises
    // Qt; otherwise old pixels would remain.
    p.fillRect(rect(), t.background);
    p.fillRect(m_bar->geometry(), t.appBar);
    // The bar's own last row: the line below it would lie under the body,
    // which covers it wherever its column is.
    p.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), t.cardOutline);
}

// `lesson` is a reference and is used before the first suspension, while the caller's object still
// exists. It must not be read after the await.
QCoro::Task<> AppShell::openLesson(const Lesson &lesson) {
    if (!m_screens.lessonEditor)
        co_return;
    co_await ui().pages().push(m_screens.lessonEditor(ui(), lesson));
}

// `files` must stay valid for as long as the page is open. For a project `owner` sees to that; the
// free editor passes none, as its files come from the application state.
QCoro::Task<> AppShell::openFiles(CodeFiles &files, const QString &title, std::shared_ptr<void> owner) {
    if (!m_screens.filesEditor)
        co_return;
    // `owner` (the project) lives in this frame until the page closes.
    co_await ui().pages().push(m_screens.filesEditor(ui(), files, title));
    // Nothing after the await touches the shell, only this frame's own pointer.
    owner.reset();
}

QCoro::Task<> AppShell::openPractice() {
    if (!m_screens.practice)
        co_return;
    auto *page = new TitledPage(ui().pages(), ui().themes(), QStringLiteral("Trénink"), m_screens.practice(ui()));
    co_await ui().pages().push(page);
}

QCoro::Task<> AppShell::openTutor() {
    if (!m_screens.tutor)
        co_return;
    // Opened from the shell, the tutor gets neither of its two optional arguments.
    co_await ui().pages().push(m_screens.tutor(ui(), std::nullopt, nullptr));
}

} // namespace zorvi
