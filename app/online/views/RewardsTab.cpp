/*
 * Shows a player's rewards as a column of cards: streak, daily task, streak protection, recovery
 * and history. The constructor builds every card once, and refresh() then redraws them from one
 * state: the profile document, the chosen option, the loading flag, the error and the message.
 * Taps either change the choice or start a request through _exchange(), which lets one request run
 * at a time and ends in finishRequest(). An answer counts only if the session token is still the
 * one it was sent under; refresh() notices a changed token, drops the profile and has it loaded
 * anew. Rows, tiles and options are rebuilt only when their part of the profile differs from what
 * was last built.
 */
#include "app/online/views/RewardsTab.h"

#include "app/core/AppState.h"
#include "app/core/Arena08Bridge.h"
#include "app/online/RewardsClient.h"
#include "app/platform/ZorviError.h"
#include "app/ui/views/BusyLine.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/Widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorvi {

namespace rewards {

namespace {

// Colours taken from here are set once when a widget is built, or read while painting;
// applyTheme() does not renew them, unlike the colours it takes from the current theme.
const RewardsPalette &pal = Theme::rewards;

const QString loggedOutText =
    QStringLiteral("Pro Zorvíky a denní sérii se přihlas. Do soutěžní ligy vstupovat nemusíš.");
const QString closingNote = QStringLiteral(
    "Zorvíky jsou pouze herní odměna. Nelze je koupit za peníze. Připomenutí učení nejsou povinná a při vynechání "
    "dne se můžeš k učení kdykoliv vrátit.");

QLabel *textLabel(QWidget *parent, const QString &text = {}) {
    QLabel *label = makeLabel(parent, text);
    label->setWordWrap(true);
    return label;
}

QVBoxLayout *cardColumn(Card *card) {
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(20, 18, 20, 18);
    col->setSpacing(10);
    return col;
}

// Compares with isVisibleTo() rather than isVisible(), so the answer is right even while the whole
// tab is hidden: isVisible() would then be false for every child. The comparison spares a needless
// setVisible() on each of the many redraws.
void setShown(QWidget *w, bool shown) {
    if (w->isVisibleTo(w->parentWidget()) != shown)
        w->setVisible(shown);
}

} // namespace

// A card with a coloured icon before a text.
class NoteCard : public Card {
public:
    // Starts with an empty text; the owner fills it through the public label and decides when the
    // card shows. The icon sits at the top so that it stays beside the first line when the text
    // wraps, and the text can be selected to be copied.
    NoteCard(ThemeSource &themes, const QString &icon, const QColor &color, QWidget *parent) : Card(themes, parent) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto *mark = new IconView(icon, 22, this);
        mark->setColor(color);
        text = textLabel(this);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addWidget(text, 1);
    }
    QLabel *text;
};

// Stands on the banner's gradient, so its colours are the fixed ones for that background and it
// takes no theme source. The "0" is a placeholder until the first setValue().
Metric::Metric(const QString &icon, const QString &label, QWidget *parent) : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(10);
    m_icon = new IconView(icon, 26, this);
    m_icon->setColor(Theme::onHero.text);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_value = makeLabel(this, QStringLiteral("0"));
    m_value->setFont(Theme::font(22, 800));
    setLabelColor(m_value, Theme::onHero.text);
    m_label = makeLabel(this, label);
    m_label->setFont(Theme::font(12, 600));
    setLabelColor(m_label, Theme::rewards.bannerLabel);
    texts->addWidget(m_value);
    texts->addWidget(m_label);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts);
    setAccessibleName(label);
}

// The number goes into the accessible description as well, because the accessible name holds just
// the caption; setting the label alone would leave a screen reader with the old value.
void Metric::setValue(const QString &value) {
    setLabelText(m_value, value);
    setAccessibleDescription(value);
}

QString Metric::value() const { return m_value->text(); }

