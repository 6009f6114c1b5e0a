/*
 * Builds a row of flat tool buttons, one for each symbol, and hands the symbol of a clicked button
 * to the callback given at construction. The symbol list fixes both the order of the buttons and
 * the index by which one is looked up. Font and colours are set at the end of construction and
 * again on each theme change.
 */
#include "app/learn/views/SymbolKeys.h"

#include "app/ui/views/Icons.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace zorvi {

// ---- SymbolKeys

const QStringList &SymbolKeys::symbols() {
    static const QStringList list = {"<", ">", "/", "{", "}", "[", "]", "(", ")", "=", "\"", "'", ";", ":", "#"};
    return list;
}

SymbolKeys::SymbolKeys(ThemeSource &themes, std::function<void(const QString &)> insert, QWidget *parent)
    : QWidget(parent), m_themes(themes) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const QString &symbol : symbols()) {
        auto *key = new QToolButton(this);
        key->setText(symbol);
        key->setAccessibleName(QStringLiteral("Vložit ") + symbol);
        key->setToolTip(QStringLiteral("Vložit ") + symbol);
        // The caret stays in the code while a key is pressed.
        key->setFocusPolicy(Qt::NoFocus);
        key->setAutoRaise(true);
        key->setCursor(Qt::PointingHandCursor);
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        key->setMinimumWidth(22);
        key->setFixedHeight(32);
        // The lambda holds its own copy of the callback, because the constructor's parameter is
        // gone by the time of a click.
        connect(key, &QToolButton::clicked, this, [insert, symbol] { insert(symbol); });
        row->addWidget(key);
        m_keys.append(key);
    }
    connect(&themes, &ThemeSource::changed, this, &SymbolKeys::applyTheme);
    applyTheme();
}

// Buttons were appended in the order of symbols(), so an index there is also an index here: "/" is
// at 2. An unknown symbol gives -1, for which value() returns a null pointer.
QAbstractButton *SymbolKeys::key(const QString &symbol) const { return m_keys.value(symbols().indexOf(symbol)); }

void SymbolKeys::applyTheme() {
    const Theme &t = m_themes.theme();
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(15);
    mono.setBold(true);
    for (QAbstractButton *key : m_keys) {
        key->setFont(mono);
        QPalette p = key->palette();
        p.setColor(QPalette::ButtonText, t.text);
        p.setColor(QPalette::Button, t.inputFill);
        key->setPalette(p);
    }
}

} // namespace zorvi
