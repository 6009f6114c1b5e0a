#include "app/online/views/ArenaScreen.h"

#include "app/core/AppState.h"
#include "app/core/Arena08Bridge.h"
#include "app/online/ArenaApi.h"
#include "app/online/ArenaDocuments.h"
#include "app/online/views/Arena08SettingsTab.h"
#include "app/online/views/RewardsTab.h"
#include "app/online/views/ArenaSections.h"
#include "app/online/views/ArenaWidgets.h"
#include "app/platform/ZorviError.h"
#include "app/ui/views/BusyLine.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace zorvi {

namespace {

const ArenaPalette &pal = Theme::arena;
const QColor &heroText = Theme::onHero.text;

// The four documents of one reload, stored only when all four arrived.
struct Documents {
    std::optional<Json> me, leaderboard, friends, challenges;
    std::exception_ptr firstFailure; // the first of the four to fail, in time
};

QCoro::Task<> fetchInto(ArenaApi &api, QString path, std::optional<Json> &into, std::exception_ptr &firstFailure) {
    try {
        into = co_await api.get(std::move(path));
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
}

QCoro::Task<Documents> fetchAll(ArenaApi &api) {
    Documents d;
    // All four are in flight together.
    QCoro::Task<> me = fetchInto(api, QStringLiteral("/me"), d.me, d.firstFailure);
    QCoro::Task<> board = fetchInto(api, QStringLiteral("/leaderboard"), d.leaderboard, d.firstFailure);
    QCoro::Task<> friends = fetchInto(api, QStringLiteral("/friends"), d.friends, d.firstFailure);
    QCoro::Task<> challenges = fetchInto(api, QStringLiteral("/challenges"), d.challenges, d.firstFailure);
    co_await me;
    co_await board;
    co_await friends;
    co_await challenges;
    if (d.firstFailure)
        std::rethrow_exception(d.firstFailure);
    co_return d;
}

// A document's member as the hero shows it, 0 when the document or the member is missing.
QString figure(const std::optional<Json> &document, const char *key) {
    return document ? arena::memberText(*document, key, QStringLiteral("0")) : QStringLiteral("0");
}

QLabel *heroLabel(QWidget *parent, const QString &text, const QFont &font, const QColor &color) {
    QLabel *label = makeLabel(parent, text);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

} // namespace

const std::vector<ArenaScreen::SectionChoice> &ArenaScreen::sectionChoices() {
    static const std::vector<SectionChoice> choices = {
        {League, QStringLiteral("Moje liga"), QStringLiteral("leaderboard"), false, {}},
        {Friends, QStringLiteral("Přátelé"), QStringLiteral("group"), false, {}},
        {Challenges, QStringLiteral("Výzvy"), QStringLiteral("quiz"), false, {}},
        {Rewards, QStringLiteral("Odměny"), QStringLiteral("redeem"), true,
         [](const Ui &ui) -> Screen * { return new RewardsTab(ui); }},
        {Companion, QStringLiteral("Widgety a oznámení"), QStringLiteral("widgets"), true,
         [](const Ui &ui) -> Screen * { return new Arena08SettingsTab(ui); }},
    };
    return choices;
}

QList<int> ArenaScreen::shownSections() {
    QList<int> shown;
    for (const SectionChoice &choice : sectionChoices())
        if (!choice.placed || choice.view)
            shown.append(choice.number);
    return shown;
}

ArenaScreen::ArenaScreen(const Ui &ui, QWidget *parent) : Screen(ui, parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildLoggedOut();
    outer->addWidget(m_loggedOut);

    m_scroll = makeVerticalScrollArea(this);
    auto *page = new QWidget;
    m_scroll->setWidget(page);
    themeScrollArea(m_scroll);
    outer->addWidget(m_scroll);
    // The column is at most 1100 wide, centred.
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(page);
    m_content->setMaximumWidth(1100);
    centre->addWidget(m_content, 1);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(24, 24, 24, 32);
    column->setSpacing(16);
    buildHero(m_content, column);
    buildPanels(m_content, column);
    buildSectionPicker(m_content, column);
    auto *sections = new QWidget(m_content);
    // Paints nothing itself: when a section's height changes, only what
    // moved or is new is painted again.
    sections->setAttribute(Qt::WA_StaticContents);
    m_sectionColumn = new QVBoxLayout(sections);
    m_sectionColumn->setContentsMargins(0, 0, 0, 0);
    m_sectionColumn->setSpacing(0);
    m_league = new arena::LeagueSection(*this, sections);
    m_friendsSection = new arena::FriendsSection(*this, sections);
    m_challengesSection = new arena::ChallengesSection(*this, sections);
    for (QWidget *section : {static_cast<QWidget *>(m_league), static_cast<QWidget *>(m_friendsSection),
                             static_cast<QWidget *>(m_challengesSection)})
        m_sectionColumn->addWidget(section);
    column->addWidget(sections);
    column->addStretch(1);

    m_pull = new arena::PullToRefresh(m_scroll, [this] { _refresh(); });
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WindowShortcut); // only while the tab is shown
    connect(reload, &QShortcut::activated, this, [this] { _refresh(); });

    connect(&ui.themes(), &ThemeSource::changed, this, &ArenaScreen::applyTheme);
    applyTheme();
    refresh(); // with a session, the first reload starts here
}

ArenaScreen::~ArenaScreen() = default;

ArenaApi &ArenaScreen::api() {
    if (!m_api)
        m_api = std::make_unique<ArenaApi>(ui().state());
    return *m_api;
}

void ArenaScreen::buildLoggedOut() {
    m_loggedOut = new QWidget(this);
    auto *rows = new QVBoxLayout(m_loggedOut);
    rows->setContentsMargins(24, 24, 24, 24);
    auto *card = new Card(ui().themes(), m_loggedOut);
    card->setMaximumWidth(550);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(28, 28, 28, 28);
    col->setSpacing(12);
    auto *trophy = new IconView(QStringLiteral("emoji_events"), 48, card);
    trophy->setColor(pal.heroGold);
    m_welcomeTitle = makeLabel(card, QStringLiteral("Vítej v Zorvi! Areně"));
    m_welcomeText = makeLabel(card, QStringLiteral("Soutěžení a přátelé jsou volitelní. Nejprve se přihlas v záložce Účet."));
    m_welcomeText->setWordWrap(true);
    for (QLabel *label : {m_welcomeTitle, m_welcomeText})
        label->setAlignment(Qt::AlignCenter);
    col->addWidget(trophy, 0, Qt::AlignHCenter);
    col->addWidget(m_welcomeTitle);
    col->addWidget(m_welcomeText);
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(card, 100);
    across->addStretch(1);
    rows->addStretch(1);
    rows->addLayout(across);
    rows->addStretch(1);
}

void ArenaScreen::buildHero(QWidget *content, QVBoxLayout *column) {
    m_hero = new GradientPanel(pal.heroFrom, pal.heroTo, 28, GradientPanel::Run::Diagonal, content);
    auto *hero = new QVBoxLayout(m_hero);
    hero->setContentsMargins(28, 22, 22, 24);
    hero->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *trophy = new IconView(QStringLiteral("emoji_events"), 22, m_hero);
    trophy->setColor(pal.heroGold);
    m_caption = heroLabel(m_hero, QStringLiteral("ZORVI! ARENA"), Theme::font(13, 800), pal.heroMuted);
    m_refreshButton = new IconButton(ui().themes(), QStringLiteral("refresh"), QStringLiteral("Obnovit Arenu"), m_hero);
    m_refreshButton->setColor(heroText);
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] { _refresh(); });
    top->addWidget(trophy);
    top->addWidget(m_caption, 1);
    top->addWidget(m_refreshButton);
    hero->addLayout(top);

    m_title = heroLabel(m_hero, QString(), Theme::font(28, 800), heroText);
    m_title->setWordWrap(true);
    hero->addWidget(m_title);

    m_badgeRow = new QWidget(m_hero);
    auto *badge = new QHBoxLayout(m_badgeRow);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(12);
    m_symbol = heroLabel(m_badgeRow, QString(), Theme::font(34, 400), heroText);
    m_badgeText = heroLabel(m_badgeRow, QString(), Theme::font(14, 700), heroText);
    m_badgeText->setWordWrap(true);
    badge->addWidget(m_symbol);
    badge->addWidget(m_badgeText, 1);
    hero->addWidget(m_badgeRow);

    m_line = heroLabel(m_hero, QString(), Theme::font(15, 500), pal.heroMuted);
    m_line->setWordWrap(true);
    hero->addWidget(m_line);

    auto *chips = new QWidget(m_hero);
    auto *flow = new FlowLayout(chips, 10);
    const QColor chipFill(255, 255, 255, 38), chipOutline(255, 255, 255, 64);
    for (const char *icon : {"bolt", "workspace_premium", "groups"}) {
        const auto look = [=](const Theme &) { return Chip::onHero(34, chipFill, chipOutline); };
        auto *chip = new Chip(ui().themes(), look, QString::fromLatin1(icon), chips);
        flow->addWidget(chip);
        m_heroChips.append(chip);
    }
    hero->addWidget(chips);

    m_footnote = heroLabel(m_hero, QStringLiteral("Získej XP výukovými výzvami. Lekce a projekty ti zůstávají k dispozici "
                                                  "i mimo Arenu."),
                           Theme::font(12, 400), pal.heroMuted);
    m_footnote->setWordWrap(true);
    hero->addWidget(m_footnote);
    column->addWidget(m_hero);
}

