/*
 * Draws the courses page: a hero panel, a search field and three sections of tiles for full
 * courses, quick courses and announced languages. Everything visible follows from refresh(), which
 * runs on construction, on each change of the search text and when the quick courses have loaded.
 * It asks listCourses() for the matches, turns them into tile data and lets syncSection() reuse or
 * rebuild the tiles. A click comes back as an index into m_listing, so the listing and the tiles
 * must always keep the same order.
 */
#include "app/training/views/ArenaLanguagesPage.h"

#include "app/core/AppState.h"
#include "app/platform/ZorviError.h"
#include "app/training/views/QuickCourseScreen.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvi {

static const CoursesPalette &pal = Theme::courses;

namespace {


QFont nameFont() { return Theme::font(17, 800); }
QFont subtitleFont() { return Theme::font(13, 400); }
QFont footerFont() { return Theme::font(13, 600); }
QFont badgeFont() { return Theme::font(11, 800); }

// These sizes are used both by heightForWidth() and by paintEvent(). The two add up the same
// steps, so a change to one needs the same change in the other, or the content no longer fits the
// tile.
constexpr int tilePad = 18;
constexpr int monogramBox = 46;
constexpr int subtitleLineHeight = 19;
constexpr int barHeight = 6;

// Lays the subtitle out in at most two lines; a longer one ends the second line with "…".
QStringList layoutSubtitle(const QString &text, int width) {
    QStringList lines;
    // No room or no text gives an empty list; the height calculation and the painting then still
    // reserve one row.
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFont font = subtitleFont();
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the range is read, because only then is it decided how
        // much text the line takes.
        line.setLineWidth(width);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    for (int i = 0; i < ranges.size() && i < 2; ++i) {
        // Two lines fit exactly as they were broken. Only when a third exists does the second take
        // all the remaining text, so that eliding has something to cut and shows the "…".
        // simplified() turns line breaks in that rest into spaces.
        if (i == 1 && ranges.size() > 2) {
            lines << fm.elidedText(text.mid(ranges[i].first).simplified(), Qt::ElideRight, width);
            break;
        }
        // Trimming removes the space left at the break. Eliding still matters here, since a single
        // word wider than the tile is not broken by the layout.
        QString part = text.mid(ranges[i].first, ranges[i].second).trimmed();
        lines << fm.elidedText(part, Qt::ElideRight, width);
    }
    return lines;
}

} // namespace

// ---- CourseTile

internal::CourseTile::CourseTile(QWidget *parent) : Hoverable<QAbstractButton>(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes the tile's layout item report a height for a width. Without it arrange() would fall
    // back to the height in sizeHint(), which is worked out for a different width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::StrongFocus);
}

