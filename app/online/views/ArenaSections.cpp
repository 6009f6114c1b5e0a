#include "app/online/views/ArenaSections.h"

#include "app/core/JsonText.h"
#include "app/online/ArenaApi.h"
#include "app/online/views/ArenaScreen.h"
#include "app/online/views/ArenaWidgets.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorvi::arena {

namespace {

QVBoxLayout *cardColumn(Card *card, int spacing = 12) {
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(spacing);
    return col;
}

QLabel *wrappedLabel(QWidget *parent, const QString &text = {}) {
    QLabel *label = makeLabel(parent, text);
    label->setWordWrap(true);
    return label;
}

// A thin rule between the parts of a card.
class Divider : public QWidget {
public:
    Divider(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
        setFixedHeight(1);
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_themes.theme().divider); }

private:
    ThemeSource &m_themes;
};

// A softly tinted box around a line of text (the note about small groups).
void deleteAll(auto &widgets) {
    for (QWidget *w : widgets)
        delete w;
    widgets.clear();
}

void styleHeading(QLabel *label, const Theme &t) {
    label->setFont(t.titleFont());
    setLabelColor(label, t.text);
}

void styleText(QLabel *label, const Theme &t) {
    label->setFont(t.bodyFont());
    setLabelColor(label, t.textMuted);
}

} // namespace

// ---- LeagueSection

LeagueSection::LeagueSection(ArenaScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen) {
    ThemeSource &themes = screen.ui().themes();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    m_notJoined = new Card(themes, this);
    m_notJoinedText = wrappedLabel(m_notJoined, QStringLiteral("Do ligy se můžeš připojit kdykoliv. Bez připojení se "
                                                               "tvoje přezdívka v žebříčku neukáže."));
    cardColumn(m_notJoined)->addWidget(m_notJoinedText);
    col->addWidget(m_notJoined);

    m_board = new Card(themes, this);
    // Its height follows the rows: a row coming or going repaints the rows
    // that moved, not the whole card (nor the section holding it).
    m_board->setRepaintsOnlyWhatMoves(true);
    setAttribute(Qt::WA_StaticContents);
    QVBoxLayout *board = cardColumn(m_board, 10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_boardIcon = new IconView(QStringLiteral("leaderboard"), 24, m_board);
    m_heading = makeLabel(m_board, QStringLiteral("Týdenní žebříček"));
    m_leave = new TextButton(themes, QStringLiteral("Opustit ligu"), m_board);
    connect(m_leave, &QPushButton::clicked, this, [this] {
        ArenaApi *api = &m_screen.api();
        m_screen._action([api]() -> QCoro::Task<> {
            const QString path = QStringLiteral("/leave");
            co_await api->post(path);
        });
    });
    header->addWidget(m_boardIcon);
    header->addWidget(m_heading, 1);
    header->addWidget(m_leave);
    board->addLayout(header);
    m_groupLine = makeLabel(m_board);
    board->addWidget(m_groupLine);
    auto *fewNote = new TintedBox({.fillOpacity = 0.14, .radius = 14}, m_board);
    fewNote->setColor(Theme::arena.accent);
    m_fewNote = fewNote;
    auto *few = new QVBoxLayout(m_fewNote);
    few->setContentsMargins(14, 10, 14, 10);
    m_fewText = wrappedLabel(m_fewNote, QStringLiteral("Zatím je ve skupině méně než 12 hráčů. Tento týden se nikdo "
                                                       "neposouvá ani nesestupuje."));
    few->addWidget(m_fewText);
    board->addWidget(m_fewNote);
    m_empty = makeLabel(m_board, QStringLiteral("Zatím tu nejsou žádní hráči."));
    board->addWidget(m_empty);
    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(2);
    board->addLayout(m_rowColumn);
    m_footnote = wrappedLabel(m_board, QStringLiteral("Postup a sestup se vyhodnocují až po skončení týdne. Při 30 "
                                                      "hráčích postupuje 10 a sestupuje 5."));
    board->addWidget(m_footnote);
    col->addWidget(m_board);

    connect(&themes, &ThemeSource::changed, this, &LeagueSection::applyTheme);
    applyTheme();
}

void LeagueSection::applyTheme() {
    const Theme &t = m_screen.ui().theme();
    styleText(m_notJoinedText, t);
    m_boardIcon->setColor(t.dark ? t.accentLight : t.accent);
    styleHeading(m_heading, t);
    styleText(m_groupLine, t);
    m_fewText->setFont(t.bodySmallFont());
    setLabelColor(m_fewText, t.text);
    styleText(m_empty, t);
    m_footnote->setFont(t.bodySmallFont());
    setLabelColor(m_footnote, t.textMuted);
}

void LeagueSection::refresh() {
    const bool joined = m_screen.optedIn();
    m_notJoined->setVisible(!joined);
    m_board->setVisible(joined);
    m_leave->setEnabled(!m_screen.busy());
    const int count = playerCount(m_screen.leaderboard());
    setLabelText(m_groupLine, QStringLiteral("Skupina: ") + QString::number(count) +
                                  QStringLiteral("/30 • Obnova v pondělí 00:00 UTC"));
    m_fewNote->setVisible(count < 12);
    m_empty->setVisible(count == 0);
    if (m_builtFrom != m_screen.documentsGeneration())
        updateRows();
}

void LeagueSection::updateRows() {
    m_builtFrom = m_screen.documentsGeneration();
    // The rows already there show the new lines in place: a reload that
    // changed no player's line lays out and repaints nothing.
    std::vector<PlayerLine> lines = playerLines(m_screen.leaderboard());
    const qsizetype before = m_rows.size();
    while (m_rows.size() > qsizetype(lines.size()))
        delete m_rows.takeLast();
    ThemeSource &themes = m_screen.ui().themes();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (qsizetype(i) < m_rows.size()) {
            m_rows[qsizetype(i)]->setLine(std::move(lines[i]));
            continue;
        }
        auto *row = new PlayerRow(themes, std::move(lines[i]), m_board);
        m_rowColumn->addWidget(row);
        // Shown now, not from the event loop later: the frame that follows
        // the reload has the row in it.
        row->show();
        m_rows.append(row);
    }
    if (m_rows.size() != before)
        settleLayouts(m_board);
}