// State and label are fixed for the tile's life: redrawStreak() makes new tiles instead of
// changing old ones. A theme change therefore needs no more than a repaint.
DayTile::DayTile(ThemeSource &themes, bool done, const QString &label, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_done(done), m_label(label) {
    setFixedSize(sizeHint());
    setAccessibleName(label + (done ? QStringLiteral(": splněno") : QStringLiteral(": nesplněno")));
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void DayTile::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel offset puts the 1 px pen in the middle of a pixel, so the outline stays
    // sharp: it covers 0 to 38 in both directions. The label's area begins below it, at 40.
    const QRectF tile(0.5, 0.5, 37, 37);
    p.setPen(QPen(m_done ? withOpacity(pal.violet, 0.45) : t.cardOutline, 1));
    p.setBrush(m_done ? withOpacity(pal.violet, 0.19) : t.card);
    p.drawRoundedRect(tile, 10, 10);
    if (m_done) {
        paintIcon(p, tile.adjusted(8, 8, -8, -8), QStringLiteral("check"), pal.teal);
    } else {
        // A day not done gets a short dash centred in the tile: the tile's middle is 0.5 + 37 / 2
        // = 19, and the line runs from 14 to 24 at that height.
        p.setPen(QPen(t.textMuted, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 19), QPointF(24, 19));
    }
    p.setPen(t.textMuted);
    p.setFont(Theme::font(12, 600));
    p.drawText(QRectF(0, 40, width(), 18), Qt::AlignCenter, m_label);
}

// Not checkable on purpose of its design: a click merely emits clicked(), and the mark follows
// from setChosen(), so the tab's m_chosen stays the one place that knows the choice. The size
// policy must announce height-for-width, or layouts would not ask heightForWidth() and long
// answers would be cut off.
OptionBox::OptionBox(ThemeSource &themes, const QString &text, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes) {
    setText(text);
    setAccessibleName(text);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

void OptionBox::setChosen(bool chosen) {
    if (chosen == m_chosen)
        return;
    m_chosen = chosen;
    update();
}

// Uses the font and the text area of paintEvent(): 46 px before the text and 10 after make the 56,
// and 12 above and below make the 24. At width 320 the text wraps within 264 px; a text 40 px high
// gives 64, while one of 18 px gives 42 and is raised to 44. Change these numbers in both places
// together.
int OptionBox::heightForWidth(int width) const {
    const QFontMetrics fm(m_themes.theme().bodyFont());
    const QRect text = fm.boundingRect(QRect(0, 0, qMax(40, width - 56), 100000), Qt::TextWordWrap, this->text());
    return qMax(44, text.height() + 24);
}

QSize OptionBox::sizeHint() const { return {320, heightForWidth(320)}; }
QSize OptionBox::minimumSizeHint() const { return {120, 44}; }

void OptionBox::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal border = m_chosen ? 2 : 1;
    // A stroke is drawn half to each side of its path, so the path is moved inwards by half the
    // border; otherwise the 2 px outline of a chosen option would be clipped at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    p.setPen(QPen(m_chosen ? pal.violet : t.cardOutline, border));
    if (m_chosen)
        p.setBrush(withOpacity(pal.violet, 0.12));
    else if (isHovered() && isEnabled())
        p.setBrush(withOpacity(t.text, 0.04));
    else
        p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 14, 14);
    if (showsFocusRing(this))
        paintFocusRing(p, r.adjusted(2, 2, -2, -2), 12, t.focusRing);
    // A chosen option keeps its full colour even when disabled, so the answer being checked stays
    // readable while a request runs and the other options fade.
    const QColor ink = isEnabled() || m_chosen ? t.text : withOpacity(t.text, 0.55);
    paintIcon(p, QRectF(14, (height() - 22) / 2.0, 22, 22),
              m_chosen ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"),
              m_chosen ? pal.violet : (isEnabled() ? t.textMuted : withOpacity(t.textMuted, 0.5)));
    p.setPen(ink);
    p.setFont(t.bodyFont());
    p.drawText(QRectF(46, 12, width() - 56, height() - 24), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

// Enter is offered to pressOnEnter() first; what it does not take goes on to the button, which
// itself handles Space.
void OptionBox::keyPressEvent(QKeyEvent *e) {
    if (!pressOnEnter(this, e))
        Hoverable<QAbstractButton>::keyPressEvent(e);
}

} // namespace rewards

using rewards::DayTile;
using rewards::Metric;
using rewards::NoteCard;
using rewards::OptionBox;

RewardsTab::RewardsTab(const Ui &ui, QWidget *parent) : Screen(ui, parent) {
    ThemeSource &themes = ui.themes();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = makeVerticalScrollArea(this);
    themeScrollArea(m_scroll);
    m_content = new QWidget;
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget turned it on
    outer->addWidget(m_scroll);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(14);

    m_loggedOut = new Card(themes, m_content);
    auto *loggedOutCol = rewards::cardColumn(m_loggedOut);
    m_loggedOutText = rewards::textLabel(m_loggedOut, rewards::loggedOutText);
    loggedOutCol->addWidget(m_loggedOutText);
    m_texts << m_loggedOutText;
    col->addWidget(m_loggedOut);

    // Holds everything that needs a session. refresh() shows either this widget or m_loggedOut, so
    // a new part for logged-in players belongs in here.
    m_session = new QWidget(m_content);
    auto *sessionCol = new QVBoxLayout(m_session);
    sessionCol->setContentsMargins(0, 0, 0, 0);
    sessionCol->setSpacing(14);
    _banner(sessionCol);
    m_busyLine = new BusyLine(themes, QStringLiteral("Načítám odměny"), m_session);
    sessionCol->addWidget(m_busyLine);
    // Error and message have separate cards, as both can be set at once: loading clears the error
    // but leaves the message of the last action standing.
    m_errorCard = new NoteCard(themes, QStringLiteral("warning"), rewards::pal.orange, m_session);
    m_errorText = m_errorCard->text;
    sessionCol->addWidget(m_errorCard);
    m_messageCard = new NoteCard(themes, QStringLiteral("info"), rewards::pal.teal, m_session);
    m_messageText = m_messageCard->text;
    sessionCol->addWidget(m_messageCard);
    m_texts << m_errorText << m_messageText;
    m_load = new TextButton(themes, QStringLiteral("Načíst odměny"), m_session);
    m_load->setIconName(QStringLiteral("refresh"));
    connect(m_load, &QAbstractButton::clicked, this, [this] { _refresh(); });
    sessionCol->addWidget(m_load, 0, Qt::AlignHCenter);

    // The cards that need a profile share this parent, so refresh() hides them together until one
    // has arrived. The order of the builder calls below is their order on the screen.
    m_cards = new QWidget(m_session);
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(14);
    _streakCard();
    _dailyCard();
    _shopCard();
    _historyCard();
    m_closingNote = rewards::textLabel(m_cards, rewards::closingNote);
    m_closingNote->setAlignment(Qt::AlignHCenter);
    m_smallTexts << m_closingNote;
    m_cardColumn->addWidget(m_closingNote);
    sessionCol->addWidget(m_cards);
    col->addWidget(m_session);
    col->addStretch(1);

    // The theme is applied after all builders have run, because applyTheme() goes through the
    // label lists they fill and uses their members directly.
    connect(&themes, &ThemeSource::changed, this, &RewardsTab::applyTheme);
    applyTheme();
    // Noted before the first refresh(), which would otherwise take the current token for a change
    // of session. refresh() then draws the empty state and _refresh() starts the first load.
    m_seenToken = ui.state().token();
    refresh();
    _refresh();
}

RewardsTab::~RewardsTab() = default;

// ---- building

void RewardsTab::_banner(QVBoxLayout *col) {
    auto *banner = new GradientPanel(rewards::pal.bannerFrom, rewards::pal.bannerTo, 24, GradientPanel::Run::Diagonal, m_session);
    m_banner = banner;
    auto *bannerCol = new QVBoxLayout(banner);
    bannerCol->setContentsMargins(22, 18, 22, 18);
    bannerCol->setSpacing(12);
    m_bannerHeading = makeLabel(banner, QStringLiteral("DENNÍ SÉRIE A ODMĚNY"));
    m_bannerHeading->setFont(Theme::font(13, 800));
    setLabelColor(m_bannerHeading, Theme::onHero.line);
    bannerCol->addWidget(m_bannerHeading);
    auto *figures = new QWidget(banner);
    auto *flow = new FlowLayout(figures, 20, 12);
    // The order matters: refresh() fills these by index, with 0 the current streak, 1 the coins
    // and 2 the longest streak. The flow layout lets them wrap in a narrow window.
    m_metrics = {new Metric(QStringLiteral("local_fire_department"), QStringLiteral("Aktuální série"), figures),
                 new Metric(QStringLiteral("toll"), QStringLiteral("Zorvíky"), figures),
                 new Metric(QStringLiteral("emoji_events"), QStringLiteral("Nejdelší série"), figures)};
    for (Metric *metric : m_metrics)
        flow->addWidget(metric);
    bannerCol->addWidget(figures);
    col->addWidget(banner);
}

void RewardsTab::_streakCard() {
    m_streakCard = new Card(ui().themes(), m_cards);
    auto *col = rewards::cardColumn(m_streakCard);
    auto *heading = makeLabel(m_streakCard, QStringLiteral("Tvoje poslední dny"));
    m_today = rewards::textLabel(m_streakCard);
    // Stays empty here; redrawStreak() puts one tile into the flow for each entry of the profile's
    // calendar.
    m_tiles = new QWidget(m_streakCard);
    m_tileFlow = new FlowLayout(m_tiles, 8, 8);
    auto *footnote =
        rewards::textLabel(m_streakCard, QStringLiteral("Den se počítá podle času v Česku. Série není podmínkou pro používání Zorvi!."));
    col->addWidget(heading);
    col->addWidget(m_today);
    col->addWidget(m_tiles);
    col->addWidget(footnote);
    // These lists are how a label gets its theme: applyTheme() sets font and colour by list. A
    // label put in none of them has to be styled by hand.
    m_headings << heading;
    m_texts << m_today;
    m_smallTexts << footnote;
    m_cardColumn->addWidget(m_streakCard);
}

void RewardsTab::_dailyCard() {
    ThemeSource &themes = ui().themes();
    m_dailyCard = new Card(themes, m_cards);
    auto *col = rewards::cardColumn(m_dailyCard);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new IconView(QStringLiteral("code"), 22, m_dailyCard);
    icon->setColor(rewards::pal.violet);
    auto *heading = makeLabel(m_dailyCard, QStringLiteral("Kód dne"));
    m_reward = makeLabel(m_dailyCard);
    m_reward->setFont(Theme::font(14, 800));
    header->addWidget(icon);
    header->addWidget(heading, 1);
    header->addWidget(m_reward);
    col->addLayout(header);
    m_dailyStatus = rewards::textLabel(m_dailyCard);
    m_question = rewards::textLabel(m_dailyCard);
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(m_dailyStatus);
    col->addWidget(m_question);
    // Filled by redrawDaily() with the options of the current task. The layout keeps their place
    // between the question and the row with the button.
    m_optionColumn = new QVBoxLayout;
    m_optionColumn->setSpacing(8);
    col->addLayout(m_optionColumn);
    m_solved = makeLabel(m_dailyCard, QStringLiteral("✓ Dnešní úkol splněn"));
    m_solved->setFont(Theme::font(14, 800));
    m_attempts = makeLabel(m_dailyCard);
    m_check = new FilledButton(themes, QStringLiteral("Zkontrolovat odpověď"), QStringLiteral("check"), m_dailyCard);
    // The button is disabled without a choice, yet the check stays, since m_chosen is dereferenced
    // below. The task's id is read at the moment of the click, so it belongs to the profile then
    // shown. The index counts from zero: the third option is sent as 2.
    connect(m_check, &QAbstractButton::clicked, this, [this] {
        if (!m_chosen)
            return;
        Json body = Json::object();
        body["challengeId"] = rewards::daily(m_profile).id;
        body["answerIndex"] = *m_chosen;
        _action(QStringLiteral("/daily/submit"), std::move(body));
    });
    m_dailyFooter = rewards::textLabel(m_dailyCard, QStringLiteral("Dnes už nemáš další pokusy. Zkus to zítra."));
    auto *attemptsRow = new QHBoxLayout;
    attemptsRow->addWidget(m_attempts, 1);
    attemptsRow->addWidget(m_check);
    col->addWidget(m_solved);
    col->addLayout(attemptsRow);
    col->addWidget(m_dailyFooter);
    m_headings << heading;
    m_texts << m_dailyStatus << m_question << m_attempts << m_dailyFooter;
    m_cardColumn->addWidget(m_dailyCard);
}

void RewardsTab::_shopCard() {
    ThemeSource &themes = ui().themes();
    m_shopCard = new Card(themes, m_cards);
    auto *col = rewards::cardColumn(m_shopCard);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new IconView(QStringLiteral("ac_unit"), 22, m_shopCard);
    icon->setColor(rewards::pal.freeze);
    auto *heading = makeLabel(m_shopCard, QStringLiteral("Ochrana denní série"));
    header->addWidget(icon);
    header->addWidget(heading, 1);
    col->addLayout(header);
    m_freezes = rewards::textLabel(m_shopCard);
    col->addWidget(m_freezes);
    // Made without a caption because the price comes with the profile; redrawShop() writes it.
    m_buy = new FilledButton(themes, QString(), QStringLiteral("ac_unit"), m_shopCard);
    m_buy->setOutlined(true);
    connect(m_buy, &QAbstractButton::clicked, this, [this] {
        // Read at the click, so the question names the price of the current profile. It serves the
        // text alone: the request carries no amount.
        const qint64 cost = _number("freezeCost");
        _confirmAction(QStringLiteral("Pořídit ochranu série?"),
                       QStringLiteral("Stojí %1 Zorvíků. Získáváš je jen učením.").arg(cost), QStringLiteral("/freeze/buy"));
    });
    col->addWidget(m_buy, 0, Qt::AlignLeft);

    // Divider, text and button share one widget, so redrawShop() can show or hide the whole offer
    // in one step.
    m_recovery = new QWidget(m_shopCard);
    auto *recoveryCol = new QVBoxLayout(m_recovery);
    recoveryCol->setContentsMargins(0, 4, 0, 0);
    recoveryCol->setSpacing(10);
    auto *divider = new QFrame(m_recovery);
    divider->setFrameShape(QFrame::HLine);
    // applyTheme() finds the line by this name to colour it.
    divider->setObjectName(QStringLiteral("divider"));
    m_recoveryText =
        rewards::textLabel(m_recovery, QStringLiteral("Vynechal(a) jsi jeden den? Série se dá dnes jednou obnovit."));
    m_recover = new FilledButton(themes, QString(), QStringLiteral("restore"), m_recovery);
    connect(m_recover, &QAbstractButton::clicked, this, [this] {
        const qint64 cost = _number("recoveryCost");
        _confirmAction(QStringLiteral("Obnovit sérii?"),
                       QStringLiteral("Obnovení stojí %1 Zorvíků. Není nutné pro další učení.").arg(cost),
                       QStringLiteral("/streak/recover"));
    });
    recoveryCol->addWidget(divider);
    recoveryCol->addWidget(m_recoveryText);
    recoveryCol->addWidget(m_recover, 0, Qt::AlignLeft);
    col->addWidget(m_recovery);
    m_headings << heading;
    m_texts << m_freezes << m_recoveryText;
    m_cardColumn->addWidget(m_shopCard);
}

void RewardsTab::_historyCard() {
    m_historyCard = new Card(ui().themes(), m_cards);
    auto *col = rewards::cardColumn(m_historyCard);
    auto *heading = makeLabel(m_historyCard, QStringLiteral("Poslední odměny"));
    m_historyEmpty = rewards::textLabel(m_historyCard, QStringLiteral("Zatím žádné odměny. Vyzkoušej Kód dne."));
    m_historyColumn = new QVBoxLayout;
    m_historyColumn->setSpacing(6);
    col->addWidget(heading);
    col->addWidget(m_historyEmpty);
    col->addLayout(m_historyColumn);
    m_headings << heading;
    m_texts << m_historyEmpty;
    m_cardColumn->addWidget(m_historyCard);
}

void RewardsTab::applyTheme() {
    const Theme &t = ui().theme();
    for (QLabel *heading : m_headings) {
        heading->setFont(t.titleFont());
        setLabelColor(heading, t.text);
    }
    for (QLabel *text : m_texts) {
        text->setFont(t.bodyFont());
        setLabelColor(text, t.text);
    }
    for (QLabel *text : m_smallTexts) {
        text->setFont(t.bodySmallFont());
        setLabelColor(text, t.textMuted);
    }
    // The lines from here to the question's font must follow the loops above: the status and the
    // question are also in m_texts and would get the common body style back.
    setLabelColor(m_dailyStatus, t.textMuted);
    m_question->setFont(Theme::font(15, 700));
    setLabelColor(m_reward, t.rewardsAmberText);
    setLabelColor(m_solved, t.rewardsTealText);
    // History rows come and go with the profile, so they are in none of the lists. The properties
    // set in redrawHistory() tell the labels apart: "description" marks the text, and "spent"
    // exists on the amount alone, with its value choosing the colour.
    for (QWidget *row : m_historyList)
        for (QLabel *label : row->findChildren<QLabel *>()) {
            if (label->property("description").toBool()) {
                label->setFont(t.bodyFont());
                setLabelColor(label, t.text);
            }
            if (const QVariant spent = label->property("spent"); spent.isValid())
                setLabelColor(label, spent.toBool() ? t.rewardsAmberText : t.rewardsTealText);
        }
    // The name is needed in this search because QLabel is a QFrame too; without it the recovery
    // text would be recoloured as a divider. A plain QFrame line is drawn in the WindowText
    // colour.
    for (auto *divider : m_recovery->findChildren<QFrame *>(QStringLiteral("divider"))) {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::WindowText, t.divider);
        divider->setPalette(pal);
    }
    update();
}

