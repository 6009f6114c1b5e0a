/*
 * Builds modal dialogs as child widgets covering the page stack and hands their answer back
 * through a coroutine. exec() shows the overlay and waits for finished; buttons, Escape and a
 * press beside the card end in done(), which hides the overlay, emits finished and schedules the
 * deletion. m_done keeps finished to one emission, whether done() or the destructor gets there
 * first. askText() and confirm() fill a dialog before calling exec() and use only the result
 * afterwards.
 */
#include "app/ui/views/Dialogs.h"

#include "app/ui/views/Accessibility.h"
#include "app/platform/SignalWait.h"
#include "app/ui/views/PageStack.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

namespace zorvi {

DialogOverlay::DialogOverlay(PageStack &pages, ThemeSource &themes, const QString &title)
    : QWidget(&pages), m_pages(pages), m_themes(themes) {
    setProperty("zorviOverlay", true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    m_card = new Card(themes, this);
    m_card->setRadius(Theme::panelRadius);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    // Titles and texts carry names of the learner's projects: plain text only.
    m_title = new QLabel(title, m_card);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_text = new QLabel(m_card);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->hide();
    m_content = new QVBoxLayout;
    m_content->setSpacing(12);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    // The stretch goes in first, so that the buttons added later gather at the far end of the row.
    m_buttons->addStretch(1);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    layout->addLayout(m_content);
    layout->addSpacing(4);
    layout->addLayout(m_buttons);
    // A modal dialog named by its title, described by its text.
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(title);
    connect(&themes, &ThemeSource::changed, this, &DialogOverlay::applyTheme);
    applyTheme();
    hide();
}

// Emits while the child widgets still exist, so a slot such as the one in askText() can still read
// its field. Setting m_done first turns a call of done() from a slot into a no-op.
DialogOverlay::~DialogOverlay() {
    if (!m_done) {
        m_done = true;
        emit finished(dismissed);
    }
}

QWidget *DialogOverlay::card() const { return m_card; }
QString DialogOverlay::title() const { return m_title->text(); }
QString DialogOverlay::text() const { return m_text->text(); }

void DialogOverlay::setText(const QString &text) {
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    setAccessibleDescription(text);
}

// setParent() puts the widget at the end of the card's children, and Tab follows that order: add
// the content before the buttons.
void DialogOverlay::addContent(QWidget *content) {
    content->setParent(m_card);
    m_content->addWidget(content);
}

QPushButton *DialogOverlay::addButton(const QString &text, int result, bool filled) {
    QPushButton *b = filled ? static_cast<QPushButton *>(new FilledButton(m_themes, text, {}, m_card))
                            : static_cast<QPushButton *>(new TextButton(m_themes, text, m_card));
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    m_buttons->addWidget(b);
    return b;
}

QCoro::Task<int> DialogOverlay::exec() {
    // Whoever opened the dialog gets the keyboard back when it closes.
    m_opener = QApplication::focusWidget();
    // Read, like the opener, before the focus moves into the card; later both would describe the
    // dialog's own controls.
    m_openedByKeyboard = focusFromKeyboard();
    SignalWait finishing(this, &DialogOverlay::finished);
    setGeometry(m_pages.rect());
    show();
    QAccessibleEvent reordered(&m_pages, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    raise();
    place();
    // First focusable child (the text field, or the first button).
    if (!m_card->focusWidget())
        focusNextPrevChild(true);
    const std::optional<int> result = co_await finishing;
    // Touches no member: the wait may have been ended by the destructor. A wait that brings no
    // value counts as dismissed.
    co_return result.value_or(dismissed);
}

void DialogOverlay::done(int result) {
    if (m_done)
        return;
    m_done = true;
    m_result = result;
    // Back to the opener before the dialog hides, so that the focus does not
    // wander off to some other control on the way.
    if (m_opener && m_opener->isVisible() && m_opener->isEnabled())
        handFocusTo(m_opener, m_openedByKeyboard);
    hide();
    QAccessibleEvent reordered(&m_pages, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
    // The object outlives this emission, as deleteLater() comes after it and acts only from the
    // event loop; slots can still use the card and its fields.
    emit finished(result);
    deleteLater();
}

void DialogOverlay::applyTheme() {
    const Theme &t = m_themes.theme();
    m_title->setFont(Theme::font(22, 700));
    m_text->setFont(t.bodyFont());
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, t.text);
    m_title->setPalette(tp);
    QPalette xp = m_text->palette();
    xp.setColor(QPalette::WindowText, t.textMuted);
    m_text->setPalette(xp);
    update();
}

// Leaves 24 pixels on each side, within 200 to 440: an overlay 400 wide gives a card of 352, one
// 230 wide gives 200 instead of 182. A card too tall to centre starts 16 pixels from the top.
void DialogOverlay::place() {
    const int w = qMin(440, width() - 48);
    m_card->setFixedWidth(qMax(200, w));
    m_card->adjustSize();
    const QSize s = m_card->size();
    m_card->move((width() - s.width()) / 2, qMax(16, (height() - s.height()) / 2));
}

void DialogOverlay::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void DialogOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_themes.theme().scrim);
}

// Presses that the card ignores arrive here too, hence the test of its geometry. Accepting the
// event keeps it from going on to the page stack.
void DialogOverlay::mousePressEvent(QMouseEvent *e) {
    if (!m_card->geometry().contains(e->position().toPoint()))
        done(dismissed);
    e->accept();
}

void DialogOverlay::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        done(dismissed);
        return;
    }
    e->accept();
}

