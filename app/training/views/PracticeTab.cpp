/*
 * Builds a practice tab where the user puts a code answer together from tiles, and checks it. The
 * state is a category, an index into that category's puzzles and the list of placed tile indices
 * in the order they were placed. Handlers change this state, rebuild the tile widgets it affects,
 * and then call refresh(), which derives texts, visibility and enabled states from it. The bank is
 * rebuilt only when a puzzle is reset, while the placed row is rebuilt on each change, because its
 * tiles know their own position. Checking an answer writes to the app state only when it is
 * correct, and the progress figures are counted from there.
 */
#include "app/training/views/PracticeTab.h"

#include "app/core/AppState.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/Widgets.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorvi {

namespace {

// A category chip of the horizontally scrolling row.
class ChoiceChip : public QAbstractButton {
public:
    ChoiceChip(ThemeSource &themes, const QString &text, QWidget *parent) : QAbstractButton(parent), m_themes(themes) {
        setText(text);
        setAccessibleName(text);
        setCheckable(true);
        // One category at a time: a radio button.
        setAccessibleRole(this, QAccessible::RadioButton);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
    }
    QSize sizeHint() const override {
        // Text plus 18 px on each side makes 36; the check mark shifts the text by 22 more, which
        // gives 58. These figures must match the offsets in paintEvent(). The width depends on the
        // checked state, so whoever changes that state must also call updateGeometry(), as
        // refresh() does.
        return {QFontMetrics(Theme::font(14, 700)).horizontalAdvance(text()) + (isChecked() ? 58 : 36), 38};
    }

protected:
    // The base class toggles a checkable button on a click. With this empty, the checked state
    // moves only through setChecked(), so the chips always mirror the chosen category.
    void nextCheckState() override {} // the trainer sets the selection
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A stroke is centred on its path, so without the half-pixel inset the outer half of the
        // outline would be clipped at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor accent = t.dark ? t.accentLight : t.accent;
        if (isChecked()) {
            p.setPen(QPen(withOpacity(accent, 0.8), 1.2));
            p.setBrush(withOpacity(accent, t.dark ? 0.22 : 0.16));
        } else {
            p.setPen(QPen(t.cardOutline, 1));
            p.setBrush(t.card);
        }
        // A radius of half the height gives a full pill: 38 px high less the inset is 37, so 18.5.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        if (hasFocus())
            paintFocusRing(p, r.adjusted(0.5, 0.5, -0.5, -0.5), r.height() / 2 - 1.5, t.focusRing);
        qreal x = 18;
        if (isChecked()) {
            // The icon covers 16 to 34 px from the left edge and the text then starts at 40, which
            // leaves a gap of 6.
            paintIcon(p, QRectF(x - 2, (height() - 18) / 2.0, 18, 18), QStringLiteral("check"), accent);
            x += 22;
        }
        p.setFont(Theme::font(14, 700));
        p.setPen(isChecked() ? t.trainerChosenChipText : t.textMuted);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    ThemeSource &m_themes;
};

} // namespace

// The task card.
class PracticeCard : public Card {
public:
    using Card::Card;
};

// "TVŮJ KÓD": a dashed box holding the placed tiles.
class CodeArea : public QWidget {
public:
    CodeArea(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
        // Keeps the box from shrinking to the height of the placeholder line while nothing is
        // placed; more rows of tiles can still make it taller.
        setMinimumHeight(105);
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(t.trainerSlot);
        QPen pen(t.trainerSlotOutline, 1.2, Qt::DashLine);
        p.setPen(pen);
        p.drawRoundedRect(r, Theme::boxRadius, Theme::boxRadius);
    }

private:
    ThemeSource &m_themes;
};

// ---- PuzzleTile