// ---- drawing

qint64 RewardsTab::_number(const char *key) const { return rewards::number(m_profile, key); }
bool RewardsTab::_flag(const char *key) const { return rewards::flag(m_profile, key); }

void RewardsTab::refresh() {
    const std::optional<QString> token = ui().state().token();
    if (token != m_seenToken) {
        // Another session: nothing of the previous one stays.
        m_seenToken = token;
        m_profile.reset();
        m_chosen.reset();
        // _refresh() comes back into this method through _exchange(). m_seenToken already holds
        // the new token by then, so the inner call draws instead of starting yet another load.
        if (!m_loading) {
            _refresh(); // redraws as it starts
            return;
        }
        m_reloadWanted = true; // once the request in flight has ended
    }
    const bool loggedIn = bool(token);
    rewards::setShown(m_loggedOut, !loggedIn);
    rewards::setShown(m_session, loggedIn);
    if (!loggedIn)
        return;

    // Filled before the check for a profile, so the figures of a previous session do not stand in
    // the banner while the next one loads.
    m_metrics[0]->setValue(QStringLiteral("%1 dní").arg(_number("streak")));
    m_metrics[1]->setValue(QString::number(_number("coins")));
    m_metrics[2]->setValue(QStringLiteral("%1 dní").arg(_number("bestStreak")));
    rewards::setShown(m_busyLine, m_loading);
    rewards::setShown(m_errorCard, m_error.has_value());
    setLabelText(m_errorText, m_error.value_or(QString()));
    rewards::setShown(m_messageCard, m_message.has_value());
    setLabelText(m_messageText, m_message.value_or(QString()));
    // Offered as long as there is no profile, which makes it the way to retry after a failed first
    // load. It stays in place but disabled while a request runs.
    rewards::setShown(m_load, !m_profile);
    m_load->setEnabled(!m_loading);
    rewards::setShown(m_cards, m_profile.has_value());
    if (!m_profile)
        return;
    redrawStreak();
    redrawDaily();
    redrawShop();
    redrawHistory();
}

