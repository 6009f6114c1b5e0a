/*
 * Keeps full pages in a stack above a root widget, floats a timed notice and a title live region
 * over them, and builds the app bar and frame that titled pages use. push() shows a page and
 * suspends until that page's destroyed signal; pop() cuts the page and those above it from the
 * list, shows what lies below and leaves the deletion to the event loop. A model change enters
 * through refreshAll(), which refreshes the shown page and marks the others stale until pop()
 * uncovers them. Lists hold QPointers, so a page destroyed elsewhere becomes a null entry that
 * readers skip.
 */
#include "app/ui/views/PageStack.h"

#include "app/platform/Services.h"
#include "app/platform/SignalWait.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QCoreApplication>
#include <coroutine>
#include <QApplication>
#include <QHBoxLayout>
#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace zorvi {

// The notice: a rounded dark chip at the bottom centre, above every page.
class NoticeView : public QWidget {
public:
    NoticeView(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleRole(this, QAccessible::AlertMessage);
        setAccessibleName(QStringLiteral("notice"));
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
        hide();
    }
    void setText(const QString &text) {
        m_text = text;
        setAccessibleDescription(text);
        update();
    }
    QString text() const { return m_text; }

    // Width-limited: wraps onto several lines in a narrow window.
    QSize sizeFor(int available) const {
        // The 40 and 28 added here are the 20 and 14 pixel insets that paintEvent() takes off each
        // side, so the two must change together. With 400 available the chip may be 368 wide, and
        // its text wraps at 328.
        const QFontMetrics fm(m_themes.theme().bodyFont());
        const int maxW = qMin(560, available - 32);
        const QRect br = fm.boundingRect(QRect(0, 0, maxW - 40, 1000), Qt::TextWordWrap, m_text);
        return {qMax(120, br.width() + 40), br.height() + 28};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(t.scheme.inverseSurface));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setPen(QColor::fromRgba(t.scheme.inverseOnSurface));
        p.setFont(t.bodyFont());
        p.drawText(rect().adjusted(20, 14, -20, -14), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    }

private:
    ThemeSource &m_themes;
    QString m_text;
};

// Says a page's title (and what it is about) as the page opens: a live
// region that nothing paints, out of the tree again once it has spoken.
class PageTitleRegion : public QWidget {
public:
    explicit PageTitleRegion(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleRole(this, QAccessible::AlertMessage);
        setGeometry(0, 0, 1, 1);
        hide();
    }
};

PageStack::PageStack(ThemeSource &themes, std::shared_ptr<TimerFactory> timers, QWidget *parent)
    : QWidget(parent), m_themes(themes), m_timers(std::move(timers)) {
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The notice and the title region are children of the stack but not items of its layout, so
    // switching pages neither hides nor resizes them; layoutOverlays() places the notice by hand.
    m_notice = new NoticeView(themes, this);
    m_pageTitle = new PageTitleRegion(this);
}

// Deleting a page clears its QPointer but leaves the list as it is, and an entry that is already
// null deletes nothing.
PageStack::~PageStack() {
    m_noticeTimer.reset();
    m_pageTitleTimer.reset();
    // Pages go first so that their completions run while the stack still exists.
    for (const auto &page : m_pages)
        delete page.data();
}

void PageStack::setRoot(QWidget *root) {
    if (root == m_root)
        return;
    QWidget *old = m_root;
    m_root = root;
    // With pages open the new root only slips in at the bottom and the current page stays current.
    if (root) {
        m_stack->insertWidget(0, root);
        if (m_pages.isEmpty())
            m_stack->setCurrentWidget(root);
    }
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
        old->hide();
    }
    // A widget newly parented to the stack lands above its siblings and would cover the notice.
    m_notice->raise();
}

// QCoro tasks start at the call, so the page is shown before push() first suspends, whether or not
// the caller awaits the result.
QCoro::Task<> PageStack::push(QWidget *page) {
    QPointer<QWidget> guard(page);
    if (QWidget *covered = top(); covered && covered->isAncestorOf(QApplication::focusWidget()))
        m_focusWhenCovered.insert(covered, QApplication::focusWidget());
    m_pages.append(guard);
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
    if (QWidget *w = page->focusWidget(); !w)
        page->setFocus();
    m_notice->raise();
    // The platform's Back key (Alt+Left here) leaves the page, as it would in
    // a browser; while a dialog holds the focus it is the dialog's.
    auto *back = new QShortcut(QKeySequence::Back, page, [this, page] { pop(page); });
    back->setContext(Qt::WidgetWithChildrenShortcut);
    sayTitle(page);
    emit pagesChanged();
    // The page's destruction is its close; popping deletes it.
    SignalWait closed(static_cast<QObject *>(page), &QObject::destroyed);
    // pop() closes with deleteLater(), so after a pop the caller's continuation runs from the
    // event loop and not inside pop().
    co_await closed;
}

