#pragma once

// The arena's own pieces: the section chips, a leaderboard row, a row of a
// person with its buttons, a challenge's expandable card with its answer
// options, and the pull-to-refresh gesture of a scrolling column. Each shows
// what it is given and reports taps; none keeps arena data.

#include "app/online/ArenaDocuments.h"
#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zorvi {

class Card;
class FilledButton;
class IconButton;
class IconView;
class ThemeSource;
class TintedBox;

namespace arena {

// A selectable chip of the section picker: an icon and a label; the selected
// one is tinted, with its icon in the accent colour.
class SectionChip : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    SectionChip(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}

private:
    ThemeSource &m_themes;
    QString m_icon;
    bool m_selected = false;
};

// One player of the weekly leaderboard, painted in one piece: rank in the
// zone colour, round initial, name (cut with an ellipsis), XP and zone mark.
class PlayerRow : public QWidget {
    Q_OBJECT
public:
    PlayerRow(ThemeSource &themes, PlayerLine line, QWidget *parent = nullptr);
    const PlayerLine &line() const { return m_line; }
    // Shows another player in the same row (repainted only when it differs).
    void setLine(PlayerLine line);
    QSize sizeHint() const override { return {320, 52}; }
    QSize minimumSizeHint() const override { return {160, 52}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void describe();
    ThemeSource &m_themes;
    PlayerLine m_line;
};

// A person of the friends section: optionally an avatar, the name over an
// optional subtitle, and action buttons at the right.
class PersonRow : public QWidget {
    Q_OBJECT
public:
    PersonRow(ThemeSource &themes, const QString &name, const QString &subtitle, bool avatar, QWidget *parent = nullptr);
    // A round button at the right; `color` invalid: the muted text colour.
    IconButton *addButton(const QString &icon, const QString &tooltip, const QColor &color = {});
    const QList<IconButton *> &buttons() const { return m_buttons; }
    QString name() const;

private:
    void applyTheme();
    ThemeSource &m_themes;
    QLabel *m_name;
    QLabel *m_subtitle;
    QList<IconButton *> m_buttons;
    QHBoxLayout *m_row;
};

// One answer option of a challenge: a radio mark and the choice's text.
class ChoiceOption : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    ChoiceOption(ThemeSource &themes, const QString &text, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString choiceText() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *) override;
    void nextCheckState() override {}

private:
    void applyTheme();
    ThemeSource &m_themes;
    QLabel *m_text;
    bool m_selected = false;
};

// A challenge: a header that opens and closes the card (badge, question,
// category and state), and below it, when open, the options, the note for
// those outside the league and the button that checks the answer.
class ChallengeCard : public QWidget {
    Q_OBJECT
public:
    ChallengeCard(ThemeSource &themes, const Challenge &challenge, QWidget *parent = nullptr);
    const Challenge &challenge() const { return m_challenge; }
    QAbstractButton *header() const { return m_header; }
    QLabel *subtitle() const { return m_subtitle; }
    QWidget *body() const { return m_body; }
    QList<ChoiceOption *> options() const { return m_options; }
    QLabel *note() const { return m_note; }
    FilledButton *checkButton() const { return m_check; }
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }

    // The screen's state as it bears on this card.
    struct Look {
        std::optional<int> chosen;
        bool optedIn = false;
        bool busy = false;
    };
    void display(const Look &look);

signals:
    void toggled();        // the header was tapped
    void picked(int index); // an option was tapped
    void checkRequested();

private:
    void applyTheme();
    ThemeSource &m_themes;
    Challenge m_challenge;
    Card *m_card;
    QAbstractButton *m_header;
    TintedBox *m_badge;
    QLabel *m_question;
    QLabel *m_subtitle;
    IconView *m_chevron;
    QWidget *m_body;
    QList<ChoiceOption *> m_options;
    QLabel *m_note;
    FilledButton *m_check;
    bool m_expanded = false;
};

// Runs `onPull` when the column is pulled down past its top: a wheel or
// touchpad scroll upwards while it already is at the top, or a drag with the
// left button downwards from there. One gesture pulls once.
class PullToRefresh : public QObject {
public:
    PullToRefresh(QAbstractScrollArea *area, std::function<void()> onPull);
    static constexpr int wheelDistance = 120; // one notch of a wheel, in eighths of a degree
    static constexpr int dragDistance = 80;   // logical pixels

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    void pull();
    QAbstractScrollArea *m_area;
    std::function<void()> m_onPull;
    int m_overscroll = 0;
    bool m_pulledThisGesture = false;
    QElapsedTimer m_lastWheel;
    std::optional<QPointF> m_dragFrom;
};

} // namespace arena
} // namespace zorvi