void RewardsTab::redrawStreak() {
    setLabelText(m_today, _flag("todayDone") ? QStringLiteral("Dnešní učení máš splněné. Skvělé!")
                                             : QStringLiteral("Dnešek je otevřený. Stačí správně vyřešit Kód dne nebo výzvu v Areně."));
    // refresh() also runs on every tap of an option, so the tiles are kept while the calendar is
    // unchanged. An empty calendar passes this check each time, which costs nothing and lets the
    // last line hide the empty area.
    const Json &calendar = rewards::list(m_profile, "calendar");
    if (calendar == m_builtCalendar && !m_tileList.isEmpty())
        return;
    m_builtCalendar = calendar;
    // Deleting a widget also takes it out of its layout, so the flow needs no clearing of its own.
    qDeleteAll(m_tileList);
    m_tileList.clear();
    for (const Json &entry : calendar) {
        auto *tile = new DayTile(ui().themes(), rewards::dayDone(entry), rewards::dayLabel(entry), m_tiles);
        m_tileFlow->addWidget(tile);
        m_tileList.append(tile);
    }
    rewards::setShown(m_tiles, !m_tileList.isEmpty());
}

void RewardsTab::redrawDaily() {
    const rewards::Daily task = rewards::daily(m_profile);
    setLabelText(m_reward, QStringLiteral("+%1 Zorvíků").arg(task.reward));
    setLabelText(m_dailyStatus, task.solved ? QStringLiteral("Dnešní výzva je hotová. Zítra bude další.")
                                            : QStringLiteral("Krátká úloha, kterou můžeš splnit bez vstupu do ligy."));
    setLabelText(m_question, task.question);
    rewards::setShown(m_question, !task.question.isEmpty());

    // Put into the same form as m_builtChoices, so that the whole list can be compared at once,
    // including the order of the answers.
    const Json choices = [&] {
        Json list = Json::array();
        for (const QString &choice : task.choices)
            list.push_back(choice.toStdString());
        return list;
    }();
    // choose() gets here from the click of one of these very buttons. Since the choices have not
    // changed then, the button is not deleted in the middle of its own signal; an unconditional
    // rebuild would do just that.
    if (choices != m_builtChoices || m_optionList.size() != task.choices.size()) {
        m_builtChoices = choices;
        qDeleteAll(m_optionList);
        m_optionList.clear();
        for (int i = 0; i < task.choices.size(); ++i) {
            auto *option = new OptionBox(ui().themes(), task.choices[i], m_dailyCard);
            // The position is captured by value and is what will be sent as the answer, so options
            // must keep the order of task.choices.
            connect(option, &QAbstractButton::clicked, this, [this, i] { choose(i); });
            m_optionColumn->addWidget(option);
            m_optionList.append(option);
        }
    }
    const bool open = !task.solved && !m_loading && task.attemptsLeft >= 1;
    for (int i = 0; i < m_optionList.size(); ++i) {
        // An empty optional equals no number, so without a choice every option is cleared.
        m_optionList[i]->setChosen(m_chosen == i);
        m_optionList[i]->setEnabled(open);
    }

    rewards::setShown(m_solved, task.solved);
    // Exactly one ending shows. Solved: the green line. Unsolved with 2 attempts left: the counter
    // and the button. Unsolved with 0 left: the footer that points to tomorrow.
    const bool attempting = !task.solved && task.attemptsLeft > 0;
    rewards::setShown(m_attempts, attempting);
    rewards::setShown(m_check, attempting);
    setLabelText(m_attempts, QStringLiteral("Zbývá pokusů: %1").arg(task.attemptsLeft));
    m_check->setEnabled(m_chosen.has_value() && !m_loading);
    rewards::setShown(m_dailyFooter, !task.solved && !attempting);
}

