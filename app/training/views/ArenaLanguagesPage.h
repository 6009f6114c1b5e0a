#pragma once

// The "Kurzy" tab: the open catalogue courses, the quick quiz courses of the
// packaged asset and the announced languages, in three sections of tiles
// filtered by one search field. It keeps its own dark palette whatever the
// app theme. A full-course tile opens its next unfinished lesson through the
// callback; a quick-course tile pushes the runner.

#include "app/core/Model.h"
#include "app/training/CoursesListing.h"
#include "app/ui/views/Hoverable.h"
#include "app/ui/views/Ui.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QLayout>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace zorvi {

class Chip;
class IconView;

// What one tile shows.
struct CourseTileData {
    QString badge;
    QColor accent;
    QString name;
    QString subtitle;
    QString monogram;
    QString footer;
    std::optional<double> progress; // none: no bar
    bool enabled = true;
};

namespace internal {

// One course as a tile: monogram box and badge, name, subtitle (two lines at
// most), an optional progress bar, the footer with an arrow or a lock. Only an
// enabled tile is tappable (mouse, Space/Enter).
class CourseTile : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    explicit CourseTile(QWidget *parent = nullptr);
    void setData(const CourseTileData &data);
    const CourseTileData &data() const { return m_data; }
    // The monogram's pixel size: larger below 4 characters.
    static int monogramPixelSize(const QString &monogram);
    int monogramPixelSize() const { return monogramPixelSize(m_data.monogram); }
    // The subtitle as drawn at the tile's width (at most two lines, the last cut with "…").
    QStringList subtitleLines() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    CourseTileData m_data;
};

// A section title: the icon in a small rounded square, the title above the subtitle.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString &title, const QString &subtitle, const QString &icon, QWidget *parent = nullptr);
    QString title() const;

private:
    QLabel *m_title;
};

// Tiles in a wrapping grid: 3 columns from a width of 970, 2 from 650, else 1;
// each tile (W − 12 × (columns − 1)) ÷ columns wide, gaps of 12; tiles keep
// their own heights.
class ResponsiveTiles : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 12;
    static int columnsFor(int width);

    explicit ResponsiveTiles(QWidget *parent = nullptr);
    // Takes ownership; replaces the previous tiles.
    void setTiles(const QList<internal::CourseTile *> &tiles);
    const QList<internal::CourseTile *> &tiles() const { return m_tiles; }
    int columns() const { return columnsFor(width()); }

private:
    class Layout;
    Layout *m_layout;
    QList<internal::CourseTile *> m_tiles;
};

} // namespace internal

class ArenaLanguagesPage : public Screen {
    Q_OBJECT
public:
    using OpenLesson = std::function<void(const Lesson &)>;
    ArenaLanguagesPage(const Ui &ui, OpenLesson onOpenLesson, QWidget *parent = nullptr);
    ~ArenaLanguagesPage() override;

    // Re-reads the search text, the state and the loaded quick courses.
    void refresh() override;

    enum class LoadState { Loading, Loaded, Failed };
    LoadState loadState() const { return m_load; }
    // Why the quick courses could not be loaded (empty unless the load failed).
    const QString &loadError() const { return m_loadError; }

    // What the page shows, for tests and tools.
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *clearSearchButton() const;
    QList<QString> counterTexts() const;
    internal::ResponsiveTiles *fullSection() const { return m_fullTiles; }
    internal::ResponsiveTiles *quickSection() const { return m_quickTiles; }
    internal::ResponsiveTiles *soonSection() const { return m_soonTiles; }
    bool sectionShown(internal::ResponsiveTiles *section) const;
    bool failureShown() const;
    bool noMatchShown() const;
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    QCoro::Task<> loadQuickCourses();
    void openQuick(int index);
    void openFull(int index);
    void syncSection(internal::ResponsiveTiles *tiles, QStringList &keys, const QStringList &newKeys,
                     const std::vector<CourseTileData> &data, std::function<void(int)> tap);

    OpenLesson m_onOpenLesson;
    LoadState m_load = LoadState::Loading;
    QString m_loadError;
    std::vector<QuickCourse> m_quick;
    CoursesListing m_listing;

    QScrollArea *m_scroll;
    QList<Chip *> m_counters;
    QLineEdit *m_search;
    class QAction *m_clearAction;
    internal::SectionHeader *m_fullHeader;
    internal::SectionHeader *m_quickHeader;
    internal::SectionHeader *m_soonHeader;
    internal::ResponsiveTiles *m_fullTiles;
    internal::ResponsiveTiles *m_quickTiles;
    internal::ResponsiveTiles *m_soonTiles;
    QStringList m_fullKeys, m_quickKeys, m_soonKeys;
    QLabel *m_failure;
    QLabel *m_noMatch;
};

} // namespace zorvi
