/*
 * Drives the account tab through real widgets, from key presses and clicks to the HTTPS requests,
 * the keychain and the texts shown. Replies are scripted in the order of the expected requests; a
 * held one stops an action midway so that its intermediate state can be checked. Delayed saves and
 * synchronisations run on virtual time and start when a test advances it, while network and
 * keychain answers are waited for by spinning the event loop. Each test builds its own world, and
 * the settings record in it points the application at the scripted server.
 */
#include "app/shell/views/AccountTab.h"
#include "tests/shell/views/ShellWorld.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestKeychain.h"

#include <QLabel>
#include <QScrollArea>
#include <QStyle>

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

// The token differs from the "tok-1" that a logged-in world starts with, so a test can tell a
// newly stored session from the planted one.
const QByteArray sessionAnswer = R"({"token":"tok-2","user":{"name":"Eva Nováková","email":"eva@example.cz"}})";
const QByteArray emptySync = R"({"data":{}})";

// The shell on the real keychain and the scripted service, on the "Účet" tab.
struct AccountWorld {
    // The session must be in the keychain before the shell is built, because it is read at the
    // start. A given record has to contain %1, which is replaced by the scripted server's address.
    explicit AccountWorld(bool loggedIn = false, const char *record = nullptr) {
        if (loggedIn) {
            keychain.put("session_token", QStringLiteral("tok-1"));
            keychain.put("session_user", QStringLiteral(R"({"name":"Eva Nováková","email":"eva@example.cz"})"));
        }
        // These replacements run before the root view exists, so its first read already meets the
        // real keychain, the client that trusts the test certificate and the prepared record.
        world = std::make_unique<ShellWorld>(ShellScreens{}, QSize{1280, 900}, [&](TestServices &s) {
            s.secureStore = keychain.store;
            s.http = ScriptedHttpsServer::trustingClient(s.time);
            s.preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                         QString::fromUtf8(record ? record : R"({"apiBase":"%1"})").arg(server.baseText()));
        });
        // The keychain answers over D-Bus: the shell comes once the start has read it.
        EXPECT_TRUE(spinUntil([&] { return world->state().ready() && world->boot->shell(); }));
        world->shell().selectTab(4);
        world->settle();
    }
    // Looks the tab up anew on each call, since it is destroyed when another tab is selected. A
    // reference kept from before such a change must not be used.
    AccountTab &tab() {
        auto *found = world->shell().findChild<AccountTab *>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    AppState &state() { return world->state(); }
    // Keys into a field, as typed.
    void type(TextField *field, const QString &text) {
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        typeText(field->lineEdit(), text);
        world->settle();
    }
    void press(QWidget *field, Qt::Key key) {
        QTest::keyClick(field, key);
        world->settle();
    }
    // Waits for an action started from the tab and returns false if it does not end in time. A
    // synchronisation started by the timer does not make the tab busy; wait for state().syncing()
    // there.
    bool idle() {
        return spinUntil([&] { return !tab().busy(); });
    }

    // Members are destroyed from the last to the first, so the shell goes before the server and
    // the keychain it uses.
    TestKeychain keychain;
    ScriptedHttpsServer server;
    std::unique_ptr<ShellWorld> world;
};

} // namespace

