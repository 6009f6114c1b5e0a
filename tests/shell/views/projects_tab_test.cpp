/*
 * Covers the project list and its two dialogs: creating with a typed name, and deleting after a
 * question. A test clicks a button of the tab, lets the event loop run, finds the visible overlay
 * under the page stack, and acts on it by mouse or keyboard. The result is then read from three
 * places: the names in the state, the cards in the tab and the page on top of the stack. Each
 * ProjectsWorld starts with the project tab already selected.
 */
#include "tests/shell/views/ShellWorld.h"

#include "app/shell/views/ProjectsTab.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/Widgets.h"
#include "tests/support/PlainText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

struct ProjectsWorld : ShellWorld {
    ProjectsWorld() : ShellWorld(probeScreens(), {1100, 760}) {
        shell().selectTab(3);
        settle();
    }
    ProjectsTab &tab() { return *qobject_cast<ProjectsTab *>(shell().currentTab()); }
    // Finds the open dialog among the overlays below the page stack, or gives null. Hidden
    // overlays are passed over, so one that is closed but not yet deleted does not count as open.
    DialogOverlay *dialog() {
        for (auto *d : pages().findChildren<DialogOverlay *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Matches the exact button text and gives null when there is none.
    QPushButton *button(DialogOverlay *d, const QString &text) {
        for (auto *b : d->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // The names in the order of the state, which puts the newest project first.
    QStringList names() {
        QStringList out;
        for (const auto &p : state().projects())
            out << p->name;
        return out;
    }
    // Leaves the page open, so a test that goes on with the tab must pop it first.
    QString openedPage() {
        auto *probe = dynamic_cast<ProbeScreen *>(pages().top());
        return probe ? probe->what : QString();
    }
    // Walks through the whole create dialog, which ends with the new project open above the tab. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    void create(const QString &typed) {
        click(tab().createButton());
        settle();
        DialogOverlay *d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->title(), "Nový projekt");
        auto *edit = d->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        // The user can type at once, without clicking into the field.
        EXPECT_TRUE(edit->hasFocus());
        typeText(edit, typed);
        click(button(d, "Vytvořit"));
        settle();
    }
};

TEST(ProjectsTab, anEmptyListShowsHeadingButtonAndEmptyText) {
    ProjectsWorld world;
    EXPECT_TRUE(world.tab().createButton()->isVisible());
    EXPECT_EQ(world.tab().createButton()->text(), "Vytvořit projekt");
    EXPECT_TRUE(world.tab().emptyText()->isVisible());
    EXPECT_EQ(world.tab().emptyText()->text(), "Zatím tu nemáš projekt. Začni vytvořením svého prvního webu.");
    EXPECT_TRUE(world.tab().cards().isEmpty());
}

TEST(ProjectsTab, creatingNamesTheProjectAndOpensItInTheEditor) {
    struct Case {
        QString typed, name;
    };
    // Spaces around the name are cut off, so "  Galerie " becomes "Galerie". If nothing is left,
    // as with "" and "   ", the project is called "Můj projekt".
    for (const Case &c : {Case{"Můj web", "Můj web"}, Case{"  Galerie ", "Galerie"}, Case{"", "Můj projekt"},
                          Case{"   ", "Můj projekt"}}) {
        ProjectsWorld world;
        world.create(c.typed);
        EXPECT_EQ(world.names(), QStringList{c.name});
        EXPECT_EQ(world.openedPage(), "files:" + c.name);
        EXPECT_EQ(world.dialog(), nullptr);
    }
}

TEST(ProjectsTab, enterInTheNameFieldCreates) {
    ProjectsWorld world;
    click(world.tab().createButton());
    world.settle();
    auto *edit = world.dialog()->findChild<QLineEdit *>();
    typeText(edit, "Kalkulačka");
    QTest::keyClick(edit, Qt::Key_Return);
    world.settle();
    EXPECT_EQ(world.names(), QStringList{"Kalkulačka"});
}

// Each way out is tried with a usable name in the field, so the empty list shows that the typed
// text was dropped, not that it was unfit.
TEST(ProjectsTab, cancellingOrDismissingTheCreateDialogCreatesNothing) {
    enum class Way { Cancel, Escape, Outside };
    for (Way way : {Way::Cancel, Way::Escape, Way::Outside}) {
        ProjectsWorld world;
        click(world.tab().createButton());
        world.settle();
        DialogOverlay *d = world.dialog();
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->findChild<QLineEdit *>(), "Nic");
        // The outside click goes to the overlay itself, near its corner, where the dialog's box
        // does not reach.
        if (way == Way::Cancel)
            click(world.button(d, "Zrušit"));
        else if (way == Way::Escape)
            QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Escape);
        else
            QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5));
        world.settle();
        EXPECT_EQ(world.dialog(), nullptr);
        EXPECT_TRUE(world.names().isEmpty());
        EXPECT_EQ(world.pages().depth(), 0);
    }
}

TEST(ProjectsTab, newestProjectIsListedFirst) {
    ProjectsWorld world;
    world.create("První");
    // The new project's page covers the tab; it has to go before the create button is clicked
    // again.
    world.pages().popTop();
    world.settle();
    world.create("Druhý");
    world.pages().popTop();
    world.settle();
    const auto cards = world.tab().cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->name(), "Druhý");
    EXPECT_EQ(cards[1]->name(), "První");
    EXPECT_FALSE(world.tab().emptyText()->isVisible());
}