void internal::CourseTile::setData(const CourseTileData &data) {
    // Compared before m_data is replaced. Only the subtitle and the presence of a progress bar
    // affect the height, so progress going from 0.2 to 0.4 repaints without a new layout.
    const bool heightMayChange = data.progress.has_value() != m_data.progress.has_value() ||
                                 data.subtitle != m_data.subtitle;
    m_data = data;
    setEnabled(data.enabled);
    setCursor(data.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A disabled tile also leaves the tab order, so the keyboard stops only at tiles that can be
    // opened.
    setFocusPolicy(data.enabled ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(data.name);
    setAccessibleDescription(data.subtitle + QStringLiteral(", ") + data.footer);
    if (heightMayChange)
        updateGeometry();
    update();
}

// Up to three characters get the large size: "ASM" is drawn at 20 pixels, a four-letter monogram
// such as "HTML" at 13.
int internal::CourseTile::monogramPixelSize(const QString &monogram) { return monogram.size() < 4 ? 20 : 13; }

QStringList internal::CourseTile::subtitleLines() const { return layoutSubtitle(m_data.subtitle, width() - 2 * tilePad); }

QSize internal::CourseTile::sizeHint() const {
    // A tile that is still narrow asks for the height at 280 pixels, so a tiny initial width
    // doesn't distort the hint.
    const int w = qMax(width(), 280);
    return {w, heightForWidth(w)};
}

// Adds up the vertical steps of paintEvent(). With one subtitle line and no progress this is 18 +
// 46 + 14 + 22 + 4 + 19 + 16 + 22 + 18 = 179; a progress bar adds 14 + 6, which gives 199.
int internal::CourseTile::heightForWidth(int w) const {
    const int lines = qMax(1, int(layoutSubtitle(m_data.subtitle, w - 2 * tilePad).size()));
    int h = tilePad + monogramBox + 14 + 22 + 4 + lines * subtitleLineHeight;
    if (m_data.progress)
        h += 14 + barHeight;
    h += 16 + 22 + tilePad;
    return h;
}

void internal::CourseTile::keyPressEvent(QKeyEvent *e) {
    if (m_data.enabled && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Goes through click(), so Enter emits the same clicked signal as the mouse and needs no
        // handler of its own.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void internal::CourseTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = m_data.accent.isValid() ? m_data.accent : pal.grey;
    // The half-pixel inset puts a one-pixel outline on pixel centres, where it stays sharp and
    // isn't cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = pal.tile;
    // Pressed wins over hovered: the fill is 18 percent lighter while the button is down and 12
    // percent while the pointer only rests on it.
    if (m_data.enabled && (isHovered() || isDown()))
        fill = fill.lighter(isDown() ? 118 : 112);
    p.setBrush(fill);
    p.setPen(QPen(m_data.enabled && (isHovered() || hasFocus()) ? withOpacity(accent, 0.7) : pal.tileOutline,
                  hasFocus() ? 2 : 1));
    p.drawRoundedRect(r, 20, 20);

    const int inner = width() - 2 * tilePad;
    qreal y = tilePad;
    // Monogram box and badge
    const QFont monoFont = Theme::font(monogramPixelSize(), 900);
    // Three wide letters ("ASM") at the larger size get a wider box.
    const int boxW = qMax(monogramBox, QFontMetrics(monoFont).horizontalAdvance(m_data.monogram) + 16);
    const QRectF box(tilePad, y, boxW, monogramBox);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(accent, 0.16));
    p.drawRoundedRect(box, 13, 13);
    p.setPen(accent);
    p.setFont(monoFont);
    p.drawText(box, Qt::AlignCenter, m_data.monogram);
    const QFontMetrics bfm(badgeFont());
    const int badgeW = bfm.horizontalAdvance(m_data.badge) + 18;
    // The pill is anchored to the right edge with 9 pixels on either side of its text, and (46 -
    // 24) / 2 = 11 pixels down centres it on the monogram box.
    const QRectF badge(width() - tilePad - badgeW, y + (monogramBox - 24) / 2.0, badgeW, 24);
    p.setPen(QPen(withOpacity(accent, 0.45), 1));
    p.setBrush(withOpacity(accent, 0.12));
    p.drawRoundedRect(badge, 12, 12);
    p.setPen(accent);
    p.setFont(badgeFont());
    p.drawText(badge, Qt::AlignCenter, m_data.badge);
    y += monogramBox + 14;

    // Name and subtitle
    p.setFont(nameFont());
    p.setPen(m_data.enabled ? pal.text : withOpacity(pal.text, 0.82));
    p.drawText(QRectF(tilePad, y, inner, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont()).elidedText(m_data.name, Qt::ElideRight, inner));
    y += 22 + 4;
    p.setFont(subtitleFont());
    p.setPen(pal.muted);
    // Broken at the widget's current width, the same text width that heightForWidth() used when
    // the tile was given its size.
    const QStringList lines = subtitleLines();
    for (const QString &line : lines) {
        p.drawText(QRectF(tilePad, y, inner, subtitleLineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subtitleLineHeight;
    }
    // Keeps the row that heightForWidth() counts for an empty subtitle, so the footer stays at the
    // bottom.
    if (lines.isEmpty())
        y += subtitleLineHeight;

    // Progress
    if (m_data.progress) {
        y += 14;
        const double v = std::clamp(*m_data.progress, 0.0, 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.18));
        p.drawRoundedRect(QRectF(tilePad, y, inner, barHeight), barHeight / 2.0, barHeight / 2.0);
        // At zero only the track is drawn. A small value is widened to the bar's height so that
        // its rounded ends keep their shape: 1 percent of 280 pixels would be 2.8, and 6 are
        // drawn.
        if (v > 0) {
            p.setBrush(accent);
            p.drawRoundedRect(QRectF(tilePad, y, qMax<qreal>(barHeight, inner * v), barHeight), barHeight / 2.0,
                              barHeight / 2.0);
        }
        y += barHeight;
    }

    // Footer
    y += 16;
    p.setFont(footerFont());
    p.setPen(pal.muted);
    // The 30 pixels kept free are the 22 of the icon and a gap of 8.
    p.drawText(QRectF(tilePad, y, inner - 30, 22), Qt::AlignLeft | Qt::AlignVCenter, m_data.footer);
    const QRectF icon(width() - tilePad - 22, y, 22, 22);
    if (m_data.enabled)
        paintIcon(p, icon, QStringLiteral("arrow_forward"), accent);
    else
        paintIcon(p, icon, QStringLiteral("lock_clock"), pal.grey);
}

// ---- SectionHeader

internal::SectionHeader::SectionHeader(const QString &title, const QString &subtitle, const QString &icon, QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 10, 0, 2);
    row->setSpacing(12);
    auto *box = new TintedBox(
        {.fillOpacity = 46 / 255.0, .radius = 11, .icon = icon, .iconSize = 22, .iconColor = pal.sectionIcon}, this);
    box->setColor(pal.sectionTint);
    box->setFixedSize(38, 38);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = makeLabel(this, title);
    m_title->setFont(Theme::font(19, 800));
    setLabelColor(m_title, pal.text);
    auto *sub = makeLabel(this, subtitle);
    sub->setFont(Theme::font(13, 400));
    setLabelColor(sub, pal.muted);
    texts->addWidget(m_title);
    texts->addWidget(sub);
    row->addWidget(box, 0, Qt::AlignVCenter);
    // The stretch gives the texts all the width the icon box leaves.
    row->addLayout(texts, 1);
}

QString internal::SectionHeader::title() const { return m_title->text(); }

// ---- ResponsiveTiles

class internal::ResponsiveTiles::Layout : public QLayout {
public:
    explicit Layout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A QLayout subclass has to delete its own items. takeAt() removes the first one each time and
    // returns null once the list is empty, which ends the loop; the widgets belong to their parent
    // and are not deleted here.
    ~Layout() override {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how code walking a layout recognises
    // the end.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of arrange() that moves nothing, so the height reported and the positions set
    // later come from the same calculation.
    int heightForWidth(int w) const override { return arrange(QRect(0, 0, w, 0), false); }
    QSize sizeHint() const override { return {280, heightForWidth(280)}; }
    // No minimum of its own, so the tiles never stop the page from becoming narrower.
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect &r) override {
        QLayout::setGeometry(r);
        arrange(r, true);
    }

private:
    // Places the items row by row and returns the height used. The columns share the width left
    // after the gaps between them, and the integer division may leave a pixel or two unused at the
    // right. Each item keeps its own height, while the next row starts below the tallest one of
    // this row.
    int arrange(const QRect &r, bool apply) const {
        const int columns = columnsFor(r.width());
        const int tileW = qMax(0, (r.width() - gap * (columns - 1)) / columns);
        int y = r.y(), rowH = 0, col = 0;
        for (QLayoutItem *item : m_items) {
            // A hidden tile counts as empty and takes no cell, so the following ones move up.
            if (item->isEmpty())
                continue;
            // The row is closed only when another item needs a place, so a full last row doesn't
            // leave an extra gap below it.
            if (col == columns) {
                col = 0;
                y += rowH + gap;
                rowH = 0;
            }
            const int h = item->hasHeightForWidth() ? item->heightForWidth(tileW) : item->sizeHint().height();
            if (apply)
                item->setGeometry(QRect(r.x() + col * (tileW + gap), y, tileW, h));
            rowH = qMax(rowH, h);
            ++col;
        }
        // Measured from the top of the given rectangle; without items the result is 0.
        return y + rowH - r.y();
    }
    QList<QLayoutItem *> m_items;
};

// The limits belong to the wider arrangement: 970 gives three columns, 969 two, 650 still two and
// 649 one.
int internal::ResponsiveTiles::columnsFor(int width) {
    if (width >= 970)
        return 3;
    if (width >= 650)
        return 2;
    return 1;
}

internal::ResponsiveTiles::ResponsiveTiles(QWidget *parent) : QWidget(parent), m_layout(new Layout(this)) {}

void internal::ResponsiveTiles::setTiles(const QList<internal::CourseTile *> &tiles) {
    clearLayout(m_layout);
    // Kept in the same order as the layout, because syncSection() hands out its data by index into
    // this list.
    m_tiles = tiles;
    for (internal::CourseTile *tile : tiles) {
        tile->setParent(this);
        m_layout->addWidget(tile);
        // A widget that gets a new parent is hidden until it is shown explicitly, even when that
        // parent is already on screen.
        tile->show();
    }
}

// ---- ArenaLanguagesPage

ArenaLanguagesPage::ArenaLanguagesPage(const Ui &ui, OpenLesson onOpenLesson, QWidget *parent)
    : Screen(ui, parent), m_onOpenLesson(std::move(onOpenLesson)) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = makeVerticalScrollArea(this);
    auto *content = new ColorFill(pal.background); // the page's own background, whatever the app theme
    m_scroll->setWidget(content);
    QPalette vp = m_scroll->viewport()->palette();
    vp.setColor(QPalette::Window, pal.background);
    m_scroll->viewport()->setPalette(vp);
    // The viewport fills itself with the page's colour too, so any area the content doesn't cover
    // looks the same.
    m_scroll->viewport()->setAutoFillBackground(true);
    outer->addWidget(m_scroll);

    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 32);
    col->setSpacing(16);

    // Hero
    auto *hero = new GradientPanel(pal.heroFrom, pal.heroTo, Theme::panelRadius, GradientPanel::Run::Diagonal,
                                   content); // violet to blue
    auto *heroCol = new QVBoxLayout(hero);
    heroCol->setContentsMargins(28, 26, 28, 26);
    heroCol->setSpacing(10);
    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(8);
    auto *layers = new IconView(QStringLiteral("layers"), 20, hero);
    layers->setColor(Theme::onHero.bright);
    auto *caption = makeLabel(hero, QStringLiteral("ZORVI! ACADEMY"));
    caption->setFont(Theme::font(12, 800));
    setLabelColor(caption, Theme::onHero.text); // opaque: translucent white falls below 4.5:1 on the gradient
    captionRow->addWidget(layers);
    captionRow->addWidget(caption, 1);
    auto *title = makeLabel(hero, QStringLiteral("Vyber si svoji cestu."));
    title->setFont(Theme::font(30, 900));
    title->setWordWrap(true);
    setLabelColor(title, Theme::onHero.text);
    auto *line = makeLabel(hero, QStringLiteral("Od prvního HTML po základy Pythonu, SQL a dalších jazyků. Vlastním tempem."));
    line->setFont(Theme::font(15, 500));
    line->setWordWrap(true);
    setLabelColor(line, Theme::onHero.text);
    auto *chips = new QWidget(hero);
    auto *flow = new FlowLayout(chips, 10, 8);
    // refresh() writes the numbers of full and quick courses into the first two chips by index;
    // the third keeps its fixed text.
    for (int i = 0; i < 3; ++i) {
        auto *chip = new Chip(
            ui.themes(), [](const Theme &) { return Chip::onHero(32, pal.heroChip, pal.heroChipOutline); }, {}, chips);
        flow->addWidget(chip);
        m_counters.append(chip);
    }
    m_counters[2]->setText(QStringLiteral("Vše bezplatně"));
    heroCol->addLayout(captionRow);
    heroCol->addWidget(title);
    heroCol->addWidget(line);
    heroCol->addSpacing(4);
    heroCol->addWidget(chips);
    col->addWidget(hero);

    // Search
    m_search = new QLineEdit(content);
    m_search->setPlaceholderText(QStringLiteral("Najít jazyk nebo technologii…"));
    m_search->setAccessibleName(QStringLiteral("Najít jazyk nebo technologii"));
    m_search->setFont(Theme::font(15, 400));
    m_search->setMinimumHeight(50);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                                           " padding: 0 8px; selection-background-color: %4; }"
                                           "QLineEdit:focus { border: 1px solid %5; }")
                                .arg(pal.field.name(), pal.text.name(), pal.tileOutline.name(),
                                     pal.searchSelection.name(), pal.searchFocus.name()));
    // The style sheet sets no colour for the placeholder, so it comes from the palette.
    QPalette sp = m_search->palette();
    sp.setColor(QPalette::PlaceholderText, pal.muted);
    sp.setColor(QPalette::Text, pal.text);
    m_search->setPalette(sp);
    // The magnifier's button is named like every button.
    m_search->addAction(makeIcon(QStringLiteral("search"), pal.muted, 22), QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Hledat"));
    m_clearAction = m_search->addAction(makeIcon(QStringLiteral("close"), pal.muted, 22), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(QStringLiteral("Vymazat hledání"));
    m_clearAction->setText(QStringLiteral("Vymazat hledání"));
    m_clearAction->setVisible(false);
    // Clearing changes the text, so textChanged runs refresh(), which restores the full lists and
    // hides this action again.
    connect(m_clearAction, &QAction::triggered, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, &ArenaLanguagesPage::refresh);
    col->addWidget(m_search);

    // Sections
    m_fullHeader = new internal::SectionHeader(QStringLiteral("Plné kurzy"), QStringLiteral("Kódovací editor, projekty a úrovně"),
                                      QStringLiteral("menu_book"), content);
    m_fullTiles = new internal::ResponsiveTiles(content);
    m_quickHeader = new internal::SectionHeader(QStringLiteral("Nové rychlokurzy"),
                                       QStringLiteral("Skutečné krátké kvízy • bez spouštění kódu"), QStringLiteral("bolt"),
                                       content);
    m_quickTiles = new internal::ResponsiveTiles(content);
    m_soonHeader = new internal::SectionHeader(QStringLiteral("Připravujeme"), QStringLiteral("Další jazyky postupně přidáme"),
                                      QStringLiteral("rocket_launch"), content);
    m_soonTiles = new internal::ResponsiveTiles(content);
    // The order of this list is the order of the sections on the page.
    for (QWidget *w : std::initializer_list<QWidget *>{m_fullHeader, m_fullTiles, m_quickHeader, m_quickTiles,
                                                        m_soonHeader, m_soonTiles})
        col->addWidget(w);
    m_failure = makeLabel(content, QStringLiteral("Rychlokurzy se nepodařilo načíst."));
    m_noMatch = makeLabel(content, QStringLiteral("Pro tento výraz jsme nic nenašli."));
    for (QLabel *l : {m_failure, m_noMatch}) {
        l->setFont(Theme::font(15, 600));
        l->setAlignment(Qt::AlignHCenter);
        l->setWordWrap(true);
        l->setContentsMargins(0, 12, 0, 12);
        setLabelColor(l, pal.muted);
        col->addWidget(l);
    }
    col->addStretch(1);

    // Runs before loading starts, so the full courses and the announced languages appear without
    // waiting for the asset. Both calls come last because refresh() touches every widget created
    // above.
    refresh();
    loadQuickCourses(); // runs on by itself; the page checks that it still exists when the load ends
}

// Child widgets are deleted by the base class after this class's own members are gone. Cutting the
// connection first keeps a late textChanged from calling refresh() on a half-destroyed page.
ArenaLanguagesPage::~ArenaLanguagesPage() { disconnect(m_search, nullptr, this, nullptr); }

QCoro::Task<> ArenaLanguagesPage::loadQuickCourses() {
    QPointer<ArenaLanguagesPage> self(this);
    // The coroutine holds its own share of the loader, so the loader outlives the wait even if the
    // page is closed meanwhile.
    std::shared_ptr<AssetLoader> assets = ui().state().services().assets;
    std::vector<QuickCourse> loaded;
    std::optional<QString> failure;
    try {
        if (!assets)
            throw ZorviError(QStringLiteral("Rychlokurzy nemají odkud se načíst."));
        auto load = _loadCourses(*assets);
        // An exception from reading or decoding surfaces here and becomes a message in the
        // handlers below; loaded then stays empty.
        loaded = co_await std::move(load);
    } catch (const std::exception &error) {
        failure = displayText(error);
    } catch (...) {
        failure = QStringLiteral("Neznámá chyba.");
    }
    // The page may have been destroyed during the wait. From the resumption up to this check only
    // locals are used, and no member may be touched earlier.
    if (!self)
        co_return;
    // Replacing the vector invalidates the addresses in m_listing.quick, so refresh() has to
    // follow before anything reads the listing again.
    m_quick = std::move(loaded);
    m_load = failure ? LoadState::Failed : LoadState::Loaded;
    m_loadError = failure.value_or(QString());
    // The line stays short; what went wrong is there for whoever asks.
    m_failure->setToolTip(m_loadError);
    m_failure->setAccessibleDescription(m_loadError);
    refresh();
}

void ArenaLanguagesPage::syncSection(internal::ResponsiveTiles *tiles, QStringList &keys, const QStringList &newKeys,
                                     const std::vector<CourseTileData> &data, std::function<void(int)> tap) {
    // Tiles are rebuilt only when the keys or their order change. A search that leaves the same
    // matches keeps the widgets, and with them keyboard focus and hover. The size check also
    // rebuilds when the section doesn't hold one tile for each key.
    if (keys != newKeys || tiles->tiles().size() != newKeys.size()) {
        keys = newKeys;
        QList<internal::CourseTile *> made;
        for (int i = 0; i < int(data.size()); ++i) {
            auto *tile = new internal::CourseTile;
            // The handler captures the position and not the course, so a tile that is kept finds
            // the current entry in m_listing when it is clicked.
            if (tap)
                connect(tile, &QAbstractButton::clicked, this, [tap, i] { tap(i); });
            made.append(tile);
        }
        tiles->setTiles(made);
    }
    // Reused tiles get their data as well, because the same keys can come with new progress.
    for (int i = 0; i < int(data.size()); ++i)
        tiles->tiles()[i]->setData(data[size_t(i)]);
}

void ArenaLanguagesPage::refresh() {
    const AppState &state = ui().state();
    const auto &completed = state.completed();
    const QString text = m_search->text();
    m_clearAction->setVisible(!text.isEmpty());
    static const std::vector<QuickCourse> none;
    // Until the load has succeeded an empty list stands in. It is static because the reference
    // must not point to a temporary.
    const std::vector<QuickCourse> &quick = m_load == LoadState::Loaded ? m_quick : none;
    // Stored in a member because openFull() and openQuick() look up the clicked index in it later.
    m_listing = listCourses(state.courses(), quick, text);

    m_counters[0]->setText(QString::number(m_listing.availableCount) + QStringLiteral(" plné kurzy"));
    m_counters[1]->setText(QString::number(m_listing.quickCount) + QStringLiteral(" rychlokurzy"));

    // A key says which entry a tile stands for, not how it looks; progress and texts are left out
    // so that changes in them don't rebuild the section.
    QStringList keys;
    std::vector<CourseTileData> data;
    for (const Course *c : m_listing.full) {
        keys << QStringLiteral("full:") + c->name;
        // The course name serves as its own monogram, except for JavaScript, which is shortened to
        // "JS" and so gets the larger letters.
        data.push_back({QStringLiteral("DOSTUPNÉ"), pal.mint, c->name, c->subtitle,
                        c->name == QStringLiteral("JavaScript") ? QStringLiteral("JS") : c->name,
                        QString::number(c->lessons.size()) + QStringLiteral(" lekcí"), courseProgress(*c, completed),
                        true});
    }
    syncSection(m_fullTiles, m_fullKeys, keys, data, [this](int i) { openFull(i); });

    keys.clear();
    data.clear();
    for (const QuickCourse *q : m_listing.quick) {
        keys << QStringLiteral("quick:") + q->id;
        // fromRgba() takes over the alpha too, which parseQuickColor() sets to FF for a six-digit
        // colour.
        data.push_back({QStringLiteral("KVÍZY"), QColor::fromRgba(q->color), q->name, q->subtitle, q->initials,
                        QString::number(q->questions.size()) + QStringLiteral(" úkolů"), quickProgress(*q, completed),
                        true});
    }
    syncSection(m_quickTiles, m_quickKeys, keys, data, [this](int i) { openQuick(i); });

    keys.clear();
    data.clear();
    for (const AnnouncedLanguage *a : m_listing.soon) {
        keys << QStringLiteral("soon:") + a->name;
        // No progress value means no bar, so such a tile is 20 pixels lower than one with the same
        // subtitle lines and a bar. The final false turns it off and shows the lock icon.
        data.push_back({QStringLiteral("COMING SOON"), pal.grey, a->name, a->subtitle, a->monogram,
                        QStringLiteral("Připravujeme"), std::nullopt, false});
    }
    // With an empty handler syncSection() connects nothing, so these tiles have no click action.
    syncSection(m_soonTiles, m_soonKeys, keys, data, {});

    // A header and its tiles are hidden together, so no title stands above an empty section.
    m_fullHeader->setVisible(!m_listing.full.empty());
    m_fullTiles->setVisible(!m_listing.full.empty());
    m_quickHeader->setVisible(!m_listing.quick.empty());
    m_quickTiles->setVisible(!m_listing.quick.empty());
    m_soonHeader->setVisible(!m_listing.soon.empty());
    m_soonTiles->setVisible(!m_listing.soon.empty());
    m_failure->setVisible(m_load == LoadState::Failed);
    // Depends only on the three lists, so it can show along with the failure line when the load
    // failed and the search finds nothing.
    m_noMatch->setVisible(m_listing.empty());
}

void ArenaLanguagesPage::openFull(int index) {
    // Covers an index outside the current listing and a page built without a callback.
    if (index < 0 || index >= int(m_listing.full.size()) || !m_onOpenLesson)
        return;
    // The lesson is chosen at the moment of the click, from the current completed items.
    // listCourses() lists only courses with lessons, so a lesson is found for each listed tile.
    if (const Lesson *lesson = nextLessonOf(*m_listing.full[size_t(index)], ui().state().completed()))
        m_onOpenLesson(*lesson);
}

void ArenaLanguagesPage::openQuick(int index) {
    if (index < 0 || index >= int(m_listing.quick.size()))
        return;
    const QuickCourse &course = *m_listing.quick[size_t(index)];
    // A quick course may come without questions and is still listed, so the click answers with a
    // notice instead of opening a runner with nothing to ask.
    if (course.questions.empty()) {
        ui().pages().notice(QStringLiteral("Tento rychlokurz zatím nemá žádné úlohy."));
        return;
    }
    ui().pages().push(new internal::QuickCourseScreen(ui(), course));
}

QAbstractButton *ArenaLanguagesPage::clearSearchButton() const {
    // QLineEdit creates a tool button of its own for each added action; the right one is
    // recognised by its default action.
    for (QToolButton *b : m_search->findChildren<QToolButton *>())
        if (b->defaultAction() == m_clearAction)
            return b;
    return nullptr;
}

QList<QString> ArenaLanguagesPage::counterTexts() const {
    QList<QString> out;
    for (auto *c : m_counters)
        out << c->text();
    return out;
}

// isVisibleTo() asks whether the section would show if the page did, so the answer is correct even
// while the page itself is hidden.
bool ArenaLanguagesPage::sectionShown(internal::ResponsiveTiles *section) const { return section->isVisibleTo(this); }
bool ArenaLanguagesPage::failureShown() const { return m_failure->isVisibleTo(this); }
bool ArenaLanguagesPage::noMatchShown() const { return m_noMatch->isVisibleTo(this); }

} // namespace zorvi