// Qt hands Tab up from the focused child through its parents, so it is caught here. Returning
// true, even with nothing to focus, stops the search before it reaches the pages behind.
bool DialogOverlay::focusNextPrevChild(bool next) {
    QList<QWidget *> chain;
    // A widget with a focus proxy is left out because setting focus on it lands on the proxy;
    // stepping back from the proxy would return to it forever.
    for (QWidget *w : m_card->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled() && !w->focusProxy())
            chain.append(w);
    if (chain.isEmpty())
        return true;
    // findChildren lists in creation order; the content is created before the buttons.
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    // Adding size - 1 steps back without going negative: of three controls, back from 0 gives 2,
    // and forward from 2 gives 0. Focus outside the chain goes to the first control.
    qsizetype to = at < 0 ? 0 : (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The strings are taken by value so that they live in the coroutine; `ui` is a reference and is
// used only before the wait.
QCoro::Task<std::optional<QString>> askText(const Ui &ui, QString title, QString label, QString cancelText,
                                            QString okText) {
    auto *dialog = new DialogOverlay(ui.pages(), ui.themes(), title);
    auto *field = new TextField(ui.themes(), label);
    dialog->addContent(field);
    dialog->addButton(cancelText, 0);
    dialog->addButton(okText, 1, true);
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, dialog, [dialog] { dialog->done(1); });
    // Read the text as the dialog closes, before it is deleted.
    auto typed = std::make_shared<QString>();
    // Connected before exec() waits on the same signal; Qt runs slots in connection order, so the
    // text is stored before this coroutine goes on.
    QObject::connect(dialog, &DialogOverlay::finished, field, [field, typed] { *typed = field->text(); });
    auto task = dialog->exec();
    // The task starts at once and runs up to its wait, so the dialog is already shown here.
    field->lineEdit()->setFocus(Qt::OtherFocusReason);
    const int result = co_await std::move(task);
    if (result != 1)
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<bool> confirm(const Ui &ui, QString title, QString text, QString noText, QString yesText) {
    auto *dialog = new DialogOverlay(ui.pages(), ui.themes(), title);
    dialog->setText(text);
    dialog->addButton(noText, 0);
    dialog->addButton(yesText, 1, true);
    const int result = co_await dialog->exec();
    // Both 0 and dismissed (-1) come out as false.
    co_return result == 1;
}

} // namespace zorvi
