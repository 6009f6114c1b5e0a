#pragma once

// The "Účet" tab: logging in, registering and confirming the e-mail address,
// the account with its progress, synchronising and logging out, dark mode and
// the service address. Every action that waits on the service runs through
// perform(): a busy line while it runs, then one message line.
//
// The inputs live as long as the tab: a switch between the login form, the
// code entry and the logged-in card only shows and hides them, so what was
// typed stays.

#include "app/ui/views/UiKit.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;

namespace zorvi {

class BusyLine;
class IconView;
class ZorviBuildVersion;

namespace account {
class Avatar;
class StatBox;
} // namespace account

class AccountTab : public Screen {
    Q_OBJECT
public:
    explicit AccountTab(const Ui &ui, QWidget *parent = nullptr);
    void refresh() override;

    // Runs `action` with the busy line; then the message line shows
    // `successText`, or the error's text without a leading "Exception: ".
    QCoro::Task<> perform(std::function<QCoro::Task<>()> action, QString successText);

    // The view state.
    bool busy() const { return m_busy; }
    bool registerMode() const { return m_registerMode; }
    bool awaitingCode() const { return m_awaitingCode; }
    bool showPassword() const { return m_showPassword; }
    const std::optional<QString> &message() const { return m_message; }

    // The controls, for the shell's tests and the screenshots.
    ZorviSwitcher<bool> *modeSwitcher() const { return m_mode; }
    TextField *nameField() const { return m_name; }
    TextField *emailField() const { return m_email; }
    TextField *passwordField() const { return m_password; }
    IconButton *passwordToggle() const { return m_passwordToggle; }
    FilledButton *submitButton() const { return m_submit; }
    TextField *codeField() const { return m_code; }
    FilledButton *verifyButton() const { return m_verify; }
    TextButton *resendButton() const { return m_resend; }
    FilledButton *syncButton() const { return m_sync; }
    FilledButton *logoutButton() const { return m_logout; }
    QWidget *loggedOutPart() const { return m_loggedOut; }
    QWidget *formPart() const { return m_form; }
    QWidget *codePart() const { return m_codeEntry; }
    QWidget *loggedInPart() const { return m_loggedIn; }
    QLabel *userName() const { return m_userName; }
    QLabel *userEmail() const { return m_userEmail; }
    // The figures of the two stat boxes as shown.
    QString xpValue() const;
    QString doneValue() const;
    QWidget *busyLine() const;
    QLabel *messageLabel() const { return m_messageLabel; }
    ZorviSettingToggle *darkModeToggle() const { return m_darkMode; }
    ZorviDisclosure *advanced() const { return m_advanced; }
    TextField *addressField() const { return m_address; }
    FilledButton *saveAddressButton() const { return m_saveAddress; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void buildLoggedOut(QWidget *card);
    void buildLoggedIn(QWidget *card);
    void applyTheme();
    void setMode(bool registration);
    void submit();
    void verifyCode();
    void resendCode();
    void synchronize();
    void logout();
    void saveAddress();
    void toggleShowPassword();
    void placePasswordToggle();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QScrollArea *m_scroll;
    QLabel *m_heading;
    QLabel *m_tagline;
    Card *m_card;
    // Logged out
    QWidget *m_loggedOut;
    QLabel *m_welcome;
    QLabel *m_welcomeLine;
    ZorviSwitcher<bool> *m_mode;
    QWidget *m_form;
    TextField *m_name;
    TextField *m_email;
    TextField *m_password;
    IconButton *m_passwordToggle;
    FilledButton *m_submit;
    QWidget *m_codeEntry;
    QLabel *m_codeTitle;
    QLabel *m_codeLine;
    TextField *m_code;
    FilledButton *m_verify;
    TextButton *m_resend;
    // Logged in
    QWidget *m_loggedIn;
    account::Avatar *m_avatar;
    QLabel *m_userName;
    QLabel *m_userEmail;
    IconView *m_verified;
    account::StatBox *m_xp;
    account::StatBox *m_done;
    FilledButton *m_sync;
    FilledButton *m_logout;
    // Under the card's content
    BusyLine *m_busyLine;
    QLabel *m_messageLabel;
    // Settings
    Card *m_themeCard;
    ZorviSettingToggle *m_darkMode;
    Card *m_advancedCard;
    ZorviDisclosure *m_advanced;
    TextField *m_address;
    FilledButton *m_saveAddress;
    ZorviBuildVersion *m_version;

    bool m_busy = false;
    bool m_registerMode = false;
    bool m_awaitingCode = false;
    bool m_showPassword = false;
    std::optional<QString> m_message;
};

} // namespace zorvi
