/*
 * Draws the project list as a column of cards and runs the dialogs that create and delete
 * projects. refresh() fits the number of cards to the state's list and gives each card the project
 * at its index; a click then goes from the card to the open callback or to deleteFlow(). Both
 * flows are coroutines that wait for a dialog, change the AppState and touch the tab again only
 * after checking that it still exists. They do not update the cards themselves: that is left to
 * refresh(), which has to run once the state has changed.
 */
#include "app/shell/views/ProjectsTab.h"

#include "app/core/AppState.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorvi {

namespace projects {

ProjectCard::ProjectCard(ThemeSource &themes, QWidget *parent) : Card(themes, parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 10, 12);
    row->setSpacing(14);
    m_icon = new IconView(QStringLiteral("folder"), 28, this);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_subtitle = new QLabel(QStringLiteral("HTML • CSS • JavaScript"), this);
    texts->addWidget(m_name);
    texts->addWidget(m_subtitle);
    m_delete = new IconButton(themes, QStringLiteral("delete_outline"), QStringLiteral("Smazat projekt"), this);
    connect(m_delete, &IconButton::clicked, this, &ProjectCard::deleteRequested);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    // The labels let mouse events through, so a click on the text reaches the card below and
    // counts as a click on it.
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_subtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&themes, &ThemeSource::changed, this, &ProjectCard::applyTheme);
    applyTheme();
}

// Called again whenever the card is reused for another project. Only a weak reference is kept, so
// the card does not prolong the project's life, and project() gives null once it is gone.
void ProjectCard::display(const std::shared_ptr<UserProject> &project, bool openable) {
    m_project = project;
    if (m_name->text() != project->name)
        m_name->setText(project->name);
    if (isClickable() != openable)
        setClickable(openable);
    setAccessibleName(project->name);
    // Each delete button says which project it deletes.
    m_delete->setAccessibleName(QStringLiteral("Smazat projekt „") + project->name + QStringLiteral("“"));
}

QString ProjectCard::name() const { return m_name->text(); }

void ProjectCard::applyTheme() {
    const Theme &t = themes().theme();
    m_icon->setColor(t.dark ? t.accentLight : t.accent);
    m_name->setFont(t.titleFont());
    setLabelColor(m_name, t.text);
    m_subtitle->setFont(t.bodySmallFont());
    setLabelColor(m_subtitle, t.textMuted);
    m_delete->setColor(t.textMuted);
}

} // namespace projects

using projects::ProjectCard;

ProjectsTab::ProjectsTab(const Ui &ui, OpenProject open, QWidget *parent) : Screen(ui, parent), m_open(std::move(open)) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = makeVerticalScrollArea(this);
    auto *content = new QWidget;
    m_scroll->setWidget(content);
    themeScrollArea(m_scroll);
    outer->addWidget(m_scroll);

    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 32);
    col->setSpacing(16);
    m_heading = new QLabel(QStringLiteral("Moje projekty"), content);
    m_create = new FilledButton(ui.themes(), QStringLiteral("Vytvořit projekt"), QStringLiteral("add"), content);
    m_create->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_create, &QPushButton::clicked, this, [this] { createFlow(); });
    // The empty state: a large folder above the text, in the middle of the page.
    m_emptyBox = new QWidget(content);
    auto *emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 48, 0, 0);
    emptyCol->setSpacing(12);
    m_emptyIcon = new IconView(QStringLiteral("create_new_folder"), 56, m_emptyBox);
    m_empty = new QLabel(QStringLiteral("Zatím tu nemáš projekt. Začni vytvořením svého prvního webu."), m_emptyBox);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    emptyCol->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    emptyCol->addWidget(m_empty);
    // The layout has no parent until addLayout below hands it to the column; refresh() fills it,
    // so that call has to come last.
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    col->addWidget(m_heading);
    col->addWidget(m_create, 0, Qt::AlignLeft);
    col->addSpacing(4);
    col->addWidget(m_emptyBox);
    col->addLayout(m_list);
    col->addStretch(1);

    connect(&ui.themes(), &ThemeSource::changed, this, &ProjectsTab::applyTheme);
    applyTheme();
    refresh();
}