void RewardsTab::redrawShop() {
    const qint64 coins = _number("coins");
    const qint64 freezes = _number("freezes");
    const qint64 maxFreezes = _number("maxFreezes");
    const qint64 freezeCost = _number("freezeCost");
    const qint64 recoveryCost = _number("recoveryCost");
    setLabelText(m_freezes, QStringLiteral("Ochrany: %1 / %2. Jedna ochrana automaticky překlene jediný vynechaný den.")
                                .arg(freezes)
                                .arg(maxFreezes));
    const QString buyText = QStringLiteral("Pořídit ochranu • %1 Zorvíků").arg(freezeCost);
    // The caption changes only when the price does; updateGeometry() then tells the layout that
    // the button wants another width.
    if (m_buy->text() != buyText) {
        m_buy->setText(buyText);
        m_buy->updateGeometry();
    }
    // Needs enough coins and room for one more: with a cost of 50, 50 coins and 1 of 2 protections
    // the button is on; with 49 coins or 2 of 2 it is off.
    m_buy->setEnabled(!m_loading && coins >= freezeCost && freezes < maxFreezes);
    rewards::setShown(m_recovery, _flag("recoveryAvailable"));
    const QString recoverText = QStringLiteral("Obnovit sérii • %1 Zorvíků").arg(recoveryCost);
    if (m_recover->text() != recoverText) {
        m_recover->setText(recoverText);
        m_recover->updateGeometry();
    }
    m_recover->setEnabled(!m_loading && coins >= recoveryCost);
}

