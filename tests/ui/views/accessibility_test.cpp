// What the kit tells assistive technology and how its controls take the
// keyboard: roles and states, one Tab stop per group, Enter on every button,
// modal dialogs, announcements, and silence from what is not shown.

#include "app/shell/views/OverviewTab.h"
#include "app/ui/views/Accessibility.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/UiKit.h"
#include "app/ui/views/Widgets.h"

#include <QAccessible>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace zorvi;

namespace {

// Events flow only while accessibility is on: the X platform with its
// accessibility bridge switched on (chosen before the test main makes the application).
[[maybe_unused]] const bool accessibilityOn = [] {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    // The value only gives the lambda a constant to initialise, which makes it run before main().
    return true;
}();

// Every event that gets past the application's rules, as assistive
// technology would get it. Installed before the rules, which then hand on to it.
struct Heard {
    QAccessible::Event type;
    // Mostly compared by address. It is not kept alive by this record, so it may be dereferenced
    // only while the widget still exists.
    QObject *object;
    // Taken when the event arrives, because the widget's text may have changed by the time a test
    // looks.
    QString name;
};
// Shared by the whole program and filled by hear(). A test clears it right before the action it
// wants to listen to, or events from building and showing its widgets would be counted too.
std::vector<Heard> heard;
void hear(QAccessibleEvent *event) {
    // An event may come without an interface, and is then recorded with an empty name.
    QAccessibleInterface *iface = event->accessibleInterface();
    heard.push_back({event->type(), event->object(), iface ? iface->text(QAccessible::Name) : QString()});
}
[[maybe_unused]] const auto listening = QAccessible::installUpdateHandler(hear);

// Holds a theme source and a window for one test. The members are destroyed in reverse order, so
// the window and the widgets in it go before the theme source they were built with.
struct Window {
    ThemeSource themes{false};
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    Window() {
        // Without animation a change of theme is complete at once, and no test has to wait for it.
        themes.setAnimated(false);
        window.resize(600, 400);
    }
    template <typename W>
    W *add(W *w) {
        // The layout hands the widget over to the window, which deletes it; the caller keeps the
        // pointer only for use.
        layout->addWidget(w);
        return w;
    }
    void show() {
        window.show();
        window.activateWindow();
        // Keyboard focus is given only in an active window, so key presses sent before this would
        // go astray.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

QAccessibleInterface *iface(QObject *o) { return QAccessible::queryAccessibleInterface(o); }
// Expects an object that has an accessible interface, as widgets do; the pointer is used without a
// check.
QString name(QObject *o) { return iface(o)->text(QAccessible::Name); }

void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The key goes to the native window and not to a widget, so Qt itself finds the focused widget
    // and handles Tab as it does for a real key press. The window must have been shown, since it
    // has no handle before.
    QTest::keyClick(window->windowHandle(), key, mods);
    QApplication::processEvents();
}

// The bridge comes up once the accessibility bus runs (started as a screen reader would).
bool bridgeOn() {
    // The exit code is not looked at: what counts is whether accessibility becomes active within
    // the ten seconds below.
    QProcess::execute(QStringLiteral("dbus-send"), {"--session", "--dest=org.a11y.Bus", "--print-reply",
                                                      "/org/a11y/bus", "org.a11y.Bus.GetAddress"});
    return QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000);
}

// Lists the children as the accessible tree has them, which can differ from the QObject children:
// decoration and covered pages are left out. The order is that of the tree, and callers compare
// it.
QList<QObject *> childrenInTree(QObject *o) {
    QList<QObject *> children;
    QAccessibleInterface *parent = iface(o);
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        children << child->object();
        // The way back must agree with the way in, because assistive technology uses both to find
        // its place among siblings.
        EXPECT_EQ(parent->indexOfChild(child), i);
    }
    return children;
}

// The values equal the positions, so a selected value of 1 is also the segment at index 1, "CSS".
std::vector<ZorviOption<int>> three() { return {{0, "HTML", "code"}, {1, "CSS", "palette"}, {2, "JS", "bolt"}}; }

} // namespace

