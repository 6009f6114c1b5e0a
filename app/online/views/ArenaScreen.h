#pragma once

// The "Arena" tab. Without a session, an invitation to log in. With one, a
// scrolling column: the hero with the user's league, a loading line, the
// error panel, and once the first reload has succeeded the join panel, the
// section chips and the chosen section (the league, friends, challenges, and
// the views of their own that it only places).
//
// The four documents ("/me", "/leaderboard", "/friends", "/challenges") are
// replaced only together, by a reload that succeeded. Every change request
// runs through _action: busy flag, one request, then a reload.

#include "app/core/Json.h"
#include "app/ui/views/Ui.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zorvi {

class ArenaApi;
class BusyLine;
class Card;
class FilledButton;
class GradientPanel;
class Chip;
class IconButton;

namespace arena {
class ChallengesSection;
class FriendsSection;
class LeagueSection;
class PullToRefresh;
class SectionChip;
} // namespace arena

class ArenaScreen : public Screen {
    Q_OBJECT
public:
    // The sections by number, in the order of their chips.
    enum SectionNumber { League = 0, Friends = 1, Challenges = 2, Rewards = 3, Companion = 4 };
    struct SectionChoice {
        int number;
        QString label, icon;
        // Sections that are views of their own, created anew each time they
        // are chosen. A placed section without a view has no chip.
        bool placed = false;
        std::function<Screen *(const Ui &)> view;
    };
    static const std::vector<SectionChoice> &sectionChoices();
    // Numbers of the sections that have a chip.
    static QList<int> shownSections();

    explicit ArenaScreen(const Ui &ui, QWidget *parent = nullptr);
    ~ArenaScreen() override;
    void refresh() override;

    // Reloads the four documents (nothing while a reload runs or without a session).
    QCoro::Task<> _refresh();
    // Runs one change request under the busy flag, then reloads; a failure
    // becomes a 4 s notice.
    QCoro::Task<> _action(std::function<QCoro::Task<>()> operation);
    ArenaApi &api();

    // The screen's state.
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<Json> &me() const { return m_me; }
    const std::optional<Json> &leaderboard() const { return m_leaderboard; }
    const std::optional<Json> &friends() const { return m_friends; }
    const std::optional<Json> &challenges() const { return m_challenges; }
    bool optedIn() const;
    int section() const { return m_section; }
    void selectSection(int number);
    // The radio choice per challenge id, and the open challenge cards.
    const std::map<QString, int> &chosenAnswers() const { return m_chosen; }
    void choose(const QString &challengeId, int position);
    bool isExpanded(const QString &challengeId) const { return m_expanded.count(challengeId) > 0; }
    void setExpanded(const QString &challengeId, bool expanded);
    // Raised by each successful reload: the sections bring their rows up to date then.
    quint64 documentsGeneration() const { return m_generation; }

    // The parts, for tests and screenshots.
    QWidget *loggedOutCard() const { return m_loggedOut; }
    QScrollArea *scrollArea() const { return m_scroll; }
    GradientPanel *hero() const { return m_hero; }
    IconButton *refreshButton() const { return m_refreshButton; }
    QLabel *heroTitle() const { return m_title; }
    QWidget *badgeRow() const { return m_badgeRow; }
    QLabel *badgeSymbol() const { return m_symbol; }
    QLabel *badgeText() const { return m_badgeText; }
    QLabel *heroLine() const { return m_line; }
    QList<Chip *> heroChips() const { return m_heroChips; }
    QWidget *loadingLine() const;
    Card *errorPanel() const { return m_errorPanel; }
    QLabel *errorText() const { return m_errorText; }
    FilledButton *retryButton() const { return m_retry; }
    Card *joinPanel() const { return m_joinPanel; }
    FilledButton *joinButton() const { return m_join; }
    QWidget *sectionPicker() const { return m_picker; }
    arena::SectionChip *chip(int number) const;
    arena::LeagueSection *leagueSection() const { return m_league; }
    arena::FriendsSection *friendsSection() const { return m_friendsSection; }
    arena::ChallengesSection *challengesSection() const { return m_challengesSection; }
    // The view of the placed section being shown (rewards, companion), or null.
    Screen *placedSection() const { return m_placed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLoggedOut();
    void buildHero(QWidget *content, QVBoxLayout *column);
    void buildPanels(QWidget *content, QVBoxLayout *column);
    void buildSectionPicker(QWidget *content, QVBoxLayout *column);
    void applyTheme();
    void showHero();
    void showSection();
    void notice(const QString &text);

    std::unique_ptr<ArenaApi> m_api;
    std::optional<Json> m_me, m_leaderboard, m_friends, m_challenges;
    std::map<QString, int> m_chosen;
    std::set<QString> m_expanded;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_busy = false;
    int m_section = League;
    quint64 m_generation = 0;
    std::optional<QString> m_seenToken; // the session the screen last saw

    QWidget *m_loggedOut = nullptr;
    QLabel *m_welcomeTitle = nullptr;
    QLabel *m_welcomeText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    arena::PullToRefresh *m_pull = nullptr;
    // Hero
    GradientPanel *m_hero = nullptr;
    IconButton *m_refreshButton = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_badgeRow = nullptr;
    QLabel *m_symbol = nullptr;
    QLabel *m_badgeText = nullptr;
    QLabel *m_line = nullptr;
    QList<Chip *> m_heroChips;
    QLabel *m_footnote = nullptr;
    // Panels
    QWidget *m_loadingSlot = nullptr;
    BusyLine *m_loadingLine = nullptr;
    Card *m_errorPanel = nullptr;
    QLabel *m_errorHeading = nullptr;
    QLabel *m_errorText = nullptr;
    QLabel *m_errorHint = nullptr;
    FilledButton *m_retry = nullptr;
    Card *m_joinPanel = nullptr;
    QLabel *m_joinHeading = nullptr;
    QLabel *m_joinText = nullptr;
    FilledButton *m_join = nullptr;
    // Sections
    QWidget *m_picker = nullptr;
    std::map<int, arena::SectionChip *> m_chips;
    QVBoxLayout *m_sectionColumn = nullptr;
    arena::LeagueSection *m_league = nullptr;
    arena::FriendsSection *m_friendsSection = nullptr;
    arena::ChallengesSection *m_challengesSection = nullptr;
    QPointer<Screen> m_placed;
};

} // namespace zorvi