// Follows one login through three stages, each stopped by a held reply: waiting for the session,
// logged in with the first synchronisation running, and finished.
TEST(AccountTab, loginShowsTheBusyLineThenTheAccountWhileTheFirstSynchronisationRuns) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    EXPECT_TRUE(tab.loggedOutPart()->isVisible());
    EXPECT_FALSE(tab.nameField()->isVisible());
    EXPECT_EQ(tab.passwordField()->label(), "Heslo");
    EXPECT_EQ(tab.submitButton()->text(), "Přihlásit se");
    EXPECT_FALSE(tab.busyLine()->isVisible());
    EXPECT_FALSE(tab.messageLabel()->isVisible());

    // The first reply answers the login and the second the synchronisation that follows it. Each
    // waits for a release() of its own.
    w.server.script(ScriptedReply::held(200, sessionAnswer));
    w.server.script(ScriptedReply::held(200, emptySync));
    w.type(tab.emailField(), "  eva@example.cz ");
    w.type(tab.passwordField(), " heslo 123 ");
    w.press(tab.passwordField()->lineEdit(), Qt::Key_Return); // Enter in the last field logs in
    ASSERT_TRUE(w.server.waitForRequests(1));
    EXPECT_TRUE(tab.busyLine()->isVisible());
    EXPECT_FALSE(tab.submitButton()->isEnabled());
    // Waiting for the login blocks the form but not the saving of a service address.
    EXPECT_TRUE(tab.saveAddressButton()->isEnabled());
    // Spaces around the e-mail are cut off, while those in the password are part of it and must be
    // sent as typed.
    EXPECT_EQ(w.server.requests()[0].body, R"({"email":"eva@example.cz","password":" heslo 123 "})");

    w.server.release();
    // The second request is sent only after the login reply has been handled, so its arrival marks
    // the middle stage.
    ASSERT_TRUE(w.server.waitForRequests(2));
    w.world->settle();
    // The session is stored: the card shows it during the first synchronisation.
    EXPECT_TRUE(tab.loggedInPart()->isVisible());
    EXPECT_FALSE(tab.loggedOutPart()->isVisible());
    EXPECT_EQ(tab.userName()->text(), "Eva Nováková");
    EXPECT_EQ(tab.userEmail()->text(), "eva@example.cz");
    EXPECT_EQ(tab.syncButton()->text(), "Synchronizuji...");
    EXPECT_FALSE(tab.syncButton()->isEnabled());
    EXPECT_FALSE(tab.logoutButton()->isEnabled());

    w.server.release();
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.message(), std::optional<QString>("Přihlášení úspěšné."));
    EXPECT_EQ(tab.messageLabel()->text(), "Přihlášení úspěšné.");
    EXPECT_TRUE(tab.messageLabel()->isVisible());
    EXPECT_FALSE(tab.busyLine()->isVisible());
    EXPECT_EQ(tab.syncButton()->text(), "Synchronizovat postup");
    EXPECT_TRUE(tab.syncButton()->isEnabled());
    EXPECT_TRUE(tab.passwordField()->text().isEmpty()) << "a successful login clears the password";
    // The keychain itself is read here, to show that the new token was saved and not just held in
    // memory.
    EXPECT_EQ(w.keychain.stored("session_token"), std::optional<QString>("tok-2"));
}

TEST(AccountTab, aFailedLoginKeepsThePasswordAndShowsTheServicesText) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    // The "Exception: " prefix must not reach the user: the label is expected to show only the
    // sentence after it.
    w.server.script(ScriptedReply::json(401, R"({"error":"Exception: Špatný e-mail nebo heslo."})"));
    w.type(tab.emailField(), "eva@example.cz");
    w.type(tab.passwordField(), "spatne-heslo");
    click(tab.submitButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(), "Špatný e-mail nebo heslo.");
    EXPECT_EQ(tab.passwordField()->text(), "spatne-heslo");
    EXPECT_TRUE(tab.loggedOutPart()->isVisible());
    EXPECT_TRUE(tab.submitButton()->isEnabled());
}

