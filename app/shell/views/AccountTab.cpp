/*
 * Builds and drives the account screen: one card that switches between a login or registration
 * form, a code entry and the signed-in user, with the appearance and server cards below it. The
 * constructor creates the widgets once, and after that refresh() copies the tab's flags and
 * AppState into them. A handler reads the inputs, wraps a call on AppState in a coroutine or task
 * and hands it to perform(), which raises the busy flag, awaits the action and stores the one
 * message. Colours and fonts take a separate path, through applyTheme() or a widget's own repaint
 * when the theme source signals a change.
 */
#include "app/shell/views/AccountTab.h"

#include "app/core/AppState.h"
#include "app/platform/ZorviError.h"
#include "app/shell/views/ZorviBuildVersion.h"
#include "app/ui/views/BusyLine.h"
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorvi {

namespace account {

// A round avatar with a person icon on the accent gradient.
class Avatar : public QWidget {
public:
    // The colours are read from the theme source inside paintEvent, so a theme change needs no
    // more than a repaint. qOverload<>() picks the update() without arguments, because QWidget has
    // several.
    Avatar(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
        setFixedSize(56, 56);
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, t.gradientStart());
        fill.setColorAt(1, t.gradientEnd());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        // The icon is inset by 14 on each side: 56 - 2 * 14 leaves a 28 by 28 square in the middle
        // of the circle.
        paintIcon(p, QRectF(rect()).adjusted(14, 14, -14, -14), QStringLiteral("person"), t.onAccent);
    }

private:
    ThemeSource &m_themes;
};

// One figure of the account: an icon, the value and its label.
class StatBox : public QWidget {
public:
    // The label and value are painted, not held in child labels, so assistive tools would find no
    // text here. The label therefore becomes the accessible name, and setValue() passes the value
    // on as the description.
    StatBox(ThemeSource &themes, const QString &icon, const QString &label, QWidget *parent)
        : QWidget(parent), m_themes(themes), m_icon(icon), m_label(label) {
        setMinimumHeight(96);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(label);
        connect(&themes, &ThemeSource::changed, this, qOverload<>(&QWidget::update));
    }
    void setValue(const QString &value) {
        // refresh() calls this with the current figure each time, so an unchanged value must cost
        // neither a repaint nor an accessibility update.
        if (value == m_value)
            return;
        m_value = value;
        setAccessibleDescription(value);
        update();
    }
    QString value() const { return m_value; }
    QString label() const { return m_label; }
    QSize sizeHint() const override { return {160, 96}; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &t = m_themes.theme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.inputFill);
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        paintIcon(p, QRectF(16, 14, 24, 24), m_icon, t.accent);
        p.setPen(t.text);
        p.setFont(t.titleLargeFont());
        // The rows are placed by hand for a height of 96: icon from 14 to 38, value from 42 to 70,
        // label from 70 to 86. A larger font or another height means moving these numbers
        // together.
        p.drawText(QRectF(16, 42, width() - 32, 28), Qt::AlignLeft | Qt::AlignVCenter, m_value);
        p.setPen(t.textMuted);
        p.setFont(t.bodySmallFont());
        // The label is cut with an ellipsis to the box width less 16 on either side, measured in
        // the font just set on the painter. A box 160 wide leaves 128 for it.
        const QString label = QFontMetrics(p.font()).elidedText(m_label, Qt::ElideRight, width() - 32);
        p.drawText(QRectF(16, 70, width() - 32, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    ThemeSource &m_themes;
    QString m_icon, m_label, m_value;
};

namespace {

// Hidden passwords show "•" for each character.
class PasswordDots : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *data) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        // Other hints go to the base style, so the field keeps the look of the application apart
        // from its mask character.
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// One style object serves each caller. QWidget::setStyle() does not take ownership, so the
// application object is made its parent and deletes it at the end; for that the first call must
// come after the application object exists.
QStyle *passwordDots() {
    static PasswordDots *style = [] {
        auto *s = new PasswordDots;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

// A member of the user object as text (a missing or non-text one gives none).
QString userText(const AppState &state, const char *key) {
    // The user may be absent or not a JSON object, and a member is looked up only once both are
    // ruled out.
    if (!state.user() || !state.user()->is_object())
        return {};
    const auto it = state.user()->find(key);
    // The type is checked before get<std::string>(), which would throw on a number or null. With
    // {"name": 5} the result is an empty string, and refresh() then shows its fallback name.
    return it != state.user()->end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Makes a child widget with a vertical layout free of margins, and hands the layout back through
// `layout`. Such a group can be shown or hidden as one unit, and the card's own margins remain the
// only ones around it.
QWidget *column(QWidget *parent, int spacing, QVBoxLayout **layout) {
    auto *w = new QWidget(parent);
    *layout = new QVBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return w;
}

} // namespace

} // namespace account

using account::Avatar;
using account::StatBox;

// Builds the tab from top to bottom. The order matters at the end: the tab order, applyTheme() and
// refresh() dereference controls from all the cards, so they have to come after the last widget is
// created.
AccountTab::AccountTab(const Ui &ui, QWidget *parent) : Screen(ui, parent) {
    ThemeSource &themes = ui.themes();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = makeVerticalScrollArea(this);
    auto *content = new QWidget;
    // The scroll area takes ownership of the content widget, which is why it is created without a
    // parent.
    m_scroll->setWidget(content);
    themeScrollArea(m_scroll);
    outer->addWidget(m_scroll);

    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(24, 24, 24, 32);
    col->setSpacing(16);
    m_heading = makeLabel(content, QStringLiteral("Můj profil"));
    m_tagline = makeLabel(content, QStringLiteral("Tvůj účet a postup na jednom místě."));
    m_tagline->setWordWrap(true);
    auto *headingBox = new QVBoxLayout;
    headingBox->setSpacing(4);
    headingBox->addWidget(m_heading);
    headingBox->addWidget(m_tagline);
    col->addLayout(headingBox);

    m_card = new Card(themes, content);
    auto *cardCol = new QVBoxLayout(m_card);
    cardCol->setContentsMargins(20, 20, 20, 20);
    cardCol->setSpacing(14);
    // Both halves of the card exist from the start, one above the other in the same layout.
    // refresh() shows one and hides the other, so the busy and message lines beneath serve both.
    buildLoggedOut(m_card);
    buildLoggedIn(m_card);
    cardCol->addWidget(m_loggedOut);
    cardCol->addWidget(m_loggedIn);
    m_busyLine = new BusyLine(themes, QStringLiteral("Probíhá akce"), m_card);
    cardCol->addWidget(m_busyLine);
    m_messageLabel = makeLabel(m_card);
    m_messageLabel->setWordWrap(true);
    // Lets the user select and copy the message, for instance an error text, with the mouse.
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cardCol->addWidget(m_messageLabel);
    col->addWidget(m_card);

    m_themeCard = new Card(themes, content);
    auto *themeCol = new QVBoxLayout(m_themeCard);
    themeCol->setContentsMargins(6, 6, 6, 6);
    // Inside the callback `ui` would mean the constructor's parameter, which is not captured,
    // hence this->ui(). The toggle writes straight to the state without perform(), so it shows
    // neither a busy line nor a message.
    m_darkMode = new ZorviSettingToggle(themes, QStringLiteral("dark_mode"), QStringLiteral("Tmavý režim"),
                                        QStringLiteral("Přizpůsobit vzhled aplikace"), ui.state().darkMode(),
                                        [this](bool value) { this->ui().state().setDarkMode(value); }, m_themeCard);
    themeCol->addWidget(m_darkMode);
    col->addWidget(m_themeCard);

    m_advancedCard = new Card(themes, content);
    auto *advancedCol = new QVBoxLayout(m_advancedCard);
    advancedCol->setContentsMargins(6, 6, 6, 6);
    m_address = new TextField(themes, QStringLiteral("HTTPS adresa API"));
    m_address->lineEdit()->setText(ui.state().apiBase());
    m_address->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    // Return in the field and the button below lead to the same slot, so both ways of saving give
    // the same message.
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this, &AccountTab::saveAddress);
    m_saveAddress = new FilledButton(themes, QStringLiteral("Uložit adresu serveru"), QStringLiteral("save"));
    m_saveAddress->setOutlined(true);
    connect(m_saveAddress, &QPushButton::clicked, this, &AccountTab::saveAddress);
    m_advanced = new ZorviDisclosure(themes, QStringLiteral("tune"), QStringLiteral("Pokročilá nastavení"),
                                     QStringLiteral("Připojení k serveru"), {m_address, m_saveAddress}, m_advancedCard);
    advancedCol->addWidget(m_advanced);
    col->addWidget(m_advancedCard);

    m_version = new ZorviBuildVersion(QStringLiteral("Zorvi! Arena"), ui.theme().bodySmallFont(), Qt::AlignCenter, content);
    col->addWidget(m_version);
    col->addStretch(1);

    // The keyboard goes down the column.
    const QList<QWidget *> order = {m_mode->segment(0), m_mode->segment(1), m_name->lineEdit(), m_email->lineEdit(),
                                    m_password->lineEdit(), m_passwordToggle, m_submit, m_code->lineEdit(), m_verify,
                                    m_resend, m_sync, m_logout, m_darkMode, m_advanced->header(), m_address->lineEdit(),
                                    m_saveAddress};
    // setTabOrder() links one pair at a time, so 16 widgets need 15 calls, each starting where the
    // last one ended. Controls that are hidden at the moment stay in the chain and are skipped by
    // Qt. A new control has to be put into the list at its visual place.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // The signal covers later theme changes only; the direct call gives the labels their first
    // fonts and colours.
    connect(&themes, &ThemeSource::changed, this, &AccountTab::applyTheme);
    applyTheme();
    refresh();
}

// Creates the login and registration form and the code entry as two sibling groups under one
// switcher. Which group is visible, and whether the nickname field shows, is left to refresh().
void AccountTab::buildLoggedOut(QWidget *card) {
    ThemeSource &themes = ui().themes();
    QVBoxLayout *col = nullptr;
    m_loggedOut = account::column(card, 14, &col);
    m_welcome = makeLabel(m_loggedOut, QStringLiteral("Vítej v Zorvi!"));
    m_welcomeLine = makeLabel(m_loggedOut, QStringLiteral("Přihlas se pro synchronizaci lekcí a přístup k AI pomocníkovi."));
    m_welcomeLine->setWordWrap(true);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_welcome);
    titles->addWidget(m_welcomeLine);
    col->addLayout(titles);
    // The switcher's value is the registration flag itself: false is login, true is registration.
    // It starts at false, in agreement with the initial m_registerMode.
    m_mode = new ZorviSwitcher<bool>(themes,
                                     {{false, QStringLiteral("Přihlášení"), QStringLiteral("login")},
                                      {true, QStringLiteral("Registrace"), QStringLiteral("person_add")}},
                                     false, [this](bool registration) { setMode(registration); }, m_loggedOut);
    col->addWidget(m_mode);

    QVBoxLayout *form = nullptr;
    m_form = account::column(m_loggedOut, 12, &form);
    m_name = new TextField(themes, QStringLiteral("Přezdívka"), m_form);
    m_email = new TextField(themes, QStringLiteral("E-mail"), m_form);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_password = new TextField(themes, QStringLiteral("Heslo"), m_form);
    QLineEdit *password = m_password->lineEdit();
    // The style supplies only the mask character; whether the text is masked at all depends on the
    // echo mode, which refresh() sets.
    password->setStyle(account::passwordDots());
    password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                  Qt::ImhNoAutoUppercase);
    // The right margin of 56 keeps the typed text clear of the visibility button, which lies over
    // the field and is not part of its layout.
    m_password->layout()->setContentsMargins(16, 22, 56, 6);
    m_passwordToggle = new IconButton(themes, QStringLiteral("visibility"), QStringLiteral("Zobrazit heslo"), m_password);
    connect(m_passwordToggle, &QAbstractButton::clicked, this, &AccountTab::toggleShowPassword);
    // The button has to follow the field's size by hand, so the tab watches the field's events.
    // The filter is installed after m_passwordToggle is created because placePasswordToggle()
    // dereferences it.
    m_password->installEventFilter(this);
    // Return goes through the button, so a running action, which disables the button in refresh(),
    // also blocks the keyboard.
    connect(password, &QLineEdit::returnPressed, this, [this] {
        if (m_submit->isEnabled())
            m_submit->click();
    });
    m_submit = new FilledButton(themes, QStringLiteral("Přihlásit se"), QStringLiteral("login"), m_form);
    connect(m_submit, &QPushButton::clicked, this, &AccountTab::submit);
    form->addWidget(m_name);
    form->addWidget(m_email);
    form->addWidget(m_password);
    form->addSpacing(2);
    form->addWidget(m_submit);
    col->addWidget(m_form);

    QVBoxLayout *code = nullptr;
    m_codeEntry = account::column(m_loggedOut, 12, &code);
    m_codeTitle = makeLabel(m_codeEntry, QStringLiteral("Ověření e-mailu"));
    m_codeLine = makeLabel(m_codeEntry);
    m_codeLine->setWordWrap(true);
    m_code = new TextField(themes, QStringLiteral("Ověřovací kód"), m_codeEntry);
    // The code has six characters. The digits-only hint below merely suggests a keyboard to the
    // input method and does not reject letters.
    m_code->lineEdit()->setMaxLength(6);
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (m_verify->isEnabled())
            m_verify->click();
    });
    m_verify = new FilledButton(themes, QStringLiteral("Ověřit účet"), QStringLiteral("verified"), m_codeEntry);
    connect(m_verify, &QPushButton::clicked, this, &AccountTab::verifyCode);
    m_resend = new TextButton(themes, QStringLiteral("Poslat nový kód"), m_codeEntry);
    connect(m_resend, &QPushButton::clicked, this, &AccountTab::resendCode);
    code->addWidget(m_codeTitle);
    code->addWidget(m_codeLine);
    code->addWidget(m_code);
    code->addWidget(m_verify);
    code->addWidget(m_resend, 0, Qt::AlignLeft);
    col->addWidget(m_codeEntry);
}