void RewardsTab::redrawHistory() {
    const Json &history = rewards::list(m_profile, "history");
    rewards::setShown(m_historyEmpty, history.empty());
    // The count is compared too, so rows are rebuilt if the list on screen does not match the
    // stored document.
    if (history == m_builtHistory && m_historyList.size() == qsizetype(history.size()))
        return;
    m_builtHistory = history;
    qDeleteAll(m_historyList);
    m_historyList.clear();
    const Theme &t = ui().theme();
    for (const Json &entry : history) {
        const rewards::HistoryEntry row = rewards::historyEntry(entry);
        // A change of 0 counts as gained: it gets the plus icon and the teal colour.
        const bool spent = row.delta < 0;
        const QColor color = spent ? rewards::pal.amber : rewards::pal.teal;
        auto *line = new QWidget(m_historyCard);
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(10);
        auto *icon = new IconView(spent ? QStringLiteral("remove_circle") : QStringLiteral("add_circle"), 20, line);
        icon->setColor(color);
        QLabel *description = rewards::textLabel(line, row.description);
        // The properties here and on the amount are what applyTheme() looks for. Font and colour
        // are set as well, because a new row may appear long after the last theme change. The
        // description is created before the amount, and historyRows() relies on that order.
        description->setProperty("description", true);
        description->setFont(t.bodyFont());
        setLabelColor(description, t.text);
        QLabel *delta = makeLabel(line, rewards::deltaText(row.delta));
        delta->setProperty("spent", spent);
        delta->setFont(Theme::font(14, 800));
        setLabelColor(delta, spent ? t.rewardsAmberText : t.rewardsTealText);
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        layout->addWidget(description, 1);
        layout->addWidget(delta, 0, Qt::AlignVCenter);
        m_historyColumn->addWidget(line);
        m_historyList.append(line);
    }
}