TEST(AccountTab, registrationMovesToTheCodeEntryWhichVerifiesAndLogsIn) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    // Segment 1 is registration and segment 0 is login.
    click(tab.modeSwitcher()->segment(1));
    w.world->settle();
    EXPECT_TRUE(tab.registerMode());
    EXPECT_TRUE(tab.nameField()->isVisible());
    EXPECT_EQ(tab.passwordField()->label(), "Heslo (min. 10 znaků)");
    EXPECT_EQ(tab.submitButton()->text(), "Vytvořit účet");

    // Five replies for five requests, used up in this order. A request more or less would shift
    // all that follow.
    w.server.script(ScriptedReply::json(200, "{}")); // register
    w.server.script(ScriptedReply::json(200, "{}")); // resend
    w.server.script(ScriptedReply::json(400, R"({"error":"Kód nesouhlasí."})"));
    w.server.script(ScriptedReply::json(200, sessionAnswer));
    w.server.script(ScriptedReply::json(200, emptySync));
    w.type(tab.nameField(), " Eva ");
    w.type(tab.emailField(), "eva@example.cz ");
    w.type(tab.passwordField(), "dlouhé heslo");
    // Key_Enter is the key on the numeric keypad; the login test uses the main Key_Return. Both
    // must submit.
    w.press(tab.passwordField()->lineEdit(), Qt::Key_Enter);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(), "Ověřovací e-mail byl odeslán.");
    EXPECT_TRUE(tab.codePart()->isVisible());
    EXPECT_FALSE(tab.formPart()->isVisible());
    EXPECT_TRUE(tab.passwordField()->text().isEmpty());
    // The line with the address is found by its text among the labels of the code part. It shows
    // the e-mail without the space typed after it.
    bool lineShown = false;
    for (QLabel *label : tab.codePart()->findChildren<QLabel *>())
        lineShown = lineShown || label->text() == "Zadej šestimístný kód, který jsme ti poslali na eva@example.cz.";
    EXPECT_TRUE(lineShown);

    click(tab.resendButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(), "Nový kód odeslán.");

    // Seven digits are typed and the last is dropped, so the request further down carries
    // "123456".
    w.type(tab.codeField(), "1234567");
    EXPECT_EQ(tab.codeField()->text(), "123456") << "at most six characters";
    w.press(tab.codeField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(), "Kód nesouhlasí.");
    // The refused code leaves the entry open, so a second attempt needs no new typing. This one
    // uses the button where the first used the keyboard.
    click(tab.verifyButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(), "Účet ověřen. Vítej!");
    EXPECT_TRUE(tab.loggedInPart()->isVisible());

    QStringList paths;
    for (const auto &request : w.server.requests())
        paths.append(QString::fromLatin1(request.path));
    // Verification already returns a session, so a synchronisation follows it directly, with no
    // login request between.
    EXPECT_EQ(paths, (QStringList{"/api/auth/register", "/api/auth/resend", "/api/auth/verify", "/api/auth/verify", "/api/sync"}));
    EXPECT_EQ(w.server.requests()[0].body, R"({"name":"Eva","email":"eva@example.cz","password":"dlouhé heslo"})");
    EXPECT_EQ(w.server.requests()[2].body, R"({"email":"eva@example.cz","code":"123456"})");
}

TEST(AccountTab, switchingBetweenLoginAndRegistrationClearsTheMessageAndLeavesTheCodeEntry) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    // One reply is enough, since only the registration is sent; switching modes makes no request.
    w.server.script(ScriptedReply::json(200, "{}"));
    click(tab.modeSwitcher()->segment(1));
    w.type(tab.emailField(), "eva@example.cz");
    click(tab.submitButton());
    ASSERT_TRUE(w.idle());
    ASSERT_TRUE(tab.codePart()->isVisible());
    // Segment 1 is the mode already selected, and pressing it must also leave the code entry.
    // Segment 0 then changes to login and must keep the e-mail as well.
    for (const int segment : {1, 0}) {
        click(tab.modeSwitcher()->segment(segment));
        w.world->settle();
        EXPECT_FALSE(tab.awaitingCode()) << segment;
        EXPECT_FALSE(tab.messageLabel()->isVisible()) << segment;
        EXPECT_TRUE(tab.formPart()->isVisible()) << segment;
        EXPECT_EQ(tab.emailField()->text(), "eva@example.cz") << "the inputs keep their text";
    }
}

TEST(AccountTab, thePasswordIsShownOnlyWhileAskedFor) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    QLineEdit *password = tab.passwordField()->lineEdit();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // The style hint gives the masking character as a code point; 0x2022 is the round bullet.
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x2022);
    // The first click shows the password and the second hides it again. The tooltip and the icon
    // describe what the next click will do.
    for (const bool shown : {true, false}) {
        click(tab.passwordToggle());
        w.world->settle();
        EXPECT_EQ(password->echoMode(), shown ? QLineEdit::Normal : QLineEdit::Password);
        EXPECT_EQ(tab.passwordToggle()->toolTip(), shown ? "Skrýt heslo" : "Zobrazit heslo");
        EXPECT_EQ(tab.passwordToggle()->iconName(), shown ? "visibility_off" : "visibility");
    }
}