// ---- FriendsSection

FriendsSection::FriendsSection(ArenaScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen) {
    ThemeSource &themes = screen.ui().themes();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);

    m_codeCard = new Card(themes, this);
    QVBoxLayout *code = cardColumn(m_codeCard);
    m_codeHeading = makeLabel(m_codeCard, QStringLiteral("Můj kód pro přátele"));
    m_codeHint = wrappedLabel(m_codeCard, QStringLiteral("Sdílej kód jen s lidmi, které znáš. Žádosti schvaluješ sám/sama."));
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    m_code = makeLabel(m_codeCard);
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setAccessibleName(QStringLiteral("Můj kód pro přátele"));
    m_copy = new IconButton(themes, QStringLiteral("content_copy"), QStringLiteral("Kopírovat kód"), m_codeCard);
    connect(m_copy, &QAbstractButton::clicked, this, &FriendsSection::copyCode);
    codeRow->addWidget(m_code);
    codeRow->addWidget(m_copy);
    codeRow->addStretch(1);
    m_field = new TextField(themes, QStringLiteral("Kód kamaráda"), m_codeCard);
    QLineEdit *edit = m_field->lineEdit();
    edit->setMaxLength(14);
    edit->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
    // The hint shows only while the field has the focus: otherwise the label sits inside.
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::returnPressed, this, [this] {
        if (m_send->isEnabled())
            m_send->click();
    });
    m_send = new FilledButton(themes, QStringLiteral("Poslat žádost"), QStringLiteral("person_add"), m_codeCard);
    m_send->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(m_send, &QPushButton::clicked, this, &FriendsSection::sendRequest);
    code->addWidget(m_codeHeading);
    code->addWidget(m_codeHint);
    code->addLayout(codeRow);
    code->addWidget(m_field);
    code->addWidget(m_send, 0, Qt::AlignLeft);
    col->addWidget(m_codeCard);

    m_listCard = new Card(themes, this);
    QVBoxLayout *lists = cardColumn(m_listCard, 8);
    auto divider = [&] {
        auto *d = new Divider(themes, m_listCard);
        m_dividers.append(d);
        return d;
    };
    m_incomingHeading = makeLabel(m_listCard);
    m_noIncoming = makeLabel(m_listCard, QStringLiteral("Žádné nové žádosti."));
    m_incomingColumn = new QVBoxLayout;
    m_incomingColumn->setSpacing(0);
    m_friendsHeading = makeLabel(m_listCard);
    m_noFriends = wrappedLabel(m_listCard, QStringLiteral("Zatím tu nikdo není. Zkus sdílet svůj kód."));
    m_friendsColumn = new QVBoxLayout;
    m_friendsColumn->setSpacing(0);
    lists->addWidget(m_incomingHeading);
    lists->addWidget(m_noIncoming);
    lists->addLayout(m_incomingColumn);
    lists->addSpacing(4);
    lists->addWidget(divider());
    lists->addSpacing(4);
    lists->addWidget(m_friendsHeading);
    lists->addWidget(m_noFriends);
    lists->addLayout(m_friendsColumn);
    m_outgoingPart = new QWidget(m_listCard);
    auto *outgoing = new QVBoxLayout(m_outgoingPart);
    outgoing->setContentsMargins(0, 4, 0, 0);
    outgoing->setSpacing(8);
    m_outgoingHeading = makeLabel(m_outgoingPart);
    m_outgoingColumn = new QVBoxLayout;
    m_outgoingColumn->setSpacing(0);
    outgoing->addWidget(new Divider(themes, m_outgoingPart));
    outgoing->addSpacing(4);
    outgoing->addWidget(m_outgoingHeading);
    outgoing->addLayout(m_outgoingColumn);
    lists->addWidget(m_outgoingPart);
    col->addWidget(m_listCard);

    connect(&themes, &ThemeSource::changed, this, &FriendsSection::applyTheme);
    applyTheme();
}