// Creates the signed-in half: avatar and names, two figures and the two actions. The labels and
// figures stay blank here, since refresh() fills them from the state.
void AccountTab::buildLoggedIn(QWidget *card) {
    ThemeSource &themes = ui().themes();
    QVBoxLayout *col = nullptr;
    m_loggedIn = account::column(card, 16, &col);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    m_avatar = new Avatar(themes, m_loggedIn);
    m_userName = makeLabel(m_loggedIn);
    m_userEmail = makeLabel(m_loggedIn);
    for (QLabel *label : {m_userName, m_userEmail})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long names are cut, not widened
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(m_userName);
    who->addWidget(m_userEmail);
    m_verified = new IconView(QStringLiteral("verified"), 26, m_loggedIn);
    m_verified->setToolTip(QStringLiteral("Ověřený účet"));
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);
    // The name column has the only stretch in the row, so it takes the width that the avatar and
    // the badge leave over.
    row->addLayout(who, 1);
    row->addWidget(m_verified, 0, Qt::AlignVCenter);
    col->addLayout(row);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(12);
    m_xp = new StatBox(themes, QStringLiteral("bolt"), QStringLiteral("Získaná XP"), m_loggedIn);
    m_done = new StatBox(themes, QStringLiteral("task_alt"), QStringLiteral("Hotovo"), m_loggedIn);
    stats->addWidget(m_xp);
    stats->addWidget(m_done);
    col->addLayout(stats);

    m_sync = new FilledButton(themes, QStringLiteral("Synchronizovat postup"), QStringLiteral("sync"), m_loggedIn);
    connect(m_sync, &QPushButton::clicked, this, &AccountTab::synchronize);
    m_logout = new FilledButton(themes, QStringLiteral("Odhlásit se"), QStringLiteral("logout"), m_loggedIn);
    m_logout->setOutlined(true);
    connect(m_logout, &QPushButton::clicked, this, &AccountTab::logout);
    col->addWidget(m_sync);
    col->addWidget(m_logout);
}