TEST(ProjectsTab, tappingACardOpensThatProject) {
    ProjectsWorld world;
    world.state().addProject("A");
    world.state().addProject("B");
    // B was added last and stands first, so card 1 is A.
    click(world.tab().cards()[1]);
    world.settle();
    EXPECT_EQ(world.openedPage(), "files:A");
}

TEST(ProjectsTab, deleteAsksWithTheNameAndOnlyYesDeletes) {
    enum class Way { Cancel, Escape, Outside, Yes };
    for (Way way : {Way::Cancel, Way::Escape, Way::Outside, Way::Yes}) {
        ProjectsWorld world;
        world.state().addProject("Stará");
        world.state().addProject("Web");
        // Card 0 is "Web", the newer one; the question must name this project and not the other.
        auto *card = world.tab().cards()[0];
        EXPECT_EQ(card->deleteButton()->toolTip(), "Smazat projekt");
        click(card->deleteButton());
        world.settle();
        DialogOverlay *d = world.dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->title(), "Smazat projekt?");
        EXPECT_EQ(d->text(), "Projekt „Web“ se smaže z tohoto zařízení. Zálohy na serveru mohou zůstat.");
        EXPECT_EQ(world.pages().depth(), 0); // the delete button does not open the project
        switch (way) {
        case Way::Cancel: click(world.button(d, "Zrušit")); break;
        case Way::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
        case Way::Outside: QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(5, 5)); break;
        case Way::Yes: click(world.button(d, "Smazat")); break;
        }
        world.settle();
        EXPECT_EQ(world.dialog(), nullptr);
        // The extra parentheses keep the comma between the two names from splitting the macro's
        // arguments; braces alone do not.
        EXPECT_EQ(world.names(), way == Way::Yes ? QStringList{"Stará"} : (QStringList{"Web", "Stará"}));
    }
}

// A QLabel left to guess the format would take such a name for rich text, showing it bold and
// without its tags.
TEST(ProjectsTab, aProjectNameIsShownAsItStandsInItsCardAndTheDeleteDialog) {
    ProjectsWorld world;
    world.state().addProject("<b>Web</b>");
    world.settle();
    auto *card = world.tab().cards()[0];
    // Collects the labels that carry the name: one in the card and, once the dialog is open, one
    // there. The count of two below keeps the loop from passing on an empty list.
    QList<QLabel *> shown;
    for (QLabel *label : card->findChildren<QLabel *>())
        if (label->text().contains("<b>Web</b>"))
            shown << label;
    click(card->deleteButton());
    world.settle();
    DialogOverlay *d = world.dialog();
    ASSERT_NE(d, nullptr);
    for (QLabel *label : d->findChildren<QLabel *>())
        if (label->text().contains("<b>Web</b>"))
            shown << label;
    ASSERT_EQ(shown.size(), 2);
    for (QLabel *label : shown)
        EXPECT_TRUE(showsAsPlainText(label)) << label->text().toStdString();
}

TEST(ProjectsTab, tabKeepsFocusInsideTheDialog) {
    ProjectsWorld world;
    click(world.tab().createButton());
    world.settle();
    DialogOverlay *d = world.dialog();
    ASSERT_NE(d, nullptr);
    // The dialog has a name field and a button each for creating and cancelling; five presses
    // outnumber these three, so the focus has to wrap round and not leave.
    for (int i = 0; i < 5; ++i) {
        // The key goes to whatever has the focus now, as a real key press would, because each Tab
        // moves it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(d->isAncestorOf(QApplication::focusWidget())) << i;
    }
}

} // namespace

TEST(ProjectsTab, notificationsWhileADialogIsOpenKeepTheScrollTheDialogAndWhatIsTypedInIt) {
    ProjectsWorld world;
    for (int i = 0; i < 12; ++i)
        world.state().addProject(QStringLiteral("Projekt %1").arg(i));
    world.settle();
    QScrollBar *bar = world.tab().findChild<QScrollArea *>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list must scroll";
    // From the middle, a jump to the top as well as to the bottom would be noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    click(world.tab().createButton());
    world.settle();
    DialogOverlay *d = world.dialog();
    ASSERT_NE(d, nullptr);
    auto *edit = d->findChild<QLineEdit *>();
    typeText(edit, "Rozepsaný web");
    // Typing leaves the cursor at the end, so position 4 would be lost if the text were set anew.
    edit->setCursorPosition(4);

    // Notifications that change what the tab shows and ones that do not.
    world.state().addProject(QStringLiteral("Odjinud"));
    world.state().markCompleted(QStringLiteral("html-01"));
    // New projects go to the front, so back() is the oldest, "Projekt 0". Twelve plus one minus
    // one leaves twelve cards, and the list keeps a length at which the old scroll position is
    // still valid.
    world.state().deleteProject(*world.state().projects().back());
    world.settle();

    EXPECT_EQ(world.tab().cards().size(), 12);
    EXPECT_EQ(world.dialog(), d) << "the same dialog stays open";
    // The pointer to the field is compared, so a rebuilt field with the same text would not pass.
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->text(), QStringLiteral("Rozepsaný web"));
    EXPECT_EQ(edit->cursorPosition(), 4);
    EXPECT_EQ(bar->value(), scrolled);
}
