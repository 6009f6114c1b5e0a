/*
 * Builds a scrollable start page from the application state: a hero with greeting and progress,
 * counters, shortcut cards and one card per shown course. The widgets are created once; after
 * that, refresh recomputes the figures and writes them into the existing widgets, adding or
 * removing course cards only when their number changes. Clicks don't use the figures from the last
 * refresh: they compute them again from the state and pass the chosen lesson to a callback. An
 * empty callback hides or disables what depends on it. Colours and fonts follow the theme's
 * changed signal, and the card grids switch between one and two columns with the tab's width.
 */
#include "app/shell/views/OverviewTab.h"

#include "app/core/AppState.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/FlowLayout.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace zorvi {

// Walks the courses once, in state order, to collect the totals and the lesson to continue with.
// The result points to the courses and lessons and doesn't copy them, so use it at once and don't
// keep it across a change of state.
OverviewFigures overviewFigures(const AppState &state) {
    OverviewFigures f;
    const auto &completed = state.completed();
    const Lesson *firstLesson = nullptr;
    for (const Course &course : state.courses()) {
        // Unavailable and empty courses count nowhere, so each entry of shownCourses has at least
        // one lesson.
        if (!course.available || course.lessons.empty())
            continue;
        f.shownCourses.push_back(&course);
        for (const Lesson &lesson : course.lessons) {
            ++f.lessonCount;
            if (!firstLesson)
                firstLesson = &lesson;
            // Because of the else-if, nextLesson is the first lesson not yet completed across the
            // shown courses, and later ones don't replace it.
            if (completed.contains(lesson.id))
                ++f.doneCount;
            else if (!f.nextLesson)
                f.nextLesson = &lesson;
        }
    }
    // With everything completed, the very first lesson is offered again. nextLesson stays null
    // only when no course is shown, so callers must check it.
    if (!f.nextLesson)
        f.nextLesson = firstLesson;
    // The zero check avoids dividing 0 by 0 when there are no lessons. With 1 of 8 lessons done,
    // the fraction is 0.125 and the percent is 12.5 rounded to 13.
    f.fraction = f.lessonCount == 0 ? 0.0 : double(f.doneCount) / double(f.lessonCount);
    f.percent = int(std::round(f.fraction * 100)); // std::round: halves away from zero
    return f;
}

// Picks the first uncompleted lesson of this one course, or its first lesson when all are done, so
// a finished course can still be opened. Returns null for a course without lessons. The pointer
// refers into the given course.
const Lesson *courseLessonToOpen(const AppState &state, const Course &course) {
    for (const Lesson &lesson : course.lessons)
        if (!state.completed().contains(lesson.id))
            return &lesson;
    return course.lessons.empty() ? nullptr : &course.lessons.front();
}