// Only marks the option; nothing is sent until the check button is clicked. Going through
// refresh() also enables that button.
void RewardsTab::choose(int index) {
    m_chosen = index;
    refresh();
}

// ---- requests

QCoro::Task<Json> RewardsTab::_request(QString method, QString path, std::optional<Json> body) {
    return rewards::request(ui().state(), std::move(method), std::move(path), std::move(body));
}

// Callers drop the returned task without awaiting it. A QCoro task starts running at the call and
// goes on by itself, so m_loading is already set when the call returns.
QCoro::Task<> RewardsTab::_refresh() { return _exchange(QStringLiteral("GET"), QStringLiteral("/me")); }

QCoro::Task<> RewardsTab::_action(QString path, std::optional<Json> body) {
    return _exchange(QStringLiteral("POST"), std::move(path), std::move(body));
}

QCoro::Task<> RewardsTab::_exchange(QString method, QString path, std::optional<Json> body) {
    // A call during a running request is dropped, not queued. The one thing made up for later is a
    // changed session, through m_reloadWanted.
    if (m_loading)
        co_return;
    // A GET answers the profile itself; a POST maybe a new profile, and a message.
    const bool change = method != QLatin1String("GET");
    // The tab may be destroyed while the coroutine waits, so after each wait self has to be
    // checked before any member is touched.
    QPointer<RewardsTab> self(this);
    const std::optional<QString> sentToken = ui().state().token();
    // Set before refresh(), which draws the busy line and locks the buttons by this flag. The
    // message is cleared for a change alone, so a plain reload leaves the last result readable.
    m_loading = true;
    m_error.reset();
    if (change)
        m_message.reset();
    refresh();
    std::optional<QString> failure;
    try {
        Json answer = co_await _request(std::move(method), std::move(path), std::move(body));
        if (!self)
            co_return;
        // An answer that belongs to an earlier session is ignored: neither its profile nor its
        // message may appear under the new one.
        if (ui().state().token() == sentToken) {
            std::optional<Json> profile;
            if (!change)
                profile = std::move(answer);
            else if (const auto found = answer.find("profile"); found != answer.end() && found->is_object())
                profile = *found;
            // Noted before the move, which empties the local profile. A change whose answer holds
            // no profile object leaves the current one in place.
            const bool newProfile = profile.has_value();
            if (newProfile)
                m_profile = std::move(profile);
            // Every accepted answer clears the choice, even that of a purchase, so the player
            // picks again before the next attempt. The message can still be read from the answer,
            // as it was moved away only for a GET.
            m_chosen.reset();
            if (change)
                m_message = rewards::changeMessage(answer);
            // Draws the new data while m_loading is still set, so the buttons stay locked until
            // finishRequest(). An exception from the bridge below is then shown as the error, with
            // the new profile kept.
            refresh();
            if (newProfile)
                co_await Arena08Bridge::updateRewards(m_profile);
        }
    } catch (const std::exception &error) {
        failure = displayText(error);
    }
    // Reached after success and failure alike. The failure was kept in a local variable so that
    // the handler needs no member before this check. It is shown only if the session is still the
    // one that sent the request.
    if (!self)
        co_return;
    if (failure && ui().state().token() == sentToken)
        m_error = failure;
    finishRequest();
}