// With pages A, B and C open, pop(B) closes B and C and shows A.
void PageStack::pop(QWidget *page) {
    const auto index = m_pages.indexOf(page);
    if (index < 0)
        return;
    // The closing pages are copied out first because m_pages must already be cut when top() is
    // asked for the page below.
    const QList<QPointer<QWidget>> closing = m_pages.mid(index);
    m_pages.remove(index, m_pages.size() - index);
    // Drop entries of pages that vanished on their own.
    m_pages.removeAll(QPointer<QWidget>());
    // The page below shows before the closing ones hide, so that the focus
    // does not wander off to some other widget on the way.
    QWidget *t = top();
    if (t) {
        m_stack->setCurrentWidget(t);
        if (isStale(t))
            refreshPage(t);
    }
    for (const QPointer<QWidget> &closed : closing) {
        if (!closed)
            continue;
        m_stack->removeWidget(closed);
        closed->hide();
        closed->deleteLater();
    }
    if (t) {
        // Back where the learner was: the field and its cursor as they were left.
        const QPointer<QWidget> before = m_focusWhenCovered.take(t);
        // take() has removed the entry, so it serves one return. The checks drop a field that was
        // deleted, moved out of the page or hidden meanwhile, for instance by the refresh just
        // above.
        if (before && t->isAncestorOf(before) && before->isVisibleTo(t))
            handFocusTo(before, before->property("zorviKeyboardFocus").toBool()); // its ring as it was
        else
            t->setFocus(Qt::OtherFocusReason);
    }
    emit pagesChanged();
}

void PageStack::popTop() {
    if (!m_pages.isEmpty())
        pop(m_pages.last());
}

// Null entries of pages that died on their own stay in the list until the next pop(), so they are
// stepped over here. The result is null when there is no root either.
QWidget *PageStack::top() const {
    for (auto it = m_pages.crbegin(); it != m_pages.crend(); ++it)
        if (*it)
            return *it;
    return m_root;
}

QList<QWidget *> PageStack::pages() const {
    QList<QWidget *> out;
    for (const auto &p : m_pages)
        if (p)
            out.append(p);
    return out;
}

void PageStack::notice(const QString &text) {
    m_notice->setText(text);
    m_notice->show();
    m_notice->raise();
    // This has to follow show(), because layoutOverlays() leaves a hidden notice alone.
    layoutOverlays();
    announce(m_notice, text);
    // Each notice takes a new number, and a timeout hides only its own. If notice 2 arrives while
    // notice 1 is showing, the first timeout finds 1 against 2 and leaves the second text up for
    // its full time.
    const quint64 generation = ++m_noticeGeneration;
    afterNotice(m_noticeTimer, [this, generation, alive = QPointer<PageStack>(this)] {
        if (alive && generation == m_noticeGeneration)
            hideNotice();
    });
}

void PageStack::sayTitle(QWidget *page) {
    const QString title = page->accessibleName();
    if (title.isEmpty())
        return;
    const QString about = page->accessibleDescription();
    // Named before it shows: showing is what a screen reader hears.
    announce(m_pageTitle, about.isEmpty() ? title : title + QStringLiteral(". ") + about);
    m_pageTitle->show();
    const quint64 generation = ++m_pageTitleGeneration;
    const QPointer<PageStack> alive(this);
    afterNotice(m_pageTitleTimer, [this, generation, alive] {
        if (alive && generation == m_pageTitleGeneration)
            m_pageTitle->hide();
    });
}

// With a factory the handle goes into `timer` and replaces the previous one. Without it `timer`
// stays empty and nothing can cancel the shot, which is why callers compare generations; `this` as
// context makes Qt drop the call once the stack is gone.
void PageStack::afterNotice(std::unique_ptr<OneShotTimer> &timer, std::function<void()> done) {
    if (m_timers)
        timer = m_timers->start(Theme::noticeMs, std::move(done));
    else
        QTimer::singleShot(Theme::noticeMs, this, std::move(done));
}

QString PageStack::noticeText() const { return m_notice->isVisibleTo(this) ? m_notice->text() : QString(); }

// isVisibleTo() ignores whether the window itself is shown, so the answer also holds for a stack
// that was never put on screen.
bool PageStack::noticeShown() const { return m_notice->isVisibleTo(this); }

void PageStack::hideNotice() {
    m_notice->hide();
    m_noticeTimer.reset();
}

