#pragma once

// The stack of full pages above the root content (the progress page or the
// shell), and the one transient notice of the window.
//
//   co_await ui.pages().push(new EditorScreen(ui, ...)); // completes when the page closes
//   ui.pages().pop(this);                                 // a page closes itself
//   ui.pages().notice(QStringLiteral("Uloženo."));         // shown for 4 s
//
// The stack owns pushed pages; popping deletes the page later (deleteLater), so
// a page may pop itself from its own slot. The Back key (Alt+Left) and a
// mouse's back button pop the top page. Only the top page is visible; a
// screen reader hears its title (its accessible name and description) as it opens.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QHBoxLayout;
class QStackedLayout;
class QLabel;

namespace zorvi {

struct Theme;
class ThemeSource;
class TimerFactory;
class OneShotTimer;
class NoticeView;

class PageStack : public QWidget {
    Q_OBJECT
public:
    // `timers` drives the notice's 4 s (a virtual clock in tests); without it a QTimer does.
    explicit PageStack(ThemeSource &themes, std::shared_ptr<TimerFactory> timers = {}, QWidget *parent = nullptr);
    ~PageStack() override;

    // Replaces the root content (deletes the previous root). Pushed pages stay above it.
    void setRoot(QWidget *root);
    QWidget *root() const { return m_root; }

    // Puts the page on top and shows it. The returned task completes once the
    // page has been popped (or destroyed some other way).
    QCoro::Task<> push(QWidget *page);
    // Closes that page and everything pushed above it; unknown pages change nothing.
    void pop(QWidget *page);
    void popTop();
    int depth() const { return int(m_pages.size()); } // pushed pages, root not counted
    QWidget *top() const;                             // the top page, or the root
    QList<QWidget *> pages() const;                   // pushed pages, bottom first

    // A transient message at the bottom of the window for 4 s; a new one replaces the old.
    void notice(const QString &text);
    // For tests: the notice being shown (or empty), and whether one is.
    QString noticeText() const;
    bool noticeShown() const;

    // After a change of the model: the page shown (the top page, else the
    // root) refreshes at once; the pages it covers are marked stale and
    // refresh when they show again, so that every page is up to date whenever
    // it is seen. A page is refreshed if it is a Screen (or a titled page over
    // one); the root may also be a widget that forwards to its screens.
    void refreshAll();
    // Whether the page waits for its refresh until it shows again (for tests).
    bool isStale(const QWidget *page) const;

    // Pushed pages and overlay dialogs re-read the theme here.
    void applyTheme();

signals:
    void pagesChanged();

protected:
    void mousePressEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void hideNotice();
    // Tells assistive technology the page's name and description (a lesson: its title and task).
    void sayTitle(QWidget *page);
    // Runs `done` once a notice's time has passed; `timer` holds it.
    void afterNotice(std::unique_ptr<OneShotTimer> &timer, std::function<void()> done);
    void layoutOverlays();
    void refreshPage(QWidget *page);

    ThemeSource &m_themes;
    std::shared_ptr<TimerFactory> m_timers;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_root;
    QList<QPointer<QWidget>> m_pages;
    QList<QPointer<QWidget>> m_stale; // covered pages that missed a refresh
    QHash<const QWidget *, QPointer<QWidget>> m_focusWhenCovered;
    NoticeView *m_notice = nullptr;
    std::unique_ptr<OneShotTimer> m_noticeTimer;
    quint64 m_noticeGeneration = 0;
    QWidget *m_pageTitle = nullptr;
    std::unique_ptr<OneShotTimer> m_pageTitleTimer;
    quint64 m_pageTitleGeneration = 0;
};

// The app bar of a full page: a back button and the page's title (plain
// text), Theme::appBarHeight high. Wiring the button, colouring and any
// actions after the title (added to `row`) are the page's.
struct BackBar {
    QWidget *bar = nullptr;
    class IconButton *back = nullptr;
    QLabel *title = nullptr;
    QHBoxLayout *row = nullptr;
};
BackBar makeBackBar(ThemeSource &themes, const QString &title, QWidget *parent);

// A full page with its own app bar (back button and title) over a body screen.
// The back button (and Escape) pops the page.
class TitledPage : public QWidget {
    Q_OBJECT
public:
    TitledPage(PageStack &pages, ThemeSource &themes, const QString &title, QWidget *body);
    QWidget *body() const { return m_body; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    void applyTheme();
    PageStack &m_pages;
    ThemeSource &m_themes;
    QLabel *m_title = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_body = nullptr;
    class IconButton *m_back = nullptr;
};

} // namespace zorvi
