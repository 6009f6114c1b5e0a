// The page stack on a real AppState: what a notification refreshes, and what
// waits until it shows again.

#include "app/core/AppState.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Ui.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// A screen that shows the completed count and holds a text field.
class CountingScreen : public Screen {
public:
    explicit CountingScreen(const Ui &ui) : Screen(ui) {
        auto *layout = new QVBoxLayout(this);
        // The field already exists here: default member initialisers run before the constructor
        // body.
        layout->addWidget(field);
    }
    void refresh() override {
        ++refreshes;
        shownCount = int(ui().state().completed().size());
    }
    QLineEdit *field = new QLineEdit(this);
    int refreshes = 0;
    // A count can't be negative, so -1 tells a screen that has not been refreshed from one that
    // was refreshed with nothing completed.
    int shownCount = -1;
};

// Member order matters. The state is made from services, pages takes themes and services.time, and
// ui ties state, themes and pages together for the screens. Members are built in this order and
// destroyed in reverse, so what is referred to outlives what refers to it.
struct Stack {
    TestServices services;
    std::unique_ptr<AppState> state = readyState(services);
    ThemeSource themes{false};
    PageStack pages{themes, services.time};
    Ui ui{*state, themes, pages};
    CountingScreen *root = new CountingScreen(ui);

    Stack() {
        themes.setAnimated(false);
        pages.setRoot(root);
        // This links the two halves under test: a change in the state reaches the screens only
        // through refreshAll, which decides who refreshes now and who is marked stale.
        state->addListener([this] { pages.refreshAll(); });
        pages.resize(600, 400);
        pages.show();
        QApplication::setActiveWindow(&pages);
        // The focus checks need an active window, since focusWidget() reports the focus of the
        // active one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pages));
    }
    CountingScreen *push() {
        auto *page = new CountingScreen(ui);
        // The stack and the page are parameters, not captures: a coroutine keeps its parameters in
        // its frame, while the captures of this temporary lambda would be gone once it suspends.
        [](PageStack &p, QWidget *w) -> QCoro::Task<> { co_await p.push(w); }(pages, page);
        QTest::qWait(0);
        return page;
    }
};

} // namespace

TEST(PageStack, aNotificationRefreshesTheShownPageAndTheCoveredOnesWhenTheyShowAgain) {
    Stack s;
    s.root->field->setFocus();
    QTest::keyClicks(s.root->field, "rozepsano");
    s.root->field->setCursorPosition(3);
    CountingScreen *first = s.push();
    CountingScreen *second = s.push();
    // The counts are taken after both pushes, so refreshes caused by building up the stack don't
    // enter the comparisons.
    const int rootBefore = s.root->refreshes, firstBefore = first->refreshes;

    s.state->markCompleted("a");
    EXPECT_EQ(second->shownCount, 1) << "the page shown refreshes at once";
    EXPECT_EQ(s.root->refreshes, rootBefore);
    EXPECT_EQ(first->refreshes, firstBefore);
    EXPECT_TRUE(s.pages.isStale(first));
    EXPECT_TRUE(s.pages.isStale(s.root));
    // A second notification arrives while both covered pages are already stale. They still owe one
    // refresh, not two.
    s.state->markCompleted("b");
    EXPECT_EQ(second->shownCount, 2);

    // Uncovering works one level at a time: first catches up from its old count straight to 2,
    // while root stays stale until first is popped as well.
    s.pages.pop(second);
    QTest::qWait(0);
    EXPECT_EQ(first->refreshes, firstBefore + 1) << "once, however many notifications it missed";
    EXPECT_EQ(first->shownCount, 2);
    EXPECT_FALSE(s.pages.isStale(first));
    EXPECT_EQ(s.root->refreshes, rootBefore) << "still covered";

    s.pages.pop(first);
    QTest::qWait(0);
    EXPECT_EQ(s.root->shownCount, 2);
    EXPECT_FALSE(s.pages.isStale(s.root));
    // What the learner left in the page is still there.
    EXPECT_EQ(QApplication::focusWidget(), s.root->field);
    EXPECT_EQ(s.root->field->text(), QStringLiteral("rozepsano"));
    EXPECT_EQ(s.root->field->cursorPosition(), 3);

    const int rootNow = s.root->refreshes;
    s.state->markCompleted("c");
    EXPECT_EQ(s.root->refreshes, rootNow + 1);
    EXPECT_EQ(s.root->shownCount, 3);
}

// Alt+Left and a mouse's back button leave the top page, as in a browser; a
// dialog over the page keeps them, and the root is never left.
TEST(PageStack, theBackKeyAndTheMouseBackButtonLeaveTheTopPage) {
    Stack s;
    CountingScreen *first = s.push();
    first->field->setFocus();
    QTest::keyClicks(first->field, "rozepsano");
    // The QPointer turns null when the page is deleted, which is how the test sees that leaving a
    // page also destroys it.
    QPointer<CountingScreen> second = s.push();
    second->field->setFocus();

    // Empty means the dialog is still open, so a refusal (false) can be told from no answer yet.
    std::optional<bool> answer;
    auto asking = [](const Ui &ui, std::optional<bool> &answer) -> QCoro::Task<> {
        answer = co_await confirm(ui, QStringLiteral("Smazat?"), QString(), QStringLiteral("Ne"), QStringLiteral("Ano"));
    }(s.ui, answer);
    QTest::qWait(0);
    // The key goes to whatever holds the focus, as a real key press would. With the dialog open
    // that must not be the page's field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    QTest::qWait(0);
    // The depth counts pushed pages without the root: two here, and 0 at the end while the root is
    // still on top.
    EXPECT_EQ(s.pages.depth(), 2) << "the dialog has the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer, false);

    second->field->setFocus();
    QTest::keyClick(second->field, Qt::Key_Left, Qt::AltModifier);
    // The deletion is waited for, since it may come after the key event has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull(); }, 5000));
    EXPECT_EQ(s.pages.depth(), 1);
    EXPECT_EQ(QApplication::focusWidget(), first->field);
    EXPECT_EQ(first->field->text(), QStringLiteral("rozepsano"));

    QPointer<CountingScreen> firstGone = first;
    QTest::mouseClick(first, Qt::BackButton, {}, QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstGone.isNull(); }, 5000));
    EXPECT_EQ(s.pages.depth(), 0);

    s.root->field->setFocus();
    QTest::keyClick(s.root->field, Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(s.root, Qt::BackButton, {}, QPoint(2, 2));
    QTest::qWait(0);
    EXPECT_EQ(s.pages.top(), s.root);
}