void ArenaScreen::buildPanels(QWidget *content, QVBoxLayout *column) {
    ThemeSource &themes = ui().themes();
    // The loading line runs in the gap below the hero, outside the column's
    // layout, in a holder that is always shown: showing or hiding the line
    // moves nothing, so a reload lays out and repaints only what its answers
    // changed.
    m_loadingSlot = new QWidget(content);
    m_loadingSlot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loadingLine = new BusyLine(themes, QStringLiteral("Načítám Arenu"), m_loadingSlot);
    m_loadingLine->hide();
    m_hero->installEventFilter(this);

    m_errorPanel = new Card(themes, content);
    auto *error = new QVBoxLayout(m_errorPanel);
    error->setContentsMargins(20, 18, 20, 18);
    error->setSpacing(8);
    m_errorHeading = makeLabel(m_errorPanel, QStringLiteral("Arena teď není dostupná"));
    m_errorText = makeLabel(m_errorPanel);
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorHint = makeLabel(m_errorPanel, QStringLiteral("Pokud relace vypršela, přihlas se znovu v záložce Účet. Lekce "
                                                         "fungují dál."));
    m_errorHint->setWordWrap(true);
    m_retry = new FilledButton(themes, QStringLiteral("Zkusit znovu"), QStringLiteral("refresh"), m_errorPanel);
    m_retry->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_retry, &QPushButton::clicked, this, [this] { _refresh(); });
    error->addWidget(m_errorHeading);
    error->addWidget(m_errorText);
    error->addWidget(m_errorHint);
    error->addWidget(m_retry, 0, Qt::AlignRight);
    column->addWidget(m_errorPanel);

    m_joinPanel = new Card(themes, content);
    auto *join = new QVBoxLayout(m_joinPanel);
    join->setContentsMargins(20, 18, 20, 18);
    join->setSpacing(8);
    m_joinHeading = makeLabel(m_joinPanel, QStringLiteral("Připojit se do ligy?"));
    m_joinText = makeLabel(m_joinPanel, QStringLiteral("Účast je dobrovolná. Veřejně se ve tvé soutěžní skupině zobrazí "
                                                       "jen přezdívka a XP. E-mail ani tvé projekty se nezveřejňují."));
    m_joinText->setWordWrap(true);
    m_join = new FilledButton(themes, QStringLiteral("Vstoupit do Areny"), QStringLiteral("login"), m_joinPanel);
    m_join->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_join, &QPushButton::clicked, this, [this] {
        ArenaApi *client = &api();
        _action([client]() -> QCoro::Task<> {
            const QString path = QStringLiteral("/join");
            co_await client->post(path);
        });
    });
    join->addWidget(m_joinHeading);
    join->addWidget(m_joinText);
    join->addSpacing(4);
    join->addWidget(m_join, 0, Qt::AlignLeft);
    column->addWidget(m_joinPanel);
}