PuzzleTile::PuzzleTile(ThemeSource &themes, const QString &code, bool placed, QWidget *parent)
    : Hoverable<QAbstractButton>(parent), m_themes(themes), m_placed(placed) {
    // The button text is the one source for what is measured in sizeHint(), drawn in paintEvent()
    // and read out as the accessible name.
    setText(code);
    setAccessibleName(code);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Keeps a tile at exactly its size hint. rebuildBank() later adds a flag to this same policy,
    // so it reads the policy back instead of making a new one.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
}

// Shared by sizeHint() and paintEvent(); if the two used different fonts, the code would no longer
// fit the measured width.
QFont PuzzleTile::codeFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    return f;
}

// Leaves 14 px on each side of the code: a text 60 px wide gives a tile of 88 by 40.
QSize PuzzleTile::sizeHint() const { return {QFontMetrics(codeFont()).horizontalAdvance(text()) + 28, 40}; }

void PuzzleTile::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor accent = t.dark ? t.accentLight : t.accent;
    QColor fill, outline, fg;
    if (m_placed) {
        fill = withOpacity(accent, t.dark ? 0.24 : 0.14);
        outline = withOpacity(accent, 0.75);
        fg = t.trainerPieceText;
    } else {
        fill = t.trainerPiece;
        outline = t.trainerPieceOutline;
        fg = t.text;
    }
    // A factor below 100 makes lighter() darken. Hover and press thus brighten the fill by a
    // quarter on a dark theme and dim it by about 3 % on a light one.
    if (isHovered() || isDown())
        fill = fill.lighter(t.dark ? 125 : 97);
    p.setPen(QPen(outline, 1.2));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
    if (hasFocus())
        paintFocusRing(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 9, t.focusRing);
    p.setFont(codeFont());
    p.setPen(fg);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- PracticeTab