// These three getters are defined here because the header only forward-declares BusyLine and
// StatBox; converting or calling through the pointers needs the full types.
QWidget *AccountTab::busyLine() const { return m_busyLine; }
QString AccountTab::xpValue() const { return m_xp->value(); }
QString AccountTab::doneValue() const { return m_done->value(); }

// Plain labels do not follow the theme by themselves, so their fonts and colours are set again
// here. A label added to the tab needs an entry in this method, or it keeps its old colours after
// a switch.
void AccountTab::applyTheme() {
    const Theme &t = ui().theme();
    m_heading->setFont(t.titleLargeFont());
    setLabelColor(m_heading, t.text);
    for (QLabel *line : {m_tagline, m_welcomeLine, m_codeLine}) {
        line->setFont(t.bodyFont());
        setLabelColor(line, t.textMuted);
    }
    for (QLabel *title : {m_welcome, m_codeTitle}) {
        title->setFont(t.titleFont());
        setLabelColor(title, t.text);
    }
    m_userName->setFont(t.titleLargeFont());
    setLabelColor(m_userName, t.text);
    m_userEmail->setFont(t.bodySmallFont());
    setLabelColor(m_userEmail, t.textMuted);
    m_verified->setColor(t.dark ? t.accentLight : t.accent);
    m_messageLabel->setFont(t.bodyFont());
    setLabelColor(m_messageLabel, t.text);
    m_version->setFont(t.bodySmallFont());
    setLabelColor(m_version, t.textMuted);
    m_passwordToggle->setColor(t.textMuted);
}