TEST(AccountTab, theLoggedInCardShowsTheProgressAndTwoPressesOfSyncGiveOneRun) {
    // Three completions, one of them a practice, give the count of 3 checked below.
    AccountWorld w(true, R"({"apiBase":"%1","completed":{"l1":1,"practice-a":2,"l2":3}})");
    AccountTab &tab = w.tab();
    ASSERT_TRUE(tab.loggedInPart()->isVisible());
    EXPECT_EQ(tab.xpValue(), "45");
    EXPECT_EQ(tab.doneValue(), "3");
    EXPECT_EQ(tab.userName()->text(), "Eva Nováková");

    w.server.script(ScriptedReply::held(200, R"({"data":{"completed":{"l9":4}}})"));
    click(tab.syncButton());
    // The second click comes before the event loop has run or any reply has arrived. It must be
    // ignored, which the request count confirms later.
    click(tab.syncButton());
    ASSERT_TRUE(w.server.waitForRequests(1));
    w.world->settle();
    EXPECT_FALSE(tab.syncButton()->isEnabled());
    w.server.release();
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.server.requests().size(), 1);
    EXPECT_EQ(tab.messageLabel()->text(), "Postup byl synchronizován.");
    // The service's l9 is added to the three local completions, giving 4; a merge must not replace
    // them.
    EXPECT_EQ(tab.doneValue(), "4");

    // An expired session ends with its message and the login form.
    w.server.script(ScriptedReply::json(401, "{}"));
    click(tab.syncButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(),
              "Přihlášení vypršelo. Přejdi na Účet a znovu se přihlas. Lekce ani projekty se nesmažou.");
    EXPECT_TRUE(tab.loggedOutPart()->isVisible());
    // Expiry also removes the token from the keychain, so the next start does not bring the dead
    // session back.
    EXPECT_EQ(w.keychain.stored("session_token"), std::nullopt);
}

TEST(AccountTab, theTimersSynchronisationShowsOnTheButtonAndLogoutWorksOffline) {
    AccountWorld w(true);
    AccountTab &tab = w.tab();
    w.server.script(ScriptedReply::held(200, emptySync));
    // A logged-in start plans a synchronisation after this delay. No click is involved, which is
    // what sets it apart from the tab's own actions.
    w.world->services.time->advance(AppState::syncDelayMs); // the start's synchronisation
    ASSERT_TRUE(w.server.waitForRequests(1));
    w.world->settle();
    EXPECT_EQ(tab.syncButton()->text(), "Synchronizuji...");
    EXPECT_FALSE(tab.syncButton()->isEnabled());
    EXPECT_TRUE(tab.logoutButton()->isEnabled()) << "only the tab's own actions make it busy";
    w.server.release();
    // idle() would return at once here, because the tab is not busy during the timer's run.
    ASSERT_TRUE(spinUntil([&] { return !w.state().syncing(); }));

    // From here on the server closes each connection without an answer. Logging out must still
    // succeed and forget the stored session.
    w.server.setFallback([](const RecordedRequest &) { return ScriptedReply::closed(); });
    click(tab.logoutButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(tab.messageLabel()->text(), "Odhlášeno.");
    EXPECT_TRUE(tab.loggedOutPart()->isVisible());
    EXPECT_EQ(w.keychain.stored("session_token"), std::nullopt);
}

TEST(AccountTab, darkModeSwitchesTheWholeApplicationAndIsSaved) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    // Dark mode is on when the record says nothing about it, so the first click turns it off.
    ASSERT_TRUE(tab.darkModeToggle()->value());
    click(tab.darkModeToggle());
    w.world->settle();
    EXPECT_FALSE(w.state().darkMode());
    EXPECT_FALSE(w.world->boot->themes().dark());
    EXPECT_FALSE(tab.darkModeToggle()->value());
    // Changes are saved after a delay; moving the virtual clock past it makes the record appear at
    // once.
    w.world->services.time->advance(AppState::saveDelayMs);
    EXPECT_TRUE(w.world->services.storedRecord().contains(R"("darkMode":false)"));
    // The switch must also work from the keyboard, and this press turns dark mode back on.
    w.press(tab.darkModeToggle(), Qt::Key_Space);
    EXPECT_TRUE(w.state().darkMode());
}

