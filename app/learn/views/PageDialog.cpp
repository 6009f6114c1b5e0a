/*
 * Lays a card with the page's message and its buttons over the whole preview widget and reports
 * the choice through one signal. The constructor does all the setup: it builds the controls the
 * dialog's kind needs, takes the preview's size, shows itself and puts the keyboard on the
 * prompt's field or on OK. Buttons and keys all end in answer(), which lets only the first call
 * through, hides the widget and then emits the result. A theme change recolours the text, and a
 * resize places the card again.
 */
#include "app/learn/views/PageDialog.h"

#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace zorvi {

PageDialog::PageDialog(ThemeSource &themes, const WebDialog &dialog, bool offerSilence, QWidget *preview)
    : QWidget(preview), m_themes(themes) {
    // Focus belongs to the controls on the card; a key they leave unhandled still travels up to
    // keyPressEvent() here.
    setFocusPolicy(Qt::NoFocus);
    m_card = new Card(themes, this);
    m_card->setRadius(22);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(14);
    // The page's own text: plain, never markup.
    m_message = new QLabel(dialog.message, m_card);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);
    if (dialog.kind == WebDialog::Kind::Prompt) {
        auto *field = new TextField(themes, QStringLiteral("Odpověď"), m_card);
        m_field = field->lineEdit();
        m_field->setText(dialog.defaultText);
        m_field->selectAll();
        connect(m_field, &QLineEdit::returnPressed, this, [this] { answer(true); });
        layout->addWidget(field);
    }
    if (offerSilence) {
        m_silence = new QCheckBox(QStringLiteral("Nezobrazovat další dialogy z této stránky"), m_card);
        layout->addWidget(m_silence);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    if (dialog.kind != WebDialog::Kind::Alert) {
        m_cancel = new TextButton(themes, QStringLiteral("Zrušit"), m_card);
        connect(m_cancel, &QPushButton::clicked, this, [this] { answer(false); });
        buttons->addWidget(m_cancel);
    }
    m_ok = new FilledButton(themes, QStringLiteral("OK"), {}, m_card);
    connect(m_ok, &QPushButton::clicked, this, [this] { answer(true); });
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    m_card->setAccessibleName(dialog.message);
    connect(&themes, &ThemeSource::changed, this, &PageDialog::applyTheme);
    applyTheme();
    // The widget is still hidden, so Qt holds the resize event back until it is shown; place()
    // then measures the card with the fonts applyTheme() has set.
    setGeometry(preview->rect());
    show();
    raise();
    if (m_field)
        m_field->setFocus(Qt::OtherFocusReason);
    else
        m_ok->setFocus(Qt::OtherFocusReason);
}

QString PageDialog::message() const { return m_message->text(); }

void PageDialog::answer(bool accepted) {
    // One key press can arrive twice: QLineEdit emits returnPressed and then passes Return on to
    // its parents, where keyPressEvent() answers again.
    if (m_answered)
        return;
    m_answered = true;
    WebDialogAnswer given;
    given.accepted = accepted;
    if (accepted && m_field)
        given.text = m_field->text();
    const bool silenceLater = m_silence && m_silence->isChecked();
    hide();
    // The call usually comes from a signal of a child button or field, so the widget must outlive
    // this function; a direct delete would also break the emit below.
    deleteLater();
    emit answered(given, silenceLater);
}

void PageDialog::applyTheme() {
    const Theme &t = m_themes.theme();
    m_message->setFont(t.bodyFont());
    QPalette mp = m_message->palette();
    mp.setColor(QPalette::WindowText, t.text);
    m_message->setPalette(mp);
    if (m_silence) {
        m_silence->setFont(t.bodySmallFont());
        QPalette sp = m_silence->palette();
        sp.setColor(QPalette::WindowText, t.textMuted);
        sp.setColor(QPalette::Base, t.inputFill);
        sp.setColor(QPalette::Text, t.text);
        sp.setColor(QPalette::Highlight, t.accent);
        m_silence->setPalette(sp);
    }
    update();
}

void PageDialog::place() {
    // The width is fixed first, as the wrapped message's height depends on it. A 300 wide preview
    // gives a 268 wide card, an 800 wide one stops at 400.
    const int w = qBound(160, width() - 32, 400);
    m_card->setFixedWidth(w);
    m_card->adjustSize();
    const QSize s = m_card->size();
    // Centred, but never higher than 16 from the top: a 190 high card in a height of 200 would
    // start at 5 and is moved to 16.
    m_card->move((width() - s.width()) / 2, qMax(16, (height() - s.height()) / 2));
}

void PageDialog::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    place();
}

void PageDialog::paintEvent(QPaintEvent *) {
    // The page behind it is paused: dim it.
    QPainter p(this);
    p.fillRect(rect(), m_themes.theme().pageScrim);
}

void PageDialog::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        answer(false);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        answer(true);
        return;
    }
    QWidget::keyPressEvent(e);
}

void PageDialog::mousePressEvent(QMouseEvent *e) {
    // A click beside the card reaches nothing of the paused page.
    e->accept();
}

} // namespace zorvi