// Brings the widgets in line with the tab's flags and AppState. It can be called at any time after
// construction and as often as needed; handlers change a flag first and then call it.
void AccountTab::refresh() {
    const AppState &state = ui().state();
    // The presence of a user alone decides which half shows. Login and logout therefore need no
    // view code of their own: the refresh() at the end of perform() picks up the change.
    const bool loggedIn = bool(state.user());
    m_loggedOut->setVisible(!loggedIn);
    m_loggedIn->setVisible(loggedIn);

    // Logged out
    m_mode->setSelected(m_registerMode);
    // The form and the code entry exclude each other. Both sit inside m_loggedOut, so their
    // visibility has an effect only while nobody is signed in.
    m_form->setVisible(!m_awaitingCode);
    m_codeEntry->setVisible(m_awaitingCode);
    m_name->setVisible(m_registerMode);
    m_password->setLabel(m_registerMode ? QStringLiteral("Heslo (min. 10 znaků)") : QStringLiteral("Heslo"));
    m_password->lineEdit()->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    m_passwordToggle->setIconName(m_showPassword ? QStringLiteral("visibility_off") : QStringLiteral("visibility"));
    m_passwordToggle->setToolTip(m_showPassword ? QStringLiteral("Skrýt heslo") : QStringLiteral("Zobrazit heslo"));
    // The button has no text, so its spoken name follows the tooltip and changes with the state it
    // will switch to.
    m_passwordToggle->setAccessibleName(m_passwordToggle->toolTip());
    m_submit->setText(m_registerMode ? QStringLiteral("Vytvořit účet") : QStringLiteral("Přihlásit se"));
    m_submit->setIconName(m_registerMode ? QStringLiteral("person_add") : QStringLiteral("login"));
    m_submit->setEnabled(!m_busy);
    // The address comes from the e-mail field, which is hidden during code entry but still holds
    // what was typed.
    setLabelText(m_codeLine, QStringLiteral("Zadej šestimístný kód, který jsme ti poslali na %1.").arg(m_email->text().trimmed()));
    m_verify->setEnabled(!m_busy);
    m_resend->setEnabled(!m_busy);

    // Logged in
    const QString name = account::userText(state, "name");
    const QString email = account::userText(state, "email");
    setLabelText(m_userName, name.isEmpty() ? QStringLiteral("Přihlášený uživatel") : name);
    setLabelText(m_userEmail, email);
    m_userEmail->setVisible(!email.isEmpty());
    m_xp->setValue(QString::number(state.xp()));
    m_done->setValue(QString::number(state.completed().size()));
    m_sync->setText(state.syncing() ? QStringLiteral("Synchronizuji...") : QStringLiteral("Synchronizovat postup"));
    // Two flags are needed because m_busy belongs to this tab and syncing() to the state. A newly
    // created tab starts with m_busy false while a synchronisation begun earlier may still be
    // running.
    m_sync->setEnabled(!m_busy && !state.syncing());
    m_logout->setEnabled(!m_busy);

    m_busyLine->setVisible(m_busy);
    m_messageLabel->setVisible(m_message.has_value());
    setLabelText(m_messageLabel, m_message.value_or(QString()));
    m_darkMode->setValue(state.darkMode());
}