void RewardsTab::finishRequest() {
    // Cleared before refresh(): if the token changed unnoticed during the request, refresh() now
    // starts the new load itself. A second _refresh() from below would then return at once.
    m_loading = false;
    refresh();
    // The session changed while the request ran: its answer was dropped, the new session loads now.
    if (m_reloadWanted) {
        // Cleared before the load starts, so that another change of session during that load can
        // set it again.
        m_reloadWanted = false;
        _refresh();
    }
}

QCoro::Task<> RewardsTab::_confirmAction(QString title, QString text, QString path) {
    // The question can stay open for long, and the tab may be gone by the time it is answered. The
    // strings are parameters by value because the coroutine outlives the click that started it.
    QPointer<RewardsTab> self(this);
    const bool yes = co_await confirm(ui(), std::move(title), std::move(text), QStringLiteral("Zrušit"),
                                      QStringLiteral("Potvrdit"));
    if (!yes || !self)
        co_return;
    co_await _action(std::move(path));
}

// ---- parts

QWidget *RewardsTab::loggedOutCard() const { return m_loggedOut; }

QStringList RewardsTab::metricValues() const {
    QStringList values;
    for (Metric *metric : m_metrics)
        values << metric->value();
    return values;
}

QWidget *RewardsTab::busyLine() const { return m_busyLine; }
QWidget *RewardsTab::errorCard() const { return m_errorCard; }
QWidget *RewardsTab::messageCard() const { return m_messageCard; }
QAbstractButton *RewardsTab::loadButton() const { return m_load; }
// The returned tiles, like the options below, live until the next redraw that rebuilds them; do
// not keep the pointers across a refresh.
QList<DayTile *> RewardsTab::dayTiles() const { return m_tileList; }
QList<OptionBox *> RewardsTab::options() const { return m_optionList; }
QAbstractButton *RewardsTab::checkButton() const { return m_check; }
QAbstractButton *RewardsTab::buyButton() const { return m_buy; }
QAbstractButton *RewardsTab::recoverButton() const { return m_recover; }

// Gives each row as icon, description and amount joined by "|", so a spending begins with
// "remove_circle|". The labels are taken in the order in which redrawHistory() created them;
// another label made before them would shift the columns.
QStringList RewardsTab::historyRows() const {
    QStringList rows;
    for (QWidget *row : m_historyList) {
        const auto *icon = row->findChild<IconView *>();
        const QList<QLabel *> labels = row->findChildren<QLabel *>();
        rows << icon->iconName() + QLatin1Char('|') + labels.value(0)->text() + QLatin1Char('|') + labels.value(1)->text();
    }
    return rows;
}

} // namespace zorvi