PracticeTab::PracticeTab(const Ui &ui, QWidget *parent) : Screen(ui, parent) {
    ThemeSource &themes = ui.themes();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = makeVerticalScrollArea(this);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(20, 20, 20, 28);
    auto *content = new QWidget(holder);
    // Caps the column's width; a wider viewport leaves it centred. At 1000 px, the margins of 20
    // leave 960, so 70 px stay free on each side of the 820.
    content->setMaximumWidth(820);
    centre->addWidget(content, 1, Qt::AlignTop);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(16);

    // Banner
    // The banner: deep indigo to violet, left to right.
    m_banner = new GradientPanel(themes.theme().trainerBannerFrom, themes.theme().trainerBannerTo, 24,
                                 GradientPanel::Run::Across, content);
    auto *banner = new QVBoxLayout(m_banner);
    banner->setContentsMargins(24, 22, 24, 22);
    banner->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_bannerIcon = new IconView(QStringLiteral("extension"), 28, m_banner);
    m_bannerIcon->setColor(themes.theme().trainerGold);
    m_bannerTitle = makeLabel(m_banner, QStringLiteral("Trénink kódu"));
    titleRow->addWidget(m_bannerIcon);
    titleRow->addWidget(m_bannerTitle, 1);
    m_bannerLine = makeLabel(m_banner, QStringLiteral("Skládej kód z dílků, uč se na chybách a sbírej XP."));
    m_bannerLine->setWordWrap(true);
    m_progressText = makeLabel(m_banner);
    m_progress = new ProgressBar(themes, m_banner);
    m_progress->setFixedHeight(8);
    m_progress->setColor(themes.theme().trainerGold);
    m_progress->setTrackColor(Theme::onHero.trackFaint);
    banner->addLayout(titleRow);
    banner->addWidget(m_bannerLine);
    banner->addSpacing(6);
    banner->addWidget(m_progressText);
    banner->addWidget(m_progress);
    col->addWidget(m_banner);

    // Category chips
    auto *chipScroll = new QScrollArea(content);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setFixedHeight(44);
    // A scroll area accepts focus by default, which would add an extra tab stop in front of the
    // chips.
    chipScroll->setFocusPolicy(Qt::NoFocus);
    auto *chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 2, 0, 2);
    chips->setSpacing(10);
    // Chips are appended in the order of puzzleCategories(), so a position in m_chips is also a
    // position in that list. refresh() and chip() rely on this.
    for (const QString &category : puzzleCategories()) {
        auto *chip = new ChoiceChip(themes, category, chipRow);
        // The category is captured by value, because the loop's reference does not outlive the
        // loop.
        connect(chip, &QAbstractButton::clicked, this, [this, category] { chooseCategory(category); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    // Takes up the spare width, so the chips stay at their own size on the left.
    chips->addStretch(1);
    setAccessibleRole(chipRow, QAccessible::Grouping);
    chipRow->setAccessibleName(QStringLiteral("Kategorie"));
    m_chipFocus = new RovingFocus(this);
    m_chipFocus->setItems({m_chips.begin(), m_chips.end()});
    chipScroll->setWidget(chipRow);
    col->addWidget(chipScroll);

    // Task card
    m_card = new PracticeCard(themes, content);
    auto *card = new QVBoxLayout(m_card);
    card->setContentsMargins(22, 20, 22, 20);
    card->setSpacing(10);
    m_counter = makeLabel(m_card);
    m_title = makeLabel(m_card);
    m_title->setWordWrap(true);
    m_task = makeLabel(m_card);
    m_task->setWordWrap(true);
    m_codeHeading = makeLabel(m_card, QStringLiteral("TVŮJ KÓD"));
    m_codeArea = new CodeArea(themes, m_card);
    auto *areaLayout = new QVBoxLayout(m_codeArea);
    areaLayout->setContentsMargins(14, 14, 14, 14);
    m_placeholder = makeLabel(m_codeArea, QStringLiteral("Klikni na dílky níže…"));
    auto *placedHolder = new QWidget(m_codeArea);
    m_placedFlow = new FlowLayout(placedHolder, 8, 8);
    // The placeholder and the holder of the placed tiles take turns: refresh() shows the first
    // when nothing is placed, rebuildPlaced() shows the second otherwise.
    areaLayout->addWidget(m_placeholder, 0, Qt::AlignCenter);
    areaLayout->addWidget(placedHolder);
    areaLayout->addStretch(1);
    m_bankHeading = makeLabel(m_card, QStringLiteral("POSKLÁDEJ ŘEŠENÍ"));
    m_bank = new QWidget(m_card);
    m_bankFlow = new FlowLayout(m_bank, 8, 8);
    m_hint = makeLabel(m_card, QStringLiteral("Nápověda: uvažuj nad pořadím značek nebo příkazů. Začni strukturovacím "
                                              "prvkem a nezapomeň na uzavření."));
    m_hint->setWordWrap(true);
    m_result = new QWidget(m_card);
    setAccessibleRole(m_result, QAccessible::AlertMessage);
    auto *resultRow = new QHBoxLayout(m_result);
    resultRow->setContentsMargins(0, 0, 0, 0);
    resultRow->setSpacing(8);
    m_resultIcon = new IconView(QStringLiteral("check_circle"), 22, m_result);
    m_resultLabel = makeLabel(m_result);
    m_resultLabel->setWordWrap(true);
    resultRow->addWidget(m_resultIcon, 0, Qt::AlignTop);
    resultRow->addWidget(m_resultLabel, 1);
    auto *buttonsHolder = new QWidget(m_card);
    auto *buttons = new FlowLayout(buttonsHolder, 10, 10);
    m_verify = new TrainingButton(themes, TrainingButton::Kind::Filled, QStringLiteral("Ověřit"), QStringLiteral("check"),
                                  buttonsHolder);
    m_hintButton = new TrainingButton(themes, TrainingButton::Kind::Outlined, QStringLiteral("Nápověda"),
                                      QStringLiteral("lightbulb"), buttonsHolder);
    m_clear = new TrainingButton(themes, TrainingButton::Kind::Text, QStringLiteral("Vymazat"), {}, buttonsHolder);
    m_skip = new TrainingButton(themes, TrainingButton::Kind::Text, QStringLiteral("Přeskočit"),
                                QStringLiteral("skip_next"), buttonsHolder);
    for (auto *b : {m_verify, m_hintButton, m_clear, m_skip})
        buttons->addWidget(b);
    connect(m_verify, &QAbstractButton::clicked, this, &PracticeTab::validate);
    connect(m_hintButton, &QAbstractButton::clicked, this, &PracticeTab::toggleHint);
    connect(m_clear, &QAbstractButton::clicked, this, &PracticeTab::clear);
    connect(m_skip, &QAbstractButton::clicked, this, &PracticeTab::next);

    card->addWidget(m_counter);
    card->addWidget(m_title);
    card->addWidget(m_task);
    card->addSpacing(6);
    card->addWidget(m_codeHeading);
    card->addWidget(m_codeArea);
    card->addSpacing(4);
    card->addWidget(m_bankHeading);
    card->addWidget(m_bank);
    card->addWidget(m_hint);
    card->addWidget(m_result);
    card->addSpacing(4);
    card->addWidget(buttonsHolder);
    col->addWidget(m_card);

    m_footnote = makeLabel(content, QStringLiteral("Každé zadání lze přeskočit. Body získáš pouze jednou za správné řešení."));
    m_footnote->setWordWrap(true);
    m_footnote->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_footnote);
    col->addStretch(1);

    connect(&themes, &ThemeSource::changed, this, &PracticeTab::applyTheme);
    // These calls touch nearly all the member widgets, so they must stay after the construction
    // above. refresh() goes last, because it sets the visibility of the bank tiles that
    // rebuildBank() creates.
    applyTheme();
    rebuildBank();
    rebuildPlaced();
    refresh();
}

// Returns a reference to the puzzle itself, not to an entry of the local list, so it stays valid
// when the list of pointers goes out of scope. m_index must be in range for m_category; next() and
// chooseCategory() keep it so.
const CodingPuzzle &PracticeTab::puzzle() const {
    const auto items = puzzlesOf(m_category);
    return *items.at(size_t(m_index));
}

// Judges the tiles placed so far. With none placed it does nothing, the same condition under which
// refresh() disables the button.
void PracticeTab::validate() {
    if (m_placed.empty())
        return;
    m_resultShown = true;
    m_resultCorrect = isCorrectAssembly(puzzle(), m_placed);
    refresh();
    // Must follow refresh(), which shows the result row and fills in the text that is read here.
    announce(m_result, m_resultLabel->text());
    if (m_resultCorrect)
        ui().state().markCompleted(practiceCompletionKey(puzzle())); // records the first completion only
}

void PracticeTab::next() {
    const int count = int(puzzlesOf(m_category).size());
    // Wraps around: with 5 puzzles, index 4 goes back to 0. In a category with a single puzzle
    // this simply starts the same one again. The category must not be empty, as a remainder by
    // zero is undefined.
    m_index = (m_index + 1) % count;
    resetPuzzle();
}

// An unknown category changes nothing. Choosing the current one again is not ignored: it goes back
// to its first puzzle and drops the placed tiles.
void PracticeTab::chooseCategory(const QString &category) {
    if (!puzzleCategories().contains(category))
        return;
    m_category = category;
    // The old index may lie beyond the end of the new category's list, so it must be reset before
    // anything calls puzzle().
    m_index = 0;
    resetPuzzle();
}

// Callers set the category and index first, since both rebuilds read puzzle(). The placed list is
// emptied before them, because its indices belong to the previous puzzle's tiles and could be out
// of range in the new one.
void PracticeTab::resetPuzzle() {
    m_placed.clear();
    m_resultShown = false;
    m_hintShown = false;
    rebuildBank();
    rebuildPlaced();
    refresh();
}

// Adds a bank tile to the end of the answer. The bank is not rebuilt: refresh() hides the tile,
// and its widget stays at the same index.
void PracticeTab::placeTile(int tileIndex) {
    if (tileIndex < 0 || tileIndex >= puzzle().tiles.size())
        return;
    // An index can be placed once only. Two tiles with the same text are still separate, as they
    // are compared by index.
    if (std::find(m_placed.begin(), m_placed.end(), tileIndex) != m_placed.end())
        return;
    // Focus has to be read before refresh() hides the tile, since a hidden widget loses it.
    const bool hadFocus = m_bankTiles.value(tileIndex) && m_bankTiles[tileIndex]->hasFocus();
    const bool keyboard = focusFromKeyboard();
    m_placed.push_back(tileIndex);
    // The verdict was about the previous arrangement, so any change to the placed tiles takes it
    // off the screen.
    m_resultShown = false;
    rebuildPlaced();
    refresh();
    if (!hadFocus)
        return;
    // The tile leaves the bank: the keyboard goes on with its neighbour.
    QWidget *neighbour = nullptr;
    // Searches outwards, right before left: from tile 2 of 5 it tries 3, 1, 4, 0. isHidden() tells
    // the tiles already placed from those still in the bank, even while the tab itself is not on
    // screen.
    for (int step = 1; !neighbour && step < int(m_bankTiles.size()); ++step)
        for (int i : {tileIndex + step, tileIndex - step})
            if (!neighbour && i >= 0 && i < int(m_bankTiles.size()) && !m_bankTiles[i]->isHidden())
                neighbour = m_bankTiles[i];
    // With the bank used up, focus goes to the verify button, which the refresh() above has
    // enabled because at least one tile is placed.
    handFocusTo(neighbour ? neighbour : static_cast<QWidget *>(m_verify), keyboard);
}

// Takes a position in the answer, not a tile index. The tiles after it move up by one, and the
// removed one shows again in the bank through refresh().
void PracticeTab::removePlaced(int placedPosition) {
    if (placedPosition < 0 || placedPosition >= int(m_placed.size()))
        return;
    const bool hadFocus = m_placedTiles.value(placedPosition) && m_placedTiles[placedPosition]->hasFocus();
    const bool keyboard = focusFromKeyboard();
    // Read before the erase, after which this position holds the next tile or none; the focus
    // fallback at the end needs it.
    const int tileIndex = m_placed[size_t(placedPosition)];
    m_placed.erase(m_placed.begin() + placedPosition);
    m_resultShown = false;
    rebuildPlaced();
    refresh();
    if (!hadFocus)
        return;
    // The next placed tile takes the removed one's place; the last one's
    // neighbour is the one before it; with none left, the tile back in the bank.
    QWidget *neighbour = m_placedTiles.value(qMin(placedPosition, int(m_placedTiles.size()) - 1));
    // Removing position 2 of 3 leaves two tiles, so qMin(2, 1) picks the new last one. With none
    // left, qMin gives -1, for which value() returns null, and this fallback applies.
    if (!neighbour)
        neighbour = m_bankTiles.value(tileIndex);
    handFocusTo(neighbour, keyboard);
}

// Qt puts newly created widgets at the end of the window's focus chain, so both rebuilds call this
// to set the order between the last chip and the card again.
void PracticeTab::orderTabStops() {
    if (!m_chips.isEmpty())
        followInTabOrder(m_chips.last(), m_card);
}

// Empties the answer but, unlike resetPuzzle(), keeps the puzzle, the hint and the bank widgets;
// refresh() makes the hidden bank tiles visible again.
void PracticeTab::clear() {
    m_placed.clear();
    m_resultShown = false;
    rebuildPlaced();
    refresh();
}

void PracticeTab::toggleHint() {
    m_hintShown = !m_hintShown;
    refresh();
}

// Creates one widget for each tile of the puzzle, so a position in m_bankTiles equals the tile
// index stored in m_placed. Placing and removing only toggle visibility, which keeps that match.
void PracticeTab::rebuildBank() {
    clearLayout(m_bankFlow);
    m_bankTiles.clear();
    const QStringList &tiles = puzzle().tiles;
    for (int i = 0; i < tiles.size(); ++i) {
        auto *tile = new PuzzleTile(ui().themes(), tiles.at(i), false, m_bank);
        QSizePolicy policy = tile->sizePolicy();
        policy.setRetainSizeWhenHidden(true); // a placed tile leaves its place empty
        tile->setSizePolicy(policy);
        connect(tile, &QAbstractButton::clicked, this, [this, i] { placeTile(i); });
        m_bankFlow->addWidget(tile);
        m_bankTiles.append(tile);
    }
    orderTabStops();
}

// Recreates the whole row, because each tile's click handler holds its position. If the tile at 0
// of 3 were removed and the others kept, they would still report 1 and 2 instead of 0 and 1.
void PracticeTab::rebuildPlaced() {
    clearLayout(m_placedFlow);
    m_placedTiles.clear();
    const QStringList &tiles = puzzle().tiles;
    QWidget *holder = m_placedFlow->parentWidget();
    for (int pos = 0; pos < int(m_placed.size()); ++pos) {
        auto *tile = new PuzzleTile(ui().themes(), tiles.at(m_placed[size_t(pos)]), true, holder);
        tile->setToolTip(QStringLiteral("Odebrat dílek"));
        connect(tile, &QAbstractButton::clicked, this, [this, pos] { removePlaced(pos); });
        m_placedFlow->addWidget(tile);
        m_placedTiles.append(tile);
    }
    // An empty holder is hidden so that it takes no space beside the placeholder.
    holder->setVisible(!m_placed.empty());
    orderTabStops();
}

// Brings the existing widgets in line with the state without creating any, so it can be repeated
// freely. The tile lists must already belong to the current puzzle.
void PracticeTab::refresh() {
    const auto items = puzzlesOf(m_category);
    const CodingPuzzle &p = *items.at(size_t(m_index));
    const auto &completed = ui().state().completed();
    int done = 0;
    // Uses the same key that validate() records, so the count covers the current category only.
    for (const CodingPuzzle *item : items)
        done += completed.contains(practiceCompletionKey(*item)) ? 1 : 0;
    const int count = int(items.size());
    setLabelText(m_progressText, QString::number(done) + QStringLiteral(" z ") + QString::number(count) +
                                     QStringLiteral(" úkolů dokončeno"));
    // With 3 of 12 done the bar stands at 0.25.
    m_progress->setValue(count == 0 ? 0.0 : qreal(done) / qreal(count));

    for (int i = 0; i < m_chips.size(); ++i) {
        const bool selected = puzzleCategories().at(i) == m_category;
        if (m_chips[i]->isChecked() != selected) {
            m_chips[i]->setChecked(selected);
            // The check mark makes a chip 22 px wider, so the row has to be laid out again; chips
            // whose state did not change are left alone.
            m_chips[i]->updateGeometry();
        }
        if (selected)
            m_chipFocus->setCurrent(i);
    }

    // The index counts from 0 and the text from 1: index 0 of 8 reads "ÚKOL 1 / 8".
    setLabelText(m_counter, QStringLiteral("ÚKOL ") + QString::number(m_index + 1) + QStringLiteral(" / ") +
                                QString::number(count));
    setLabelText(m_title, p.title);
    setLabelText(m_task, p.task);
    m_placeholder->setVisible(m_placed.empty());
    for (int i = 0; i < m_bankTiles.size(); ++i) {
        const bool placed = std::find(m_placed.begin(), m_placed.end(), i) != m_placed.end();
        m_bankTiles[i]->setVisible(!placed);
    }
    m_hint->setVisible(m_hintShown);
    m_result->setVisible(m_resultShown);
    // m_resultCorrect is set only by validate() and keeps its old value after the verdict is
    // withdrawn, so it counts only while m_resultShown is true.
    if (m_resultShown) {
        m_resultIcon->setIcon(m_resultCorrect ? QStringLiteral("check_circle") : QStringLiteral("info"));
        const QColor color = m_resultCorrect ? ui().theme().trainerRight : ui().theme().trainerWrong;
        m_resultIcon->setColor(color);
        setLabelText(m_resultLabel, m_resultCorrect ? QStringLiteral("Správně! +15 XP při prvním dokončení.")
                                                    : QStringLiteral("Zatím ne. Odeber nesprávné dílky a zkus to znovu."));
        setLabelColor(m_resultLabel, color);
    }
    m_verify->setEnabled(!m_placed.empty());
}

// Runs once from the constructor and again on each theme change, and sets only fonts and colours.
// The banner's labels use the static Theme::onHero colours; the rest come from the current theme.
void PracticeTab::applyTheme() {
    const Theme &t = ui().theme();
    m_bannerTitle->setFont(Theme::font(22, 800));
    setLabelColor(m_bannerTitle, Theme::onHero.text);
    m_bannerLine->setFont(Theme::font(14, 500));
    setLabelColor(m_bannerLine, Theme::onHero.line);
    m_progressText->setFont(Theme::font(13, 700));
    setLabelColor(m_progressText, Theme::onHero.bright);
    m_counter->setFont(Theme::font(12, 800));
    setLabelColor(m_counter, t.accentText);
    m_title->setFont(Theme::font(20, 800));
    setLabelColor(m_title, t.text);
    m_task->setFont(Theme::font(15, 400));
    setLabelColor(m_task, t.text);
    for (QLabel *h : {m_codeHeading, m_bankHeading}) {
        h->setFont(Theme::font(12, 800));
        setLabelColor(h, t.textMuted);
    }
    m_placeholder->setFont(Theme::font(14, 400));
    setLabelColor(m_placeholder, t.textMuted);
    m_hint->setFont(Theme::font(14, 400));
    setLabelColor(m_hint, t.trainerHint);
    m_resultLabel->setFont(Theme::font(14, 700));
    m_footnote->setFont(Theme::font(12, 400));
    setLabelColor(m_footnote, t.textMuted);
    m_verify->setColor(t.trainerVerify);
    // White does not read on the violet (4.0:1 and less); its dark label does.
    m_verify->setTextColor(t.onAccent);
    m_hintButton->setColor(t.accentText);
    m_clear->setColor(t.textMuted);
    m_skip->setColor(t.accentText);
}

QString PracticeTab::taskCounterText() const { return m_counter->text(); }
QString PracticeTab::progressText() const { return m_progressText->text(); }
qreal PracticeTab::progressValue() const { return m_progress->value(); }
// Relative visibility gives the right answer even when the tab is not on screen. The label keeps
// its last text while hidden, so without this test an old verdict would be returned.
QString PracticeTab::resultText() const { return m_result->isVisibleTo(this) ? m_resultLabel->text() : QString(); }

// Returns null for a category that is not in the list.
QAbstractButton *PracticeTab::chip(const QString &category) const {
    const auto i = puzzleCategories().indexOf(category);
    return i >= 0 ? m_chips.value(i) : nullptr;
}

// Returns null for an index out of range. A placed tile is still returned, though hidden.
QAbstractButton *PracticeTab::bankTile(int tileIndex) const { return m_bankTiles.value(tileIndex); }

// Lists the tiles in answer order. The next rebuildPlaced() replaces these widgets, so fetch the
// list again after each placing, removal or clearing.
QList<QAbstractButton *> PracticeTab::placedTiles() const {
    QList<QAbstractButton *> out;
    for (auto *t : m_placedTiles)
        out.append(t);
    return out;
}

QAbstractButton *PracticeTab::verifyButton() const { return m_verify; }
QAbstractButton *PracticeTab::hintButton() const { return m_hintButton; }
QAbstractButton *PracticeTab::clearButton() const { return m_clear; }
QAbstractButton *PracticeTab::skipButton() const { return m_skip; }

} // namespace zorvi