// The parameters are taken by value so that they live in the coroutine's frame. That matters for
// `action`: a lambda coroutine reads its captures from the lambda object, which must exist until
// the await is over. The callers drop the returned task; a QCoro task starts at once and runs on
// without it.
QCoro::Task<> AccountTab::perform(std::function<QCoro::Task<>()> action, QString successText) {
    QPointer<AccountTab> self(this);
    m_busy = true;
    // Clears the previous result, so an old message is not shown beside the new busy line.
    m_message.reset();
    refresh();
    std::optional<QString> failure;
    try {
        co_await action();
    } catch (const std::exception &error) {
        // The text is only kept in a local here, because the tab may be gone by now and members
        // must not be touched before the check below.
        failure = displayText(error);
    }
    // The shell deletes a tab when another one is selected, which can happen during the await. The
    // action itself still runs to its end; only its result is not displayed.
    if (!self)
        co_return;
    m_message = failure ? *failure : successText;
    refresh();
    m_busy = false;
    refresh();
}

// Choosing a mode also leaves the code entry and drops the last message. The typed inputs are not
// cleared.
void AccountTab::setMode(bool registration) {
    m_registerMode = registration;
    m_awaitingCode = false;
    m_message.reset();
    refresh();
}

// The inputs are copied before the action starts, so later typing does not change the request. The
// state is captured as its own pointer, and `self` tells after the await whether the tab's members
// may still be used.
void AccountTab::submit() {
    AppState *state = &ui().state();
    QPointer<AccountTab> self(this);
    const QString email = m_email->text();
    const QString password = m_password->text();
    if (m_registerMode) {
        const QString name = m_name->text();
        perform(
            [=]() -> QCoro::Task<> {
                co_await state->registerAccount(name, email, password);
                if (self) {
                    // Set before perform() does its closing refresh(), which then swaps the form
                    // for the code entry. If registerAccount() throws, this is not reached, and
                    // both the form and the password stay for another try.
                    m_awaitingCode = true;
                    m_password->lineEdit()->clear();
                }
            },
            QStringLiteral("Ověřovací e-mail byl odeslán."));
    } else {
        perform(
            [=]() -> QCoro::Task<> {
                co_await state->login(email, password);
                if (self)
                    m_password->lineEdit()->clear();
            },
            QStringLiteral("Přihlášení úspěšné."));
    }
}