bool FriendsSection::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_field->lineEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_field->lineEdit()->setPlaceholderText(event->type() == QEvent::FocusIn ? QStringLiteral("Například A14F2B...")
                                                                                 : QString());
    return QWidget::eventFilter(watched, event);
}

void FriendsSection::applyTheme() {
    const Theme &t = m_screen.ui().theme();
    for (QLabel *heading : {m_codeHeading, m_incomingHeading, m_friendsHeading, m_outgoingHeading})
        styleHeading(heading, t);
    for (QLabel *text : {m_codeHint, m_noIncoming, m_noFriends})
        styleText(text, t);
    QFont code = Theme::font(26, 800);
    code.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_code->setFont(code);
    setLabelColor(m_code, t.text);
    m_copy->setColor(t.dark ? t.accentLight : t.accent);
}

void FriendsSection::refresh() {
    const QString code = m_screen.me() ? memberText(*m_screen.me(), "friendCode", QString()) : QString();
    setLabelText(m_code, code);
    m_copy->setEnabled(!code.isEmpty());
    const bool busy = m_screen.busy();
    m_send->setEnabled(!busy);

    const FriendLists lists = friendLists(m_screen.friends());
    setLabelText(m_incomingHeading, QStringLiteral("Čekající žádosti (%1)").arg(lists.incoming.size()));
    m_noIncoming->setVisible(lists.incoming.empty());
    setLabelText(m_friendsHeading, QStringLiteral("Moji přátelé (%1)").arg(lists.friends.size()));
    m_noFriends->setVisible(lists.friends.empty());
    m_outgoingPart->setVisible(!lists.outgoing.empty());
    setLabelText(m_outgoingHeading, QStringLiteral("Odeslané žádosti (%1)").arg(lists.outgoing.size()));

    if (m_builtFrom != m_screen.documentsGeneration())
        rebuildRows();
    for (const QList<PersonRow *> *rows : {&m_incomingRows, &m_friendRows, &m_outgoingRows})
        for (PersonRow *row : *rows)
            for (IconButton *button : row->buttons())
                button->setEnabled(!busy);
}

