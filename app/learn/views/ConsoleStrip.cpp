/*
 * Lists the console entries of the followed preview as coloured lines under a header that counts
 * them. The preview owns the entries and only appends; the strip remembers in m_shown how many it
 * has taken, and on each consoleChanged() adds the rest. follow() switches to another preview and
 * starts from zero. Title, icon and colours are all set in applyTheme(), so it also runs after new
 * entries and after folding.
 */
#include "app/learn/views/ConsoleStrip.h"

#include "app/ui/views/Icons.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvi {

namespace {
// A page logging in a loop must not grow the strip without end.
constexpr int keptLines = 500;
} // namespace

ConsoleStrip::ConsoleStrip(ThemeSource &themes, QWidget *parent) : QWidget(parent), m_themes(themes) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);
    m_header = new QToolButton(this);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_header->setCursor(Qt::PointingHandCursor);
    connect(m_header, &QToolButton::clicked, this, [this] { setFolded(!isFolded()); });
    layout->addWidget(m_header, 0, Qt::AlignLeft);

    m_list = new QPlainTextEdit(this);
    m_list->setReadOnly(true);
    // Beyond this limit the oldest lines are dropped from the list. The counts in the header do
    // not come from the list: after 800 messages it says 800 while 500 lines remain.
    m_list->setMaximumBlockCount(keptLines);
    m_list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFixedHeight(112);
    m_list->setAccessibleName(QStringLiteral("Konzole stránky"));
    layout->addWidget(m_list);

    connect(&themes, &ThemeSource::changed, this, &ConsoleStrip::applyTheme);
    applyTheme();
    setVisible(false);
}

// The line in the learner's own pane is preferred, since that is where the code can be corrected;
// the line in the whole document is the fallback. With both at 0 the text stands alone.
QString ConsoleStrip::lineText(const PreviewConsoleEntry &entry) {
    QString where;
    if (entry.jsLine > 0)
        where = QStringLiteral(" (JS, řádek %1)").arg(entry.jsLine);
    else if (entry.documentLine > 0)
        where = QStringLiteral(" (stránka, řádek %1)").arg(entry.documentLine);
    return entry.text + where;
}

void ConsoleStrip::follow(CodePreview *preview) {
    // Without this the former preview would go on calling catchUp(), and following the same one
    // twice would connect it twice.
    disconnect(m_connection);
    clear();
    m_preview = preview;
    if (preview)
        m_connection = connect(preview, &CodePreview::consoleChanged, this, &ConsoleStrip::catchUp);
    // Shows what the preview logged before it was followed. With a null preview it returns at once
    // and the strip stays hidden.
    catchUp();
}

void ConsoleStrip::clear() {
    m_list->clear();
    // Must be reset together with the list, or the next preview's first entries would be skipped.
    m_shown = 0;
    m_errors = 0;
    setVisible(false);
}

void ConsoleStrip::catchUp() {
    if (!m_preview)
        return;
    const auto &entries = m_preview->console();
    // Returning here keeps the strip hidden as long as there is nothing to list.
    if (m_shown >= entries.size())
        return;
    const Theme &t = m_themes.theme();
    // With 7 entries and m_shown at 4, this adds entries 4, 5 and 6 and stops at 7, so a repeated
    // call adds nothing.
    for (; m_shown < entries.size(); ++m_shown) {
        const PreviewConsoleEntry &entry = entries[m_shown];
        QColor colour = t.text;
        QString mark = QStringLiteral("›");
        switch (entry.level) {
        case WebConsoleMessage::Level::Warning:
            colour = t.warningText;
            mark = QStringLiteral("⚠");
            break;
        case WebConsoleMessage::Level::Error:
            colour = t.danger;
            mark = QStringLiteral("✕");
            ++m_errors;
            break;
        case WebConsoleMessage::Level::Dialog:
            colour = t.accentText;
            mark = QStringLiteral("◆");
            break;
        case WebConsoleMessage::Level::Info:
            break;
        }
        // The page chooses this text, so it is escaped to appear as written instead of being read
        // as markup. The three values go into one arg() call, which fills them in a single pass;
        // with chained calls a "%2" or "%3" in an inserted text could be replaced too.
        m_list->appendHtml(QStringLiteral("<span style=\"color:%1\">%2&nbsp;%3</span>")
                               .arg(colour.name(), mark, lineText(entry).toHtmlEscaped()));
    }
    m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum());
    setVisible(true);
    // Brings the counts in the header up to date.
    applyTheme();
}

QString ConsoleStrip::text() const { return m_list->toPlainText(); }

bool ConsoleStrip::isFolded() const { return m_folded; }

void ConsoleStrip::setFolded(bool folded) {
    m_folded = folded;
    // Only the list is hidden; the header stays so that the strip can be unfolded.
    m_list->setVisible(!folded);
    applyTheme();
}

void ConsoleStrip::applyTheme() {
    const Theme &t = m_themes.theme();
    // The preview may have been deleted meanwhile, in which case the QPointer is null and the
    // count is 0.
    const size_t count = m_preview ? m_preview->console().size() : 0;
    QString title = QStringLiteral("Konzole (%1)").arg(count);
    if (m_errors > 0)
        title += QStringLiteral(" · chyby: %1").arg(m_errors);
    m_header->setText(title);
    m_header->setIcon(makeIcon(!m_folded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                               t.textMuted, 18));
    m_header->setFont(t.labelFont());
    QPalette hp = m_header->palette();
    hp.setColor(QPalette::ButtonText, m_errors > 0 ? t.danger : t.textMuted);
    m_header->setPalette(hp);

    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_list->setFont(mono);
    QPalette p = m_list->palette();
    p.setColor(QPalette::Base, t.inputFill);
    p.setColor(QPalette::Window, t.inputFill); // under the scroll bar, which has no track
    p.setColor(QPalette::Text, t.text);
    m_list->setPalette(p);
    m_list->setAutoFillBackground(true);
    themeScrollBars(m_list, t.text);
}

} // namespace zorvi