void ArenaScreen::buildSectionPicker(QWidget *content, QVBoxLayout *column) {
    m_picker = new QWidget(content);
    auto *flow = new FlowLayout(m_picker, 8);
    for (const SectionChoice &choice : sectionChoices()) {
        if (choice.placed && !choice.view)
            continue; // that view is not part of the application
        auto *chip = new arena::SectionChip(ui().themes(), choice.icon, choice.label, m_picker);
        connect(chip, &QAbstractButton::clicked, this, [this, number = choice.number] { selectSection(number); });
        flow->addWidget(chip);
        m_chips[choice.number] = chip;
    }
    column->addWidget(m_picker);
}

arena::SectionChip *ArenaScreen::chip(int number) const {
    const auto it = m_chips.find(number);
    return it == m_chips.end() ? nullptr : it->second;
}

QWidget *ArenaScreen::loadingLine() const { return m_loadingLine; }

bool ArenaScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_hero && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const int gap = m_content->layout()->spacing();
        const int height = m_loadingLine->height();
        m_loadingSlot->setGeometry(m_hero->x(), m_hero->geometry().bottom() + 1 + (gap - height) / 2, m_hero->width(), height);
        m_loadingLine->setGeometry(m_loadingSlot->rect());
    }
    return Screen::eventFilter(watched, event);
}