void PageStack::refreshAll() {
    QWidget *shown = top();
    QList<QWidget *> all = pages();
    all.append(m_root.data());
    // With A and B pushed over the root, the root and A become stale and B refreshes now; popping
    // B then refreshes A. The isStale() test keeps a page from being listed twice.
    for (QWidget *page : all)
        if (page && page != shown && !isStale(page))
            m_stale.append(page);
    if (shown)
        refreshPage(shown);
}

bool PageStack::isStale(const QWidget *page) const {
    return std::any_of(m_stale.begin(), m_stale.end(), [page](const QPointer<QWidget> &p) { return p == page; });
}

void PageStack::refreshPage(QWidget *page) {
    m_stale.removeAll(QPointer<QWidget>(page));
    m_stale.removeAll(QPointer<QWidget>());
    // A TitledPage is only the frame and no Screen itself, so the refresh goes to its body; a null
    // body fails the next cast and nothing runs.
    if (auto *titled = qobject_cast<TitledPage *>(page))
        page = titled->body();
    if (auto *screen = qobject_cast<Screen *>(page))
        screen->refresh();
}

void PageStack::applyTheme() { update(); }

void PageStack::mousePressEvent(QMouseEvent *e) {
    // A mouse's back button anywhere on a page that does not take it itself.
    if (e->button() == Qt::BackButton && depth() > 0) {
        popTop();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

// Only direct children with the zorviOverlay property are stretched, so an overlay has to be
// parented to the stack itself.
void PageStack::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutOverlays();
    // Overlay dialogs cover the whole stack.
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w->property("zorviOverlay").toBool())
            w->setGeometry(rect());
}

void PageStack::layoutOverlays() {
    if (!m_notice->isVisibleTo(this))
        return;
    const QSize s = m_notice->sizeFor(width());
    // Centred, 24 above the bottom edge: in an 800 by 600 stack a 300 by 50 notice sits at 250,
    // 526.
    m_notice->setGeometry((width() - s.width()) / 2, height() - s.height() - 24, s.width(), s.height());
}

// ---- TitledPage

BackBar makeBackBar(ThemeSource &themes, const QString &title, QWidget *parent) {
    BackBar made;
    made.bar = new QWidget(parent);
    made.bar->setFixedHeight(Theme::appBarHeight);
    auto *row = new QHBoxLayout(made.bar);
    row->setContentsMargins(8, 0, 16, 0);
    made.back = new IconButton(themes, QStringLiteral("arrow_back"), QStringLiteral("Zpět"), made.bar);
    made.title = makeLabel(made.bar, title);
    made.title->setFont(Theme::font(19, 800));
    row->addWidget(made.back);
    row->addSpacing(8);
    // The title takes the spare width, so widgets added to the row later end up at the right edge.
    row->addWidget(made.title, 1);
    made.row = row;
    return made;
}

TitledPage::TitledPage(PageStack &pages, ThemeSource &themes, const QString &title, QWidget *body)
    : m_pages(pages), m_themes(themes), m_body(body) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const BackBar backBar = makeBackBar(themes, title, this);
    m_bar = backBar.bar;
    m_back = backBar.back;
    m_title = backBar.title;
    connect(m_back, &IconButton::clicked, this, [this] { m_pages.pop(this); });
    outer->addWidget(m_bar);
    if (body) {
        body->setParent(this);
        outer->addWidget(body, 1);
    }
    // The page itself can hold the focus, so push() has somewhere to put it and Escape reaches
    // keyPressEvent() even when the body has no field.
    setFocusPolicy(Qt::StrongFocus);
    // A screen reader says the page's title as the focus enters it.
    setAccessibleRole(this, QAccessible::Pane);
    setAccessibleName(title);
    connect(&themes, &ThemeSource::changed, this, &TitledPage::applyTheme);
    applyTheme();
}

QString TitledPage::title() const { return m_title->text(); }

void TitledPage::applyTheme() {
    const Theme &t = m_themes.theme();
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, t.appBarTitle);
    m_title->setPalette(pal);
    update();
}

void TitledPage::paintEvent(QPaintEvent *) {
    const Theme &t = m_themes.theme();
    QPainter p(this);
    p.fillRect(rect(), t.background);
    p.fillRect(m_bar->geometry(), t.appBar);
    // bottom() of a QRect is its last pixel row, so the line lies inside the bar. The bar paints
    // no background of its own, and these fills show through it.
    p.fillRect(QRect(0, m_bar->geometry().bottom(), width(), 1), t.cardOutline);
}

// Qt hands a key to the parent when the focused child ignores it, so a field that uses Escape
// itself keeps the page open.
void TitledPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        m_pages.pop(this);
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace zorvi