TEST(AccountTab, theServiceAddressIsSavedAsItsOriginAndTheInputKeepsWhatWasTyped) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    EXPECT_FALSE(tab.advanced()->isOpen());
    EXPECT_FALSE(tab.addressField()->isVisible());
    EXPECT_EQ(tab.addressField()->text(), w.server.baseText());
    click(tab.advanced()->header());
    ASSERT_TRUE(spinUntil([&] { return tab.addressField()->isVisible(); })); // after the fade

    struct Case {
        QString typed;
        QString message;
        QString stored;
    };
    // The address before any change, which must also remain after a refused one.
    const QString origin = w.server.baseText();
    // Plain HTTP is refused and nothing is stored. From the second address the spaces, the path
    // /zorvi and the query x=1 are dropped, leaving scheme, host and port 8443.
    const Case cases[] = {
        {"http://skola.example.cz", "Pro přihlášení použij platnou HTTPS adresu serveru.", origin},
        {"  https://skola.example.cz:8443/zorvi?x=1  ", "Adresa serveru uložena.", "https://skola.example.cz:8443"},
    };
    for (const Case &c : cases) {
        // The field still holds the previous text, and typing would add to it.
        tab.addressField()->lineEdit()->clear();
        w.type(tab.addressField(), c.typed);
        click(tab.saveAddressButton());
        ASSERT_TRUE(w.idle());
        EXPECT_EQ(tab.messageLabel()->text(), c.message);
        EXPECT_EQ(tab.addressField()->text(), c.typed);
        EXPECT_EQ(w.state().apiBase(), c.stored);
    }
}

// The action has to outlive the tab that started it: the login ends in the application state, and
// a tab created later shows the result.
TEST(AccountTab, leavingTheTabWhileAnActionWaitsDoesNotFailWhenItEnds) {
    AccountWorld w;
    w.server.script(ScriptedReply::held(200, sessionAnswer));
    // Answers the synchronisations that follow the login, however many there are.
    w.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, emptySync); });
    AccountTab &tab = w.tab();
    w.type(tab.emailField(), "eva@example.cz");
    w.type(tab.passwordField(), "heslo");
    click(tab.submitButton());
    ASSERT_TRUE(w.server.waitForRequests(1));
    w.world->shell().selectTab(0);
    w.world->settle();
    // Leaving destroys the tab while its request is still held, so `tab` above is no longer valid
    // from here on.
    EXPECT_EQ(w.world->shell().findChild<AccountTab *>(), nullptr);
    w.server.release();
    // Waits on the application state, since there is no tab whose busy flag could be asked.
    ASSERT_TRUE(spinUntil([&] { return w.state().user().has_value() && !w.state().syncing(); }));
    w.world->shell().selectTab(4);
    w.world->settle();
    EXPECT_TRUE(w.tab().loggedInPart()->isVisible());
    EXPECT_FALSE(w.tab().message()) << "a new tab starts without a message";
}

TEST(AccountTab, theKeyboardGoesDownTheColumn) {
    AccountWorld w;
    AccountTab &tab = w.tab();
    tab.emailField()->lineEdit()->setFocus(Qt::TabFocusReason);
    // Only visible fields take part: the name field belongs to registration, and the address field
    // stays hidden while its section is closed.
    const QList<QWidget *> expected = {tab.passwordField()->lineEdit(), tab.passwordToggle(), tab.submitButton(),
                                       tab.darkModeToggle(), tab.advanced()->header()};
    for (QWidget *next : expected) {
        // The key goes to whatever has the focus now, so each step continues from the one before
        // and a wrong stop shows up at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        w.world->settle();
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
}

} // namespace zorvi
