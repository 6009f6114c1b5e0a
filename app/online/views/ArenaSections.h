#pragma once

// The arena screen's own sections: the weekly league, friends and the week's
// challenges. Each is drawn from the screen's state on every refresh; its
// rows change only when a reload brought documents that show differently.
// Every change goes through the screen's _action.

#include "app/online/ArenaDocuments.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zorvi {

class ArenaScreen;
class Card;
class FilledButton;
class IconButton;
class IconView;
class ProgressBar;
class TextButton;
class TextField;

namespace arena {

class ChallengeCard;
class PersonRow;
class PlayerRow;

// "Moje liga": a note while the user is not in the league, else the weekly leaderboard.
class LeagueSection : public QWidget {
    Q_OBJECT
public:
    explicit LeagueSection(ArenaScreen &screen, QWidget *parent = nullptr);
    void refresh();

    Card *notJoinedCard() const { return m_notJoined; }
    Card *boardCard() const { return m_board; }
    TextButton *leaveButton() const { return m_leave; }
    QLabel *groupLine() const { return m_groupLine; }
    QWidget *fewPlayersNote() const { return m_fewNote; }
    QLabel *emptyText() const { return m_empty; }
    QList<PlayerRow *> rows() const { return m_rows; }

private:
    void applyTheme();
    void updateRows();
    ArenaScreen &m_screen;
    Card *m_notJoined;
    QLabel *m_notJoinedText;
    Card *m_board;
    IconView *m_boardIcon;
    QLabel *m_heading;
    TextButton *m_leave;
    QLabel *m_groupLine;
    QWidget *m_fewNote;
    QLabel *m_fewText;
    QLabel *m_empty;
    QVBoxLayout *m_rowColumn;
    QList<PlayerRow *> m_rows;
    QLabel *m_footnote;
    quint64 m_builtFrom = 0;
};

// "Přátelé": the user's own code with the request form, then the requests and friends.
class FriendsSection : public QWidget {
    Q_OBJECT
public:
    explicit FriendsSection(ArenaScreen &screen, QWidget *parent = nullptr);
    void refresh();

    QLabel *codeText() const { return m_code; }
    IconButton *copyButton() const { return m_copy; }
    TextField *codeField() const { return m_field; }
    FilledButton *sendButton() const { return m_send; }
    QLabel *incomingHeading() const { return m_incomingHeading; }
    QLabel *noIncomingText() const { return m_noIncoming; }
    QLabel *friendsHeading() const { return m_friendsHeading; }
    QLabel *noFriendsText() const { return m_noFriends; }
    QLabel *outgoingHeading() const { return m_outgoingHeading; }
    QList<PersonRow *> incomingRows() const { return m_incomingRows; }
    QList<PersonRow *> friendRows() const { return m_friendRows; }
    QList<PersonRow *> outgoingRows() const { return m_outgoingRows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();
    void rebuildRows();
    void copyCode();
    void sendRequest();
    void respond(const Json &requestId, bool accept);
    void remove(const Json &requestId);
    ArenaScreen &m_screen;
    Card *m_codeCard;
    QLabel *m_codeHeading;
    QLabel *m_codeHint;
    QLabel *m_code;
    IconButton *m_copy;
    TextField *m_field;
    FilledButton *m_send;
    Card *m_listCard;
    QLabel *m_incomingHeading;
    QLabel *m_noIncoming;
    QVBoxLayout *m_incomingColumn;
    QLabel *m_friendsHeading;
    QLabel *m_noFriends;
    QVBoxLayout *m_friendsColumn;
    QWidget *m_outgoingPart;
    QLabel *m_outgoingHeading;
    QVBoxLayout *m_outgoingColumn;
    QList<QWidget *> m_dividers;
    QList<PersonRow *> m_incomingRows, m_friendRows, m_outgoingRows;
    std::optional<FriendLists> m_shown; // what the rows show
    quint64 m_builtFrom = 0;
};

// "Výzvy": how many of the week's challenges are solved, then one card per challenge.
class ChallengesSection : public QWidget {
    Q_OBJECT
public:
    explicit ChallengesSection(ArenaScreen &screen, QWidget *parent = nullptr);
    void refresh();

    QLabel *summaryLine() const { return m_summary; }
    ProgressBar *progress() const { return m_progress; }
    QList<ChallengeCard *> cards() const { return m_cards; }

private:
    void applyTheme();
    void rebuildCards();
    void submit(const Challenge &challenge);
    ArenaScreen &m_screen;
    Card *m_summaryCard;
    QLabel *m_heading;
    QLabel *m_summary;
    ProgressBar *m_progress;
    QLabel *m_rules;
    QVBoxLayout *m_cardColumn;
    QList<ChallengeCard *> m_cards;
    std::optional<std::vector<Challenge>> m_shown; // what the cards show
    quint64 m_builtFrom = 0;
};

} // namespace arena
} // namespace zorvi