TEST(Accessibility, rolesAndStatesOfTheKitsControls) {
    Window w;
    auto *sw = w.add(new ZorviSwitcher<int>(w.themes, three(), 1, {}));
    auto *dock = w.add(new ZorviDock(w.themes, 2, {"A", "B", "C"}, {"home", "school", "person"}, {}));
    auto *bar = w.add(new ProgressBar(w.themes));
    bar->setValue(0.4);
    auto *expander = w.add(new FilledButton(w.themes, "Nápověda"));
    setAccessibleRole(expander, QAccessible::Button);
    // Turns a plain button into one that reports a state of expanded or collapsed, without a
    // change to its role or its name.
    setAccessibleExpanded(expander, true);
    auto *radio = w.add(new FilledButton(w.themes, "Kategorie"));
    radio->setCheckable(true);
    setAccessibleRole(radio, QAccessible::RadioButton);
    radio->setChecked(true);
    w.show();

    struct Case {
        const char *what;
        QObject *object;
        QAccessible::Role role;
        // Looks at just the flags that matter for the control. For the groups and the progress bar
        // it accepts any state, as only the role is of interest there.
        std::function<bool(const QAccessible::State &)> state;
    };
    const Case cases[] = {
        {"switcher", sw, QAccessible::PageTabList, [](auto &) { return true; }},
        {"chosen segment", sw->segment(1), QAccessible::PageTab, [](auto &s) { return s.selectable && s.selected; }},
        {"other segment", sw->segment(0), QAccessible::PageTab, [](auto &s) { return s.selectable && !s.selected; }},
        {"dock", dock, QAccessible::PageTabList, [](auto &) { return true; }},
        {"chosen dock item", dock->item(2), QAccessible::PageTab, [](auto &s) { return s.selected; }},
        {"progress bar", bar, QAccessible::ProgressBar, [](auto &) { return true; }},
        {"expandable button", expander, QAccessible::Button,
         [](auto &s) { return s.expandable && s.expanded && !s.collapsed; }},
        {"radio chip", radio, QAccessible::RadioButton, [](auto &s) { return s.checkable && s.checked; }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(iface(c.object)->role(), c.role) << c.what;
        EXPECT_TRUE(c.state(iface(c.object)->state())) << c.what;
    }
    EXPECT_EQ(name(expander), "Nápověda") << "a button keeps its text as its name";
    ASSERT_NE(iface(bar)->valueInterface(), nullptr);
    // The bar takes a fraction and tells a percentage: 0.4 is reported as 40 out of 100.
    EXPECT_EQ(iface(bar)->valueInterface()->currentValue().toInt(), 40);
    EXPECT_EQ(iface(bar)->valueInterface()->maximumValue().toInt(), 100);
    setAccessibleExpanded(expander, false);
    // The state is asked for again after the change, so this shows that it follows the button and
    // is not fixed when it is first set.
    EXPECT_TRUE(iface(expander)->state().collapsed);
}

TEST(Accessibility, aGroupIsOneTabStopWithTheArrowsInside) {
    struct Case {
        const char *what;
        // The value of the chosen option, or -1 for none, which leaves the group to be entered at
        // its first segment.
        int selected;
        // Pressed in order, starting with the focus on the "before" button, so the first Tab is
        // the one that enters the group.
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        QString lands; // a segment's label, "before" or "after"
    };
    // The chosen segment, not the nearest one, is the way in from both sides. In the Shift+Tab
    // case JS is chosen: Tab lands on JS, the next one on "after", and going back returns to JS.
    // The arrows move inside and wrap round: from HTML, Left goes to JS. End and Home jump: Tab
    // lands on CSS, End on JS, Home on HTML. After an arrow the group is still one stop, so Tab
    // from CSS goes to "after" and not to JS.
    const Case cases[] = {
        {"Tab enters on the chosen segment", 1, {{Qt::Key_Tab, {}}}, "CSS"},
        {"with nothing chosen, on the first", -1, {{Qt::Key_Tab, {}}}, "HTML"},
        {"the next Tab leaves the group", 1, {{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}}, "after"},
        {"Shift+Tab from after comes back to the chosen one", 2,
         {{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Backtab, Qt::ShiftModifier}}, "JS"},
        {"Right moves on", 0, {{Qt::Key_Tab, {}}, {Qt::Key_Right, {}}}, "CSS"},
        {"Left from the first goes round to the last", 0, {{Qt::Key_Tab, {}}, {Qt::Key_Left, {}}}, "JS"},
        {"End, then Home", 1, {{Qt::Key_Tab, {}}, {Qt::Key_End, {}}, {Qt::Key_Home, {}}}, "HTML"},
        {"Tab after an arrow still leaves the group", 0, {{Qt::Key_Tab, {}}, {Qt::Key_Right, {}}, {Qt::Key_Tab, {}}},
         "after"},
    };
    for (const Case &c : cases) {
        // A new window for each case, so that neither the focus nor the selection of the last one
        // carries over.
        Window w;
        auto *before = w.add(new FilledButton(w.themes, "before"));
        auto *sw = w.add(new ZorviSwitcher<int>(w.themes, three(), c.selected, {}));
        auto *after = w.add(new FilledButton(w.themes, "after"));
        w.show();
        before->setFocus(Qt::TabFocusReason);
        for (const auto &[key, mods] : c.keys)
            press(&w.window, key, mods);
        QWidget *focus = QApplication::focusWidget();
        // The two neighbours are known by their pointers; anything else that has the focus is told
        // by its accessible name, which for a segment is its label.
        const QString at = focus == before ? "before" : focus == after ? "after" : name(focus);
        EXPECT_EQ(at, c.lands) << c.what;
        // Focus reached from the keyboard must be visible, so the ring is asked for whenever the
        // focus has ended inside the group.
        if (sw->isAncestorOf(focus))
            EXPECT_TRUE(showsFocusRing(focus)) << c.what << ": the ring shows";
    }
}

TEST(Accessibility, enterAndSpacePressEveryKindOfButton) {
    struct Kind {
        const char *what;
        // Takes the window for its theme source; the two plain Qt buttons do not need it. The new
        // button belongs to the window once it is added.
        std::function<QAbstractButton *(Window &)> make;
    };
    const Kind kinds[] = {
        {"filled", [](Window &w) { return new FilledButton(w.themes, "Pokračovat"); }},
        {"text", [](Window &w) { return new TextButton(w.themes, "Zrušit"); }},
        {"icon", [](Window &w) { return new IconButton(w.themes, "search", "Hledat"); }},
        {"segment", [](Window &w) { return new ZorviSegment(w.themes, ZorviSegment::Kind::Segment, "CSS", "palette"); }},
        {"radio", [](Window &) { return new QRadioButton("Možnost"); }},
        {"plain push button", [](Window &) { return new QPushButton("Tlačítko"); }},
    };
    // Each pair of kind and key gets its own window, so one press cannot affect the count of
    // another.
    for (const Kind &k : kinds)
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            Window w;
            QAbstractButton *button = w.add(k.make(w));
            int pressed = 0;
            // Counting instead of setting a flag also catches a key that is handled twice, for
            // instance by the button and by a handler of the kit.
            QObject::connect(button, &QAbstractButton::clicked, [&] { ++pressed; });
            w.show();
            button->setFocus(Qt::TabFocusReason);
            // Key_Enter is the one on the numeric keypad, and real presses of it carry the keypad
            // modifier. Return and Space come without one.
            press(&w.window, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(pressed, 1) << k.what << " with key " << key;
        }
}

TEST(Accessibility, aDialogIsModalNamedByItsTitleAndGivesTheFocusBack) {
    ThemeSource themes(false);
    themes.setAnimated(false);
    PageStack pages(themes);
    auto *root = new QWidget;
    auto *opener = new FilledButton(themes, "Smazat", {}, root);
    pages.setRoot(root);
    pages.resize(800, 600);
    pages.show();
    pages.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pages));
    // Activating the window may already have given the button the focus for another reason.
    // Setting the focus on a widget that has it does nothing, so it is cleared first, and the Tab
    // reason then takes effect. The ring expected at the end of the test depends on it.
    opener->clearFocus();
    opener->setFocus(Qt::TabFocusReason); // as if the learner had come by Tab

    auto *dialog = new DialogOverlay(pages, themes, "Smazat projekt?");
    dialog->setText("Projekt „Web“ se smaže.");
    dialog->addButton("Zrušit", 0);
    dialog->addButton("Smazat", 1, true);
    // Stays empty until the dialog reports its result, which separates "not answered yet" from any
    // result it can give.
    std::optional<int> answer;
    QObject::connect(dialog, &DialogOverlay::finished, [&answer](int result) { answer = result; });
    // The dialog runs in a coroutine of its own, so the test goes on while it is open. The pointer
    // is passed as a parameter because parameters are copied into the coroutine's frame, whereas a
    // capture would be gone with the temporary lambda.
    [](DialogOverlay *d) -> QCoro::Task<> { co_await d->exec(); }(dialog);
    QApplication::processEvents();

    QAccessibleInterface *d = iface(dialog);
    EXPECT_EQ(d->role(), QAccessible::Dialog);
    EXPECT_TRUE(d->state().modal);
    EXPECT_EQ(d->text(QAccessible::Name), "Smazat projekt?");
    EXPECT_EQ(d->text(QAccessible::Description), "Projekt „Web“ se smaže.");
    // Behind the dialog, the page is out of the tree.
    QAccessibleInterface *stack = iface(&pages);
    // The list must hold the dialog alone; a page left in it could still be read and reached
    // behind the modal dialog.
    QList<QObject *> children;
    for (int i = 0; i < stack->childCount(); ++i)
        children << stack->child(i)->object();
    EXPECT_EQ(children, QList<QObject *>{dialog});
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the keyboard is in the dialog";

    press(&pages, Qt::Key_Escape);
    // The result may arrive some time after the key press, so the test waits for it and does not
    // read it at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(answer, DialogOverlay::dismissed);
    // Focus has to return to the very button that opened the dialog, and with its ring, as it was
    // before.
    EXPECT_EQ(QApplication::focusWidget(), opener) << "the focus is back on the opener";
    EXPECT_TRUE(showsFocusRing(opener));
    bool rootInTree = false;
    // The same walk over the stack's children as before, now looking for the page that was left
    // out while the dialog was open.
    for (int i = 0; i < stack->childCount(); ++i)
        rootInTree |= stack->child(i)->object() == root;
    EXPECT_TRUE(rootInTree) << "the page is back in the tree";
}