// Cards are matched to projects by position, not identity. With projects A, B, C and B deleted,
// the last card goes and the second one, until now B's, displays C.
void ProjectsTab::refresh() {
    const auto &list = ui().state().projects();
    m_emptyBox->setVisible(list.empty());
    // Cards are reused in place, so a focused card keeps its focus across refreshes.
    while (m_cards.size() > qsizetype(list.size()))
        delete m_cards.takeLast();
    while (m_cards.size() < qsizetype(list.size())) {
        auto *card = new ProjectCard(ui().themes(), m_scroll->widget());
        // Connected once per card, so the handlers ask the card for its project at the moment of
        // the click; a project captured here would be wrong after the card is reused.
        connect(card, &Card::clicked, this, [this, card] {
            if (auto project = card->project(); project && m_open)
                m_open(project);
        });
        connect(card, &ProjectCard::deleteRequested, this, [this, card] {
            if (auto project = card->project())
                deleteFlow(project);
        });
        m_list->addWidget(card);
        m_cards.append(card);
    }
    for (size_t i = 0; i < list.size(); ++i)
        m_cards[qsizetype(i)]->display(list[i], bool(m_open));
}

// The tab can be destroyed while the dialog is open, so the coroutine keeps its own Ui and a
// guarded pointer, and reads no member before checking that pointer.
QCoro::Task<> ProjectsTab::createFlow() {
    QPointer<ProjectsTab> self(this);
    const Ui ui = this->ui();
    // Temporaries stay out of the co_await expression (GCC 12 loses track of them there).
    auto asking = askText(ui, QStringLiteral("Nový projekt"), QStringLiteral("Název projektu"), QStringLiteral("Zrušit"),
                          QStringLiteral("Vytvořit"));
    const std::optional<QString> name = co_await std::move(asking);
    if (!self || !name)
        co_return;
    std::shared_ptr<UserProject> project = ui.state().addProject(*name);
    // Checked again because adding a project can notify listeners, and m_open belongs to the tab.
    // Without a callback or a project nothing is opened.
    if (self && m_open && project)
        m_open(project);
}

// The project is taken by value: the shared pointer keeps it alive during the wait, which the
// card's weak one would not.
QCoro::Task<> ProjectsTab::deleteFlow(std::shared_ptr<UserProject> project) {
    QPointer<ProjectsTab> self(this);
    const Ui ui = this->ui();
    auto asking = confirm(
        ui, QStringLiteral("Smazat projekt?"),
        QStringLiteral("Projekt „") + project->name + QStringLiteral("“ se smaže z tohoto zařízení. Zálohy na serveru mohou zůstat."),
        QStringLiteral("Zrušit"), QStringLiteral("Smazat"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    // Read before the deletion, because the refresh that follows it can destroy the focused delete
    // button.
    const bool keyboard = focusFromKeyboard();
    ui.state().deleteProject(*project);
    if (!self)
        co_return;
    // The card that kept the focus now shows the next project; when the last
    // one went, the keyboard goes on with the one above it, or "Vytvořit projekt".
    if (!isAncestorOf(QApplication::focusWidget()) && isVisible()) {
        // Relies on the cards having been refreshed already: after the third of three projects is
        // deleted, the last card is the second project's. No focused widget at all also leads
        // here.
        QWidget *neighbour = m_cards.isEmpty() ? static_cast<QWidget *>(m_create) : m_cards.last()->deleteButton();
        handFocusTo(neighbour, keyboard);
    }
}

void ProjectsTab::applyTheme() {
    const Theme &t = ui().theme();
    m_heading->setFont(Theme::font(24, 800));
    setLabelColor(m_heading, t.text);
    m_empty->setFont(Theme::font(15, 500));
    m_emptyIcon->setColor(withOpacity(t.dark ? t.accentLight : t.accent, 0.7));
    setLabelColor(m_empty, t.textMuted);
}

} // namespace zorvi
