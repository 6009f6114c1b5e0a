#pragma once

// The editor's row of symbol keys.

#include <QAbstractButton>
#include <QWidget>
#include <functional>

namespace zorvi {

class ThemeSource;

// The keys for symbols that are hard to reach on a Czech keyboard; each
// inserts its symbol at the cursor of the current pane without taking the focus.
class SymbolKeys : public QWidget {
    Q_OBJECT
public:
    static const QStringList &symbols();
    SymbolKeys(ThemeSource &themes, std::function<void(const QString &)> insert, QWidget *parent = nullptr);
    QAbstractButton *key(const QString &symbol) const;

private:
    void applyTheme();
    ThemeSource &m_themes;
    QList<QAbstractButton *> m_keys;
};

} // namespace zorvi