TEST(Accessibility, announcementsAreHeardAndHiddenWidgetsStaySilent) {
    Window w;
    auto *region = w.add(new QLabel);
    setAccessibleRole(region, QAccessible::AlertMessage);
    // A stacked widget shows its first page and covers the others, so "hidden" is invisible
    // although its window is shown.
    auto *stack = w.add(new QStackedWidget);
    auto *shown = new QLabel("shown");
    auto *hidden = new QLabel("hidden");
    stack->addWidget(shown);
    stack->addWidget(hidden);
    w.show();
    // Without the bridge no events are sent at all, and the checks for zero events would pass for
    // the wrong reason.
    ASSERT_TRUE(bridgeOn());
    heard.clear();

    announce(region, "Skvěle! Úkol splněn.");
    // Both labels change their text in the same way, so the difference in what is heard can come
    // only from one of them being covered.
    hidden->setText("typed into a covered page");
    shown->setText("typed into the page shown");
    QApplication::processEvents();

    // Counts the events of one type from one object, since a single change may raise events of
    // other types as well.
    const auto heardFrom = [](QObject *o, QAccessible::Event type) {
        return std::count_if(heard.begin(), heard.end(), [&](const Heard &h) { return h.object == o && h.type == type; });
    };
    // One event exactly: two would make a screen reader speak the message twice.
    EXPECT_EQ(heardFrom(region, QAccessible::ObjectShow), 1) << "the alert reports itself shown";
    EXPECT_EQ(name(region), "Skvěle! Úkol splněn.") << "with the text as its name";
    EXPECT_EQ(heardFrom(shown, QAccessible::NameChanged), 1);
    EXPECT_EQ(heardFrom(hidden, QAccessible::NameChanged), 0) << "a hidden page says nothing";

    heard.clear();
    region->hide();
    // The same call that was heard above, now on a region out of sight; the count must stay at
    // zero.
    announce(region, "nobody sees this");
    EXPECT_EQ(heardFrom(region, QAccessible::ObjectShow), 0) << "a hidden region announces nothing";
}