void FriendsSection::rebuildRows() {
    m_builtFrom = m_screen.documentsGeneration();
    FriendLists lists = friendLists(m_screen.friends());
    // Unchanged lists keep their rows (and the keyboard focus on them).
    if (m_shown && lists == *m_shown)
        return;
    m_shown = lists;
    deleteAll(m_incomingRows);
    deleteAll(m_friendRows);
    deleteAll(m_outgoingRows);
    ThemeSource &themes = m_screen.ui().themes();
    for (const Person &person : lists.incoming) {
        auto *row = new PersonRow(themes, person.name, QStringLiteral("Chce se přidat mezi přátele"), false, m_listCard);
        connect(row->addButton(QStringLiteral("check_circle"), QStringLiteral("Přijmout"), Theme::arena.up), &QAbstractButton::clicked,
                this, [this, id = person.id] { respond(id, true); });
        connect(row->addButton(QStringLiteral("cancel"), QStringLiteral("Odmítnout")), &QAbstractButton::clicked, this,
                [this, id = person.id] { respond(id, false); });
        m_incomingColumn->addWidget(row);
        m_incomingRows.append(row);
    }
    for (const Person &person : lists.friends) {
        auto *row = new PersonRow(themes, person.name, QString(), true, m_listCard);
        connect(row->addButton(QStringLiteral("person_remove"), QStringLiteral("Odebrat přítele")),
                &QAbstractButton::clicked, this, [this, id = person.id] { remove(id); });
        m_friendsColumn->addWidget(row);
        m_friendRows.append(row);
    }
    for (const Person &person : lists.outgoing) {
        auto *row = new PersonRow(themes, person.name, QStringLiteral("Čeká na odpověď"), false, m_outgoingPart);
        connect(row->addButton(QStringLiteral("close"), QStringLiteral("Zrušit žádost")), &QAbstractButton::clicked,
                this, [this, id = person.id] { remove(id); });
        m_outgoingColumn->addWidget(row);
        m_outgoingRows.append(row);
    }
}

