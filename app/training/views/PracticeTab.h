#pragma once

// The code-puzzle trainer: pick a category, read the task, assemble the
// solution from a bank of code tiles (one is a distractor) and check it.
// A correct assembly records "practice-" + the puzzle's id once. The trainer's
// state is local and starts afresh each time the page is opened.

#include "app/training/Practice.h"
#include "app/ui/views/Hoverable.h"
#include "app/ui/views/Ui.h"

#include <QAbstractButton>
#include <QList>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zorvi {

class IconView;
class ProgressBar;
class TrainingButton;
class FlowLayout;

// A code tile (monospaced text in a rounded box), in the bank or in the code area.
class PuzzleTile : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    PuzzleTile(ThemeSource &themes, const QString &code, bool placed, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    static QFont codeFont();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    bool m_placed;
};

class PracticeTab : public Screen {
    Q_OBJECT
public:
    explicit PracticeTab(const Ui &ui, QWidget *parent = nullptr);
    void refresh() override;

    // Operations of the buttons, chips and tiles.
    void validate();
    void next();
    void chooseCategory(const QString &category);
    void placeTile(int tileIndex);
    void removePlaced(int placedPosition);
    void clear();
    void toggleHint();

    // What the trainer shows, for tests and tools.
    QString category() const { return m_category; }
    const CodingPuzzle &puzzle() const;
    const std::vector<int> &placed() const { return m_placed; }
    QString taskCounterText() const;
    QString progressText() const;
    qreal progressValue() const;
    QString resultText() const; // empty while the result line is hidden
    bool hintShown() const { return m_hintShown; }
    QAbstractButton *chip(const QString &category) const;
    QAbstractButton *bankTile(int tileIndex) const; // null when out of range
    QList<QAbstractButton *> placedTiles() const;
    QAbstractButton *verifyButton() const;
    QAbstractButton *hintButton() const;
    QAbstractButton *clearButton() const;
    QAbstractButton *skipButton() const;

private:
    void resetPuzzle();
    void rebuildBank();
    void rebuildPlaced();
    // The tiles, made anew, take their places in the Tab order: placed ones,
    // then the bank, then the buttons below them.
    void orderTabStops();
    void applyTheme();

    QString m_category = QStringLiteral("HTML");
    int m_index = 0;
    std::vector<int> m_placed;
    bool m_resultShown = false;
    bool m_hintShown = false;
    bool m_resultCorrect = false;

    QWidget *m_banner;
    QLabel *m_bannerTitle;
    QLabel *m_bannerLine;
    QLabel *m_progressText;
    ProgressBar *m_progress;
    IconView *m_bannerIcon;
    QList<QAbstractButton *> m_chips;
    class RovingFocus *m_chipFocus = nullptr;
    class PracticeCard *m_card;
    QLabel *m_counter;
    QLabel *m_title;
    QLabel *m_task;
    QLabel *m_codeHeading;
    class CodeArea *m_codeArea;
    FlowLayout *m_placedFlow;
    QLabel *m_placeholder;
    QLabel *m_bankHeading;
    QWidget *m_bank;
    FlowLayout *m_bankFlow;
    QList<PuzzleTile *> m_bankTiles;
    QList<PuzzleTile *> m_placedTiles;
    QLabel *m_hint;
    QWidget *m_result;
    IconView *m_resultIcon;
    QLabel *m_resultLabel;
    TrainingButton *m_verify;
    TrainingButton *m_hintButton;
    TrainingButton *m_clear;
    TrainingButton *m_skip;
    QLabel *m_footnote;
};

} // namespace zorvi