TEST(Accessibility, decorationIsLeftOutOfTheTree) {
    Window w;
    ThemeSource &themes = w.themes;
    auto *row = w.add(new QWidget);
    auto *label = new QLabel("Splněno", row);
    // An icon without a name is decoration, as the text beside it says the same. The next one gets
    // a name and so counts as content.
    auto *beside = new IconView("check_circle", 18, row);
    auto *named = new IconView("cloud_done", 22, row);
    named->setAccessibleName("Práce se ukládá automaticky");
    auto *line = new QFrame(row);
    line->setFrameShape(QFrame::HLine);
    auto *painted = new QWidget(row);
    // A bare widget gives no sign that it is mere painting, so it has to be marked. The line and
    // the nameless icons are expected to be left out without a mark.
    setDecorative(painted);
    auto *card = w.add(new Card(themes));
    auto *inCard = new QLabel("Kostra stránky", card);
    new IconView("school", 26, card);
    auto *tile = w.add(new Card(themes));
    // Makes the whole card one button with this name. Its contents are then not told separately,
    // which is why the expected list for it is empty.
    tile->setClickable(true, "Pokračovat");
    auto *chevron = new IconView("chevron_right", 24, tile);
    // The home page's cards: a tinted icon beside the title, a course's monogram beside its name.
    auto *action = w.add(new overview::ActionCard(themes, "code", "Volný editor", "Zkoušej bez lekce",
                                                  [](const Theme &t) { return t.teal; }));
    auto *course = w.add(new overview::CourseCard(themes));
    course->display("HTML", "#e34c26", 1, 2, false);
    // Collects the labels directly inside a card from the widget itself, so the expected lists do
    // not depend on the texts or on how many lines a card has.
    const auto labels = [](QWidget *card) {
        QList<QObject *> found;
        for (QLabel *l : card->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            found << l;
        return found;
    };
    w.show();

    struct Case {
        const char *what;
        QObject *container;
        // Compared as a list, so the order in which the children are told matters too.
        QList<QObject *> told;
    };
    const Case cases[] = {
        {"a plain row: the text and the named icon", row, {label, named}},
        {"a card", card, {inCard}},
        {"a card that is a button", tile, {}},
        {"an action card: its title and line", action, labels(action)},
        {"a course card: its name, its progress and its bar",
         course,
         labels(course) << course->findChild<ProgressBar *>(QString(), Qt::FindDirectChildrenOnly)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(childrenInTree(c.container), c.told) << c.what;
    EXPECT_EQ(iface(tile)->role(), QAccessible::Button) << "a tappable card stays a button";

    ASSERT_TRUE(bridgeOn());
    heard.clear();
    // Hiding and showing would normally raise events for a widget in the tree, and so it shows
    // whether the decoration is silent as well as absent.
    for (QWidget *decoration : std::initializer_list<QWidget *>{beside, line, painted, chevron}) {
        decoration->hide();
        decoration->show();
    }
    // The counter-check: an icon with a name must be heard when it goes. Without it, the zeros
    // below could just as well mean that nothing was being listened to.
    named->hide();
    QApplication::processEvents();
    const auto from = [](QObject *o) { return std::count_if(heard.begin(), heard.end(), [o](auto &h) { return h.object == o; }); };
    for (QObject *decoration : std::initializer_list<QObject *>{beside, line, painted, chevron})
        EXPECT_EQ(from(decoration), 0) << "decoration tells nothing";
    EXPECT_GT(from(named), 0) << "a named icon is told";
}

TEST(Accessibility, aPageSaysItsTitleAndTaskAsItOpens) {
    ThemeSource themes(false);
    themes.setAnimated(false);
    PageStack pages(themes);
    pages.setRoot(new QWidget);
    pages.resize(800, 600);
    pages.show();
    // Being on the screen is enough here, because no key is pressed; the dialog test needs an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages));
    ASSERT_TRUE(bridgeOn());

    struct Case {
        const char *what;
        // "said" is the title and the description joined by a full stop and a space. A title alone
        // is said as it is, and an empty text stands for no announcement at all.
        QString name, description, said;
    };
    const Case cases[] = {
        {"a lesson: its title and task", "Kostra stránky", "Napiš kostru stránky.", "Kostra stránky. Napiš kostru stránky."},
        {"a page with a title only", "Nový projekt", "", "Nový projekt"},
        {"a page without a title says nothing", "", "", ""},
    };
    for (const Case &c : cases) {
        // Cleared for each page, so that what was said for the one before is not counted again.
        heard.clear();
        auto *page = new QWidget;
        page->setAccessibleName(c.name);
        page->setAccessibleDescription(c.description);
        // Page and stack go in as parameters, not captures, so that they remain valid in the
        // coroutine after the temporary lambda is gone.
        [](PageStack &p, QWidget *w) -> QCoro::Task<> { co_await p.push(w); }(pages, page);
        QApplication::processEvents();
        QStringList said;
        // An announcement is recognised as an alert message that was shown. Opening a page shows
        // other widgets too, and their events are passed over by their role.
        for (const Heard &h : heard)
            if (h.type == QAccessible::ObjectShow && h.object && iface(h.object)->role() == QAccessible::AlertMessage)
                said << h.name;
        // The whole list is compared, so an announcement made twice fails just like one that was
        // not made.
        EXPECT_EQ(said, c.said.isEmpty() ? QStringList{} : QStringList{c.said}) << c.what;
        // Takes the page off again, so that the next case opens from the root page as this one
        // did.
        pages.pop(page);
    }
}
