#pragma once

// The rewards section of the arena: the daily learning streak, the Zorvíky
// coins, the daily task "Kód dne", the calendar of the last days, the shop
// (a streak protection, a one-time recovery) and the last rewards. Every
// figure comes from the service's profile; the view computes none. One
// loading flag serialises its requests: while one runs, every button that
// would start another is disabled.
//
// The parts are built once; a redraw updates them in place, and rebuilds the
// rows of a list only when that list changed, so a notification costs no
// focus or scroll position.

#include "app/core/Json.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zorvi {

class BusyLine;
class Card;
class FilledButton;
class TextButton;
class IconView;
class FlowLayout;

namespace rewards {

// A figure of the banner: icon, large value, small label.
class Metric : public QWidget {
public:
    Metric(const QString &icon, const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;

private:
    QLabel *m_value;
    QLabel *m_label;
    IconView *m_icon;
};

// A card with a coloured icon before a text (an error or a result).
class NoteCard;

// One day of the calendar: a 38 × 38 tile and the day of the month under it.
class DayTile : public QWidget {
public:
    DayTile(ThemeSource &themes, bool done, const QString &label, QWidget *parent = nullptr);
    bool done() const { return m_done; }
    QString label() const { return m_label; }
    QSize sizeHint() const override { return {38, 58}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    bool m_done;
    QString m_label;
};

// One answer of the daily task: a radio mark and the text in a bordered box,
// tappable as a whole.
class OptionBox : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    OptionBox(ThemeSource &themes, const QString &text, QWidget *parent = nullptr);
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    ThemeSource &m_themes;
    bool m_chosen = false;
};

} // namespace rewards

class RewardsTab : public Screen {
    Q_OBJECT
public:
    explicit RewardsTab(const Ui &ui, QWidget *parent = nullptr);
    ~RewardsTab() override;

    // The redraw; a changed session starts again from no profile.
    void refresh() override;

    // One request below "/api/arena/rewards": the answer object, or a failure
    // with the message to show.
    QCoro::Task<Json> _request(QString method, QString path, std::optional<Json> body = std::nullopt);
    // Loads the profile.
    QCoro::Task<> _refresh();
    // One POST whose answer carries the new profile.
    QCoro::Task<> _action(QString path, std::optional<Json> body = std::nullopt);
    // Asks in a dialog ("Zrušit" / "Potvrdit"); only on yes runs _action(path).
    QCoro::Task<> _confirmAction(QString title, QString text, QString path);
    qint64 _number(const char *key) const;
    bool _flag(const char *key) const;

    // The view state.
    const std::optional<Json> &profile() const { return m_profile; }
    std::optional<int> chosenAnswer() const { return m_chosen; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &message() const { return m_message; }

    // The parts, for tests and the screenshots.
    QScrollArea *scrollArea() const { return m_scroll; }
    QWidget *loggedOutCard() const;
    QStringList metricValues() const;
    QWidget *busyLine() const;
    QLabel *errorText() const { return m_errorText; }
    QWidget *errorCard() const;
    QLabel *messageText() const { return m_messageText; }
    QWidget *messageCard() const;
    QAbstractButton *loadButton() const;
    QWidget *cards() const { return m_cards; }
    QLabel *todayText() const { return m_today; }
    QList<rewards::DayTile *> dayTiles() const;
    QLabel *rewardText() const { return m_reward; }
    QLabel *dailyStatus() const { return m_dailyStatus; }
    QLabel *questionText() const { return m_question; }
    QList<rewards::OptionBox *> options() const;
    QLabel *dailyFooter() const { return m_dailyFooter; }
    QAbstractButton *checkButton() const;
    QLabel *freezesText() const { return m_freezes; }
    QAbstractButton *buyButton() const;
    QWidget *recoveryPart() const { return m_recovery; }
    QAbstractButton *recoverButton() const;
    // Each history row as "<icon>|<description>|<delta>".
    QStringList historyRows() const;
    QLabel *historyEmpty() const { return m_historyEmpty; }

private:
    void _banner(QVBoxLayout *col);
    void _streakCard();
    void _dailyCard();
    void _shopCard();
    void _historyCard();
    void redrawStreak();
    void redrawDaily();
    void redrawShop();
    void redrawHistory();
    void applyTheme();
    void choose(int index);
    // The one request at a time behind _refresh and _action: its answer kept
    // for the session it was sent with, a failure as the error.
    QCoro::Task<> _exchange(QString method, QString path, std::optional<Json> body = std::nullopt);
    // Ends a request: loading off, a redraw, and the load a session change asked for.
    void finishRequest();

    std::optional<Json> m_profile;
    std::optional<int> m_chosen;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_message;
    std::optional<QString> m_seenToken;
    bool m_reloadWanted = false;
    // The lists as their rows were last built.
    Json m_builtCalendar, m_builtChoices, m_builtHistory;

    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    Card *m_loggedOut = nullptr;
    QLabel *m_loggedOutText = nullptr;
    QWidget *m_session = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerHeading = nullptr;
    QList<rewards::Metric *> m_metrics;
    BusyLine *m_busyLine = nullptr;
    rewards::NoteCard *m_errorCard = nullptr;
    QLabel *m_errorText = nullptr;
    rewards::NoteCard *m_messageCard = nullptr;
    QLabel *m_messageText = nullptr;
    TextButton *m_load = nullptr;
    QWidget *m_cards = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    // Streak card
    Card *m_streakCard = nullptr;
    QLabel *m_today = nullptr;
    QWidget *m_tiles = nullptr;
    FlowLayout *m_tileFlow = nullptr;
    QList<rewards::DayTile *> m_tileList;
    // Daily card
    Card *m_dailyCard = nullptr;
    QLabel *m_reward = nullptr;
    QLabel *m_dailyStatus = nullptr;
    QLabel *m_question = nullptr;
    QVBoxLayout *m_optionColumn = nullptr;
    QList<rewards::OptionBox *> m_optionList;
    QLabel *m_solved = nullptr;
    QLabel *m_attempts = nullptr;
    FilledButton *m_check = nullptr;
    QLabel *m_dailyFooter = nullptr;
    // Shop card
    Card *m_shopCard = nullptr;
    QLabel *m_freezes = nullptr;
    FilledButton *m_buy = nullptr;
    QWidget *m_recovery = nullptr;
    QLabel *m_recoveryText = nullptr;
    FilledButton *m_recover = nullptr;
    // History card
    Card *m_historyCard = nullptr;
    QLabel *m_historyEmpty = nullptr;
    QVBoxLayout *m_historyColumn = nullptr;
    QList<QWidget *> m_historyList;
    QLabel *m_closingNote = nullptr;
    // Headings and plain texts themed together.
    QList<QLabel *> m_headings, m_texts, m_smallTexts;
};

} // namespace zorvi