namespace overview {

// ---- StatCard

StatCard::StatCard(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent)
    : Card(themes, parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(12, 16, 12, 14);
    col->setSpacing(4);
    m_icon = new IconView(icon, 26, this);
    m_value = makeLabel(this);
    m_label = makeLabel(this, label);
    m_value->setAlignment(Qt::AlignCenter);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setWordWrap(true);
    col->addWidget(m_icon, 0, Qt::AlignHCenter);
    col->addWidget(m_value);
    col->addWidget(m_label);
    // The signal only reports later changes, so applyTheme is also called directly for the first
    // colours. Both labels and the icon must exist by then.
    connect(&themes, &ThemeSource::changed, this, &StatCard::applyTheme);
    applyTheme();
}

void StatCard::setValue(const QString &value) { setLabelText(m_value, value); }
QString StatCard::value() const { return m_value->text(); }
QString StatCard::label() const { return m_label->text(); }

void StatCard::applyTheme() {
    const Theme &t = themes().theme();
    m_icon->setColor(t.accent);
    m_value->setFont(t.titleLargeFont());
    setLabelColor(m_value, t.text);
    m_label->setFont(t.bodySmallFont());
    setLabelColor(m_label, t.textMuted);
    // Caps the label at two text lines plus 2 pixels, measured in the font just set, so a long
    // label can't make its card taller than that. It has to be recomputed whenever the font
    // changes.
    m_label->setMaximumHeight(QFontMetrics(t.bodySmallFont()).lineSpacing() * 2 + 2);
}

// ---- ActionCard

ActionCard::ActionCard(ThemeSource &themes, const QString &icon, const QString &title, const QString &subtitle,
                       std::function<QColor(const Theme &)> color, QWidget *parent)
    : Card(themes, parent), m_color(std::move(color)) {
    setClickable(true, title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 14, 14);
    row->setSpacing(14);
    m_icon = new TintedBox({.fillOpacity = 0.16, .radius = 14, .icon = icon, .iconSize = 24}, this);
    m_icon->setFixedSize(48, 48);
    setDecorative(m_icon); // the card's title says what it is
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = makeLabel(this, title);
    m_subtitle = makeLabel(this, subtitle);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_chevron = new IconView(QStringLiteral("chevron_right"), 24, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    // Mouse events on the texts and the icon box pass through to the card, so a press on them
    // counts as a press on the card itself.
    for (QWidget *w : {static_cast<QWidget *>(m_title), static_cast<QWidget *>(m_subtitle)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&themes, &ThemeSource::changed, this, &ActionCard::applyTheme);
    applyTheme();
}

QString ActionCard::title() const { return m_title->text(); }

void ActionCard::applyTheme() {
    const Theme &t = themes().theme();
    // The colour is kept as a function of the theme and evaluated here again, so the icon takes
    // the new theme's shade and not the one from construction.
    m_icon->setColor(m_color(t));
    m_title->setFont(t.titleFont());
    setLabelColor(m_title, t.text);
    m_subtitle->setFont(t.bodySmallFont());
    setLabelColor(m_subtitle, t.textMuted);
    m_chevron->setColor(t.textMuted);
}

// ---- CourseCard

CourseCard::CourseCard(ThemeSource &themes, QWidget *parent) : Card(themes, parent) {
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_monogram = new TintedBox({.fillOpacity = 0.18, .radius = -1, .font = Theme::font(19, 800)}, this);
    m_monogram->setFixedSize(44, 44);
    setDecorative(m_monogram); // the course's name follows
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_nameLabel = makeLabel(this);
    m_progressLabel = makeLabel(this);
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_progressLabel);
    m_arrow = new IconView(QStringLiteral("arrow_forward"), 22, this);
    row->addWidget(m_monogram, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    m_bar = new ProgressBar(themes, this);
    m_bar->setFixedHeight(8);
    col->addLayout(row);
    col->addWidget(m_bar);
    for (QWidget *w : {static_cast<QWidget *>(m_nameLabel), static_cast<QWidget *>(m_progressLabel),
                       static_cast<QWidget *>(m_monogram), static_cast<QWidget *>(m_bar)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&themes, &ThemeSource::changed, this, &CourseCard::applyTheme);
    applyTheme();
}

// Fills the card for one course and can be called repeatedly, since the cards are reused by
// position: the same card may show a different course after the next refresh.
void CourseCard::display(const QString &name, const QString &colorText, int done, int count, bool tappable) {
    m_name = name;
    m_color = _fromHex(colorText);
    setLabelText(m_nameLabel, name);
    setLabelText(m_progressLabel,
                 QString::number(done) + QStringLiteral(" / ") + QString::number(count) +
                     QStringLiteral(" lekcí dokončeno"));
    // The monogram is the first character of the name; an empty name gives an empty monogram.
    m_monogram->setText(name.left(1));
    m_monogram->setColor(m_color);
    m_bar->setColor(m_color);
    // A course with no lessons shows an empty bar instead of dividing by zero; 3 of 4 lessons
    // gives 0.75.
    m_bar->setValue(count == 0 ? 0.0 : qreal(done) / qreal(count));
    // The clickable state is touched only when it flips. The accessible name is set separately
    // below, because a reused card may get a new name while staying clickable.
    if (isClickable() != tappable)
        setClickable(tappable, name);
    setAccessibleName(name);
    m_arrow->setVisible(tappable);
}

QString CourseCard::progressText() const { return m_progressLabel->text(); }
qreal CourseCard::progress() const { return m_bar->value(); }

// Sets only what depends on the theme. The monogram and the bar's fill have the course's own
// colour, set in display, so here the bar gets just its track colour.
void CourseCard::applyTheme() {
    const Theme &t = themes().theme();
    m_nameLabel->setFont(t.titleFont());
    setLabelColor(m_nameLabel, t.text);
    m_progressLabel->setFont(t.bodySmallFont());
    setLabelColor(m_progressLabel, t.textMuted);
    m_arrow->setColor(t.textMuted);
    m_bar->setTrackColor(t.heroTrack);
}

} // namespace overview

// ---- OverviewTab

using namespace overview;

// Creates all fixed widgets first and calls applyTheme and refresh last, since both use nearly all
// of them. Course cards are not built here but by refresh, which knows how many there are.
OverviewTab::OverviewTab(const Ui &ui, OverviewCallbacks callbacks, QWidget *parent)
    : Screen(ui, parent), m_cb(std::move(callbacks)) {
    ThemeSource &themes = ui.themes();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = makeVerticalScrollArea(this);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_scroll->setWidget(m_content);
    themeScrollArea(m_scroll);
    outer->addWidget(m_scroll);

    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(24, 24, 24, 32);
    col->setSpacing(16);

    // Hero
    // The violet-to-blue hero.
    m_hero = new GradientPanel(themes.theme().heroFrom, themes.theme().heroTo, Theme::panelRadius, GradientPanel::Run::Diagonal, m_content);
    auto *hero = new QVBoxLayout(m_hero);
    hero->setContentsMargins(28, 26, 28, 26);
    hero->setSpacing(12);
    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(8);
    m_rocket = new IconView(QStringLiteral("rocket_launch"), 20, m_hero);
    m_rocket->setColor(Theme::onHero.icon);
    m_caption = makeLabel(m_hero, QStringLiteral("TVŮJ PROSTOR PRO UČENÍ"));
    captionRow->addWidget(m_rocket);
    captionRow->addWidget(m_caption, 1);
    m_greeting = makeLabel(m_hero);
    m_greeting->setWordWrap(true);
    m_line = makeLabel(m_hero, QStringLiteral("Pokračuj tam, kde jsi skončil. Uč se vlastním tempem."));
    m_line->setWordWrap(true);
    auto *pills = new QWidget(m_hero);
    auto *flow = new FlowLayout(pills, 10);
    // The theme argument is ignored: the pills lie on the hero and use its fixed colours in every
    // theme.
    const auto pill = [](const Theme &) { return Chip::onHero(34, Theme::onHero.chip, Theme::onHero.chipOutline); };
    m_streak = new Chip(themes, pill, QStringLiteral("local_fire_department"), pills);
    m_goal = new Chip(themes, pill, QStringLiteral("flag"), pills);
    flow->addWidget(m_streak);
    flow->addWidget(m_goal);
    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(14);
    m_progress = new ProgressBar(themes, m_hero);
    m_progress->setFixedHeight(10);
    m_progress->setColor(Theme::onHero.text);
    m_progress->setTrackColor(Theme::onHero.track);
    m_percent = makeLabel(m_hero);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(m_percent);
    m_continue = new FilledButton(themes, QString(), QStringLiteral("play_arrow"), m_hero);
    // With the Maximum policy the size hint is the button's greatest width, so it stays as wide as
    // its text and doesn't fill the hero.
    m_continue->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_continue->setColors(Theme::onHero.text, themes.theme().heroButtonText);
    // The next lesson is looked up at the click, so a lesson completed since the last refresh
    // isn't opened by mistake. this->ui() is needed because the constructor's parameter ui hides
    // the method of that name.
    connect(m_continue, &QPushButton::clicked, this, [this] {
        if (const Lesson *next = overviewFigures(this->ui().state()).nextLesson; next && m_cb.onOpenLesson)
            m_cb.onOpenLesson(*next);
    });
    hero->addLayout(captionRow);
    hero->addWidget(m_greeting);
    hero->addWidget(m_line);
    hero->addWidget(pills);
    hero->addSpacing(4);
    hero->addLayout(progressRow);
    hero->addWidget(m_continue, 0, Qt::AlignLeft);
    col->addWidget(m_hero);

    // Counters
    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    // The order matters: refresh fills these by index, 0 for finished lessons, 1 for XP and 2 for
    // projects.
    m_stats = {new StatCard(themes, QStringLiteral("check_circle"), QStringLiteral("Lekcí hotovo"), m_content),
               new StatCard(themes, QStringLiteral("bolt"), QStringLiteral("Moje XP"), m_content),
               new StatCard(themes, QStringLiteral("folder"), QStringLiteral("Projekty"), m_content)};
    for (auto *s : m_stats)
        stats->addWidget(s, 1);
    col->addLayout(stats);

    // Shortcuts
    m_actionsHeading = makeLabel(m_content, QStringLiteral("Co chceš dnes dělat?"));
    col->addSpacing(6);
    col->addWidget(m_actionsHeading);
    m_actionGrid = new QGridLayout;
    m_actionGrid->setSpacing(12);
    struct Action {
        QString icon, title, subtitle;
        // A pointer to a Theme member and not a colour, so the card can read the same member from
        // whichever theme is current.
        QColor Theme::*color;
        std::function<void()> tap;
    };
    const Action actions[] = {
        {QStringLiteral("emoji_events"), QStringLiteral("Zorvi! Arena"), QStringLiteral("Ligy, přátelé a soutěžní výzvy"),
         &Theme::amber, m_cb.onArena},
        {QStringLiteral("auto_awesome"), QStringLiteral("Zeptat se Zorvi! AI"),
         QStringLiteral("Vysvětlení, nápověda a pomoc s vlastním kódem"), &Theme::violet, m_cb.onTutor},
        {QStringLiteral("extension"), QStringLiteral("Rychlý trénink"), QStringLiteral("Poskládej kód a ověř si znalosti"),
         &Theme::teal, m_cb.onPractice},
        {QStringLiteral("code"), QStringLiteral("Vlastní editor"),
         QStringLiteral("Piš HTML, CSS a JavaScript a sleduj výsledek"), &Theme::blue, m_cb.onFreeEditor},
    };
    for (const Action &a : actions) {
        if (!a.tap)
            continue; // the screen it opens is not part of the application
        auto *card = new ActionCard(themes, a.icon, a.title, a.subtitle,
                                    [member = a.color](const Theme &t) { return t.*member; }, m_content);
        // The callback is copied into the lambda, because the actions array is gone once the
        // constructor ends.
        connect(card, &Card::clicked, this, [tap = a.tap] { tap(); });
        m_actions.append(card);
    }
    // The grid is still empty here; arrangeGrids puts the cards into cells, called after the
    // course cards are rebuilt or on a resize.
    col->addLayout(m_actionGrid);

    // Courses
    m_coursesHeading = makeLabel(m_content, QStringLiteral("Moje kurzy"));
    col->addSpacing(6);
    col->addWidget(m_coursesHeading);
    m_courseGrid = new QGridLayout;
    m_courseGrid->setSpacing(12);
    col->addLayout(m_courseGrid);
    col->addStretch(1);

    connect(&themes, &ThemeSource::changed, this, &OverviewTab::applyTheme);
    applyTheme();
    refresh();
}

QString OverviewTab::greeting() const { return m_greeting->text(); }
QString OverviewTab::streakText() const { return m_streak->text(); }
QString OverviewTab::goalText() const { return m_goal->text(); }
QString OverviewTab::percentText() const { return m_percent->text(); }
qreal OverviewTab::progressValue() const { return m_progress->value(); }

// Brings all displayed values in line with the state. It can be called at any time after
// construction, and repeated calls with an unchanged state leave the same result.
void OverviewTab::refresh() {
    const AppState &state = ui().state();
    const OverviewFigures f = overviewFigures(state);

    const auto &user = state.user();
    QString greeting = QStringLiteral("Každý řádek se počítá.");
    if (user) {
        // A user record without a usable name greets without one (never "null").
        QString name;
        // The key is checked before it is read, because the const operator[] must not be used with
        // a missing key. A numeric name such as 42 is shown as "42"; null or other types leave the
        // name empty and give the plain greeting.
        if (user->is_object() && user->contains("name")) {
            const Json &n = (*user)["name"];
            if (n.is_string())
                name = QString::fromStdString(n.get<std::string>());
            else if (n.is_number())
                name = QString::fromStdString(n.dump());
        }
        greeting = name.isEmpty() ? QStringLiteral("Ahoj!") : QStringLiteral("Ahoj, ") + name + QStringLiteral("!");
    }
    setLabelText(m_greeting, greeting);
    m_streak->setText(QStringLiteral("Série ") + QString::number(state.streakDays()) + QStringLiteral(" dní"));
    const int today = state.todayLessons();
    // One lesson a day meets the goal: 0 shows "0/1", and 1 or more shows the goal as done,
    // without a number.
    m_goal->setText(today < 1 ? QStringLiteral("Dnešní cíl ") + QString::number(today) + QStringLiteral("/1")
                              : QStringLiteral("Dnešní cíl splněn"));
    m_progress->setValue(f.fraction);
    setLabelText(m_percent, QString::number(f.percent) + QStringLiteral(" %"));

    const bool canOpen = bool(m_cb.onOpenLesson);
    // Hidden when there is no lesson to offer or no callback to open it. In the first case the old
    // text stays, which nobody sees.
    m_continue->setVisible(f.nextLesson && canOpen);
    if (f.nextLesson) {
        const QString text = QStringLiteral("Pokračovat · ") + f.nextLesson->title;
        // Skips the update when the text is the same. A new text changes the size hint, and as the
        // button's width depends on it, the layout has to be told.
        if (m_continue->text() != text) {
            m_continue->setText(text);
            m_continue->setAccessibleName(text);
            m_continue->updateGeometry();
        }
    }

    m_stats[0]->setValue(QString::number(f.doneCount));
    // Each completed id is worth 15, so 7 of them show 105. This counts the whole completed set,
    // while the counter before it covers only lessons of shown courses. The 64-bit type keeps the
    // product from overflowing an int.
    m_stats[1]->setValue(QString::number(qint64(state.completed().size()) * 15));
    m_stats[2]->setValue(QString::number(state.projects().size()));

    // Only a different number of courses needs new or fewer cards. A changed order or name is
    // handled by the loop below, which rewrites each card.
    if (int(f.shownCourses.size()) != int(m_courseCards.size()))
        rebuildCourseCards(int(f.shownCourses.size()));
    for (size_t i = 0; i < f.shownCourses.size(); ++i) {
        const Course &c = *f.shownCourses[i];
        int done = 0;
        for (const Lesson &l : c.lessons)
            done += state.completed().contains(l.id) ? 1 : 0;
        // Without a callback for opening lessons, the cards still show progress but are not
        // clickable and have no arrow.
        m_courseCards[qsizetype(i)]->display(c.name, c.color, done, int(c.lessons.size()), canOpen);
    }
}

// Adds or removes cards at the end only, so a card's captured index stays equal to its place in
// m_courseCards. Deleting a card also takes it out of the grid.
void OverviewTab::rebuildCourseCards(int count) {
    while (m_courseCards.size() > count)
        delete m_courseCards.takeLast();
    while (m_courseCards.size() < count) {
        auto *card = new CourseCard(ui().themes(), m_content);
        // Taken before the append, so it is the new card's own position: with two cards present,
        // the third gets 2.
        const int index = int(m_courseCards.size());
        connect(card, &Card::clicked, this, [this, index] {
            const OverviewFigures f = overviewFigures(ui().state());
            // The index refers to the shown courses at the time of the click. There may be fewer
            // than at the last refresh, so it is checked before use.
            if (index >= int(f.shownCourses.size()) || !m_cb.onOpenLesson)
                return;
            if (const Lesson *lesson = courseLessonToOpen(ui().state(), *f.shownCourses[size_t(index)]))
                m_cb.onOpenLesson(*lesson);
        });
        m_courseCards.append(card);
    }
    m_columns = 0; // re-place the grids
    arrangeGrids();
}

// Puts the action and course cards into one column, or into two from a tab width of 760: 759 gives
// one, 760 gives two. The width is the tab's own, not the window's.
void OverviewTab::arrangeGrids() {
    const int columns = width() >= 760 ? 2 : 1;
    // Nothing moves while the column count is unchanged, which keeps resizing cheap. New cards
    // would therefore stay unplaced, so rebuildCourseCards first sets m_columns to 0, which equals
    // neither possible count.
    if (columns == m_columns)
        return;
    m_columns = columns;
    auto place = [columns](QGridLayout *grid, const auto &widgets) {
        // All cards leave their old cells before any is placed again; for a card not yet in the
        // grid this does nothing.
        for (auto *w : widgets)
            grid->removeWidget(w);
        // Fills row by row: with two columns, card 3 goes to row 1, column 1; with one column, to
        // row 3, column 0.
        for (qsizetype i = 0; i < widgets.size(); ++i)
            grid->addWidget(widgets[i], int(i / columns), int(i % columns));
        // Both columns are set each time, even when one is used. Otherwise, after going from two
        // columns to one, the empty second column would keep its stretch and take part of the
        // width.
        for (int c = 0; c < 2; ++c)
            grid->setColumnStretch(c, c < columns ? 1 : 0);
    };
    place(m_actionGrid, m_actions);
    place(m_courseGrid, m_courseCards);
}

void OverviewTab::resizeEvent(QResizeEvent *e) {
    Screen::resizeEvent(e);
    arrangeGrids();
}

// Hero texts use the fixed onHero colours and only the two section headings take their colour from
// the theme. The cards aren't handled here, as each listens to the theme itself.
void OverviewTab::applyTheme() {
    const Theme &t = ui().theme();
    m_caption->setFont(Theme::font(12, 800));
    setLabelColor(m_caption, Theme::onHero.text); // opaque: translucent white falls below 4.5:1 on the gradient
    m_greeting->setFont(t.headlineFont());
    setLabelColor(m_greeting, Theme::onHero.text);
    m_line->setFont(Theme::font(15, 500));
    setLabelColor(m_line, Theme::onHero.text);
    m_percent->setFont(Theme::font(15, 800));
    setLabelColor(m_percent, Theme::onHero.text);
    for (QLabel *h : {m_actionsHeading, m_coursesHeading}) {
        h->setFont(Theme::font(20, 800));
        setLabelColor(h, t.text);
    }
}

} // namespace zorvi