void FriendsSection::copyCode() {
    const QString code = m_code->text();
    if (code.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(code, QClipboard::Clipboard);
    m_screen.ui().pages().notice(QStringLiteral("Kód zkopírován."));
}

void FriendsSection::sendRequest() {
    ArenaApi *api = &m_screen.api();
    const QString code = m_field->text().trimmed();
    QPointer<QLineEdit> field = m_field->lineEdit();
    m_screen._action([api, code, field]() -> QCoro::Task<> {
        Json body = Json::object();
        body["friendCode"] = toStd(code);
        const QString path = QStringLiteral("/friends/request");
        co_await api->post(path, std::move(body));
        // Emptied once the service took it, before the reload.
        if (field)
            field->clear();
    });
}

void FriendsSection::respond(const Json &requestId, bool accept) {
    ArenaApi *api = &m_screen.api();
    m_screen._action([api, requestId, accept]() -> QCoro::Task<> {
        Json body = Json::object();
        body["requestId"] = requestId;
        body["accept"] = accept;
        const QString path = QStringLiteral("/friends/respond");
        co_await api->post(path, std::move(body));
    });
}

void FriendsSection::remove(const Json &requestId) {
    ArenaApi *api = &m_screen.api();
    m_screen._action([api, requestId]() -> QCoro::Task<> {
        Json body = Json::object();
        body["requestId"] = requestId;
        const QString path = QStringLiteral("/friends/remove");
        co_await api->post(path, std::move(body));
    });
}

// ---- ChallengesSection

ChallengesSection::ChallengesSection(ArenaScreen &screen, QWidget *parent) : QWidget(parent), m_screen(screen) {
    ThemeSource &themes = screen.ui().themes();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_summaryCard = new Card(themes, this);
    QVBoxLayout *summary = cardColumn(m_summaryCard, 10);
    m_heading = makeLabel(m_summaryCard, QStringLiteral("Arena výzvy"));
    m_summary = makeLabel(m_summaryCard);
    m_progress = new ProgressBar(themes, m_summaryCard);
    m_progress->setColor(Theme::arena.up);
    m_progress->setFixedHeight(8);
    m_rules = wrappedLabel(m_summaryCard,
                           QStringLiteral("Za správné vyřešení získáš 20 ligových XP. Každá výzva se počítá jednou "
                                          "týdně. Na otázku máš až 5 pokusů. Učení mimo Arenu funguje bez omezení."));
    summary->addWidget(m_heading);
    summary->addWidget(m_summary);
    summary->addWidget(m_progress);
    summary->addWidget(m_rules);
    col->addWidget(m_summaryCard);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(10);
    col->addLayout(m_cardColumn);
    connect(&themes, &ThemeSource::changed, this, &ChallengesSection::applyTheme);
    applyTheme();
}

void ChallengesSection::applyTheme() {
    const Theme &t = m_screen.ui().theme();
    styleHeading(m_heading, t);
    m_summary->setFont(Theme::font(14, 700));
    setLabelColor(m_summary, t.text);
    m_rules->setFont(t.bodySmallFont());
    setLabelColor(m_rules, t.textMuted);
}

void ChallengesSection::refresh() {
    const std::vector<Challenge> list = challengesOf(m_screen.challenges());
    const int solved = int(std::count_if(list.begin(), list.end(), [](const Challenge &c) { return c.solved; }));
    setLabelText(m_summary, QString::number(solved) + QStringLiteral(" / ") + QString::number(list.size()) +
                                QStringLiteral(" vyřešeno tento týden"));
    m_progress->setValue(list.empty() ? 0.0 : qreal(solved) / qreal(list.size()));
    if (m_builtFrom != m_screen.documentsGeneration())
        rebuildCards();
    for (ChallengeCard *card : m_cards) {
        const QString &id = card->challenge().id;
        ChallengeCard::Look look;
        if (const auto it = m_screen.chosenAnswers().find(id); it != m_screen.chosenAnswers().end())
            look.chosen = it->second;
        look.optedIn = m_screen.optedIn();
        look.busy = m_screen.busy();
        card->setExpanded(m_screen.isExpanded(id));
        card->display(look);
    }
}

void ChallengesSection::rebuildCards() {
    m_builtFrom = m_screen.documentsGeneration();
    std::vector<Challenge> list = challengesOf(m_screen.challenges());
    // Unchanged challenges keep their cards.
    if (m_shown && list == *m_shown)
        return;
    m_shown = list;
    // The keyboard stays on the challenge it was on.
    std::optional<QString> focusedId;
    for (ChallengeCard *card : m_cards)
        if (card->isAncestorOf(QApplication::focusWidget()))
            focusedId = card->challenge().id;
    deleteAll(m_cards);
    ThemeSource &themes = m_screen.ui().themes();
    for (const Challenge &challenge : list) {
        auto *card = new ChallengeCard(themes, challenge, this);
        const QString id = challenge.id;
        connect(card, &ChallengeCard::toggled, this, [this, id] { m_screen.setExpanded(id, !m_screen.isExpanded(id)); });
        connect(card, &ChallengeCard::picked, this, [this, id](int position) { m_screen.choose(id, position); });
        connect(card, &ChallengeCard::checkRequested, this, [this, card] { submit(card->challenge()); });
        m_cardColumn->addWidget(card);
        m_cards.append(card);
        if (focusedId && *focusedId == id) {
            card->header()->setFocus(Qt::OtherFocusReason);
            focusedId.reset();
        }
    }
}

void ChallengesSection::submit(const Challenge &challenge) {
    const auto chosen = m_screen.chosenAnswers().find(challenge.id);
    if (chosen == m_screen.chosenAnswers().end())
        return;
    ArenaApi *api = &m_screen.api();
    QPointer<ArenaScreen> screen(&m_screen);
    m_screen._action([api, screen, id = challenge.id, position = chosen->second]() -> QCoro::Task<> {
        Json body = Json::object();
        body["challengeId"] = toStd(id);
        body["answerIndex"] = position;
        const QString path = QStringLiteral("/challenges/submit");
        const Json answer = co_await api->post(path, std::move(body));
        if (screen)
            screen->ui().pages().notice(answerNotice(answer));
    });
}

} // namespace zorvi::arena