bool ArenaScreen::optedIn() const { return arena::optedIn(m_me); }

void ArenaScreen::selectSection(int number) {
    if (number == m_section || !chip(number))
        return;
    m_section = number;
    if (m_placed) {
        m_placed->hide();
        m_placed->deleteLater();
        m_placed = nullptr;
    }
    for (const SectionChoice &choice : sectionChoices())
        if (choice.number == number && choice.placed && choice.view) {
            // Created anew each time it is chosen, so it loads its own data each time.
            Screen *view = choice.view(ui());
            view->setParent(m_sectionColumn->parentWidget());
            m_sectionColumn->addWidget(view);
            m_placed = view;
        }
    refresh();
}

void ArenaScreen::choose(const QString &challengeId, int position) {
    m_chosen[challengeId] = position;
    refresh();
}

void ArenaScreen::setExpanded(const QString &challengeId, bool expanded) {
    if (expanded)
        m_expanded.insert(challengeId);
    else
        m_expanded.erase(challengeId);
    refresh();
}

void ArenaScreen::notice(const QString &text) { ui().pages().notice(text); }

void ArenaScreen::applyTheme() {
    const Theme &t = ui().theme();
    m_welcomeTitle->setFont(t.titleLargeFont());
    setLabelColor(m_welcomeTitle, t.text);
    m_welcomeText->setFont(t.bodyFont());
    setLabelColor(m_welcomeText, t.textMuted);
    for (QLabel *heading : {m_errorHeading, m_joinHeading}) {
        heading->setFont(t.titleFont());
        setLabelColor(heading, t.text);
    }
    m_errorText->setFont(t.bodyFont());
    setLabelColor(m_errorText, t.text);
    for (QLabel *text : {m_errorHint, m_joinText}) {
        text->setFont(t.bodyFont());
        setLabelColor(text, t.textMuted);
    }
}