// The lambda returns the state's task and captures only locals, not the tab, so it needs no check
// for a deleted tab. The same holds for the three handlers that follow.
void AccountTab::verifyCode() {
    AppState *state = &ui().state();
    const QString email = m_email->text();
    const QString code = m_code->text();
    perform([=]() { return state->verify(email, code); }, QStringLiteral("Účet ověřen. Vítej!"));
}

void AccountTab::resendCode() {
    AppState *state = &ui().state();
    const QString email = m_email->text();
    perform([=]() { return state->resend(email); }, QStringLiteral("Nový kód odeslán."));
}

void AccountTab::synchronize() {
    AppState *state = &ui().state();
    perform([=]() { return state->synchronize(); }, QStringLiteral("Postup byl synchronizován."));
}

void AccountTab::logout() {
    AppState *state = &ui().state();
    perform([=]() { return state->logout(); }, QStringLiteral("Odhlášeno."));
}

// Nothing is awaited here, but co_return makes the lambda a coroutine. An exception from
// setApiBase() is thus held in the task and rethrown at the await in perform(), where it becomes
// the message.
void AccountTab::saveAddress() {
    AppState *state = &ui().state();
    const QString typed = m_address->text();
    // The input keeps what was typed; the state keeps the origin.
    perform(
        [=]() -> QCoro::Task<> {
            state->setApiBase(typed);
            co_return;
        },
        QStringLiteral("Adresa serveru uložena."));
}

void AccountTab::toggleShowPassword() {
    m_showPassword = !m_showPassword;
    refresh();
}

// Puts the button 8 from the right edge and centres it vertically. In a field of 300 by 56 a 40 by
// 40 button gets x = 300 - 40 - 8 = 252 and y = (56 - 40) / 2 = 8; the text ends at 300 - 56 =
// 244.
void AccountTab::placePasswordToggle() {
    const QSize size = m_passwordToggle->sizeHint();
    m_passwordToggle->setGeometry(m_password->width() - size.width() - 8, (m_password->height() - size.height()) / 2,
                                  size.width(), size.height());
}

bool AccountTab::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_password && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placePasswordToggle();
    // The event is only observed: the base class decides the result, so the field still handles
    // its own resize and show.
    return Screen::eventFilter(watched, event);
}

} // namespace zorvi