void ArenaScreen::refresh() {
    const std::optional<QString> &token = ui().state().token();
    const bool newSession = token && token != m_seenToken;
    m_seenToken = token;

    m_loggedOut->setVisible(!token);
    m_scroll->setVisible(bool(token));
    if (token) {
        showHero();
        m_loadingLine->setVisible(m_loading);
        m_errorPanel->setVisible(m_error.has_value());
        setLabelText(m_errorText, m_error.value_or(QString()));
        const bool loaded = m_me.has_value();
        m_joinPanel->setVisible(loaded && !optedIn());
        m_join->setEnabled(!m_busy);
        m_picker->setVisible(loaded);
        m_sectionColumn->parentWidget()->setVisible(loaded);
        if (loaded)
            showSection();
    }
    if (newSession)
        _refresh();
}

void ArenaScreen::showHero() {
    m_refreshButton->setEnabled(!m_loading);
    const bool loaded = m_me.has_value();
    const arena::League league = arena::leagueOf(m_me);
    setLabelText(m_title, loaded ? league.name + QStringLiteral(" liga") : QStringLiteral("Uč se. Soutěž. Postupuj."));
    m_badgeRow->setVisible(loaded);
    setLabelText(m_symbol, league.symbol);
    setLabelText(m_badgeText, QStringLiteral("Originální odznak • ") + league.name);
    setLabelText(m_line, optedIn() ? QStringLiteral("Dobrovolná týdenní soutěž programátorů")
                                   : QStringLiteral("Soutěž vlastním tempem, kdy chceš."));
    m_heroChips[0]->setText(figure(m_me, "weeklyXp") + QStringLiteral(" týdenních XP"));
    m_heroChips[1]->setText(figure(m_me, "prestige") + QStringLiteral(" prestiž"));
    m_heroChips[2]->setText(figure(m_leaderboard, "groupSize") + QStringLiteral(" v lize"));
}

void ArenaScreen::showSection() {
    for (const auto &[number, chip] : m_chips)
        chip->setSelected(number == m_section);
    m_league->setVisible(m_section == League);
    m_friendsSection->setVisible(m_section == Friends);
    m_challengesSection->setVisible(m_section == Challenges);
    // Only the section shown is brought up to date; the others follow when chosen.
    switch (m_section) {
    case League:
        m_league->refresh();
        break;
    case Friends:
        m_friendsSection->refresh();
        break;
    case Challenges:
        m_challengesSection->refresh();
        break;
    default:
        if (m_placed)
            m_placed->refresh();
        break;
    }
}

QCoro::Task<> ArenaScreen::_refresh() {
    if (m_loading || !ui().state().token())
        co_return;
    QPointer<ArenaScreen> self(this);
    m_loading = true;
    m_error.reset();
    // The requests leave first; the loading state is drawn while they are out.
    QCoro::Task<Documents> fetching = fetchAll(api());
    refresh();
    std::optional<QString> failure;
    try {
        Documents d = co_await std::move(fetching);
        if (!self)
            co_return;
        m_me = std::move(d.me);
        m_leaderboard = std::move(d.leaderboard);
        m_friends = std::move(d.friends);
        m_challenges = std::move(d.challenges);
        ++m_generation;
        refresh();
        const Json league = *m_me;
        co_await Arena08Bridge::updateLeague(league);
    } catch (const std::exception &error) {
        failure = displayText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_error = failure;
        refresh();
    }
    m_loading = false;
    refresh();
}

QCoro::Task<> ArenaScreen::_action(std::function<QCoro::Task<>()> operation) {
    if (m_busy)
        co_return;
    QPointer<ArenaScreen> self(this);
    m_busy = true;
    refresh();
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const std::exception &error) {
        failure = displayText(error);
    }
    if (self && !failure)
        co_await _refresh();
    if (!self)
        co_return;
    if (failure)
        notice(*failure);
    m_busy = false;
    refresh();
}

} // namespace zorvi
