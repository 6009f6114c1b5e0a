#pragma once

// Small pieces of the editor screen, painted from the theme: a text button
// with icons, the lesson badge, a tinted box and the row of symbol keys.

#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace zorvi {

class ThemeSource;

// A flat button: leading icon, label, optional trailing icon. Outlined
// buttons draw a border.
class FlatButton : public Hoverable<QPushButton> {
    Q_OBJECT
public:
    FlatButton(ThemeSource &themes, const QString &text, const QString &icon, QWidget *parent = nullptr);
    void setIcons(const QString &leading, const QString &trailing = {});
    void setOutlined(bool outlined);
    void setColour(const QColor &colour); // invalid: the theme's accent
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString leadingIcon() const { return m_leading; }
    QString trailingIcon() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_leading, m_trailing;
    QColor m_colour;
    bool m_outlined = false;
};

// A small rounded label ("LEKCE 2 / 6").
class Badge : public QWidget {
public:
    Badge(ThemeSource &themes, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_text;
};

// A rounded box filled with a colour (the results of a check).
class TintedBox : public QFrame {
public:
    explicit TintedBox(QWidget *parent = nullptr) : QFrame(parent) {}
    void setTint(const QColor &tint) {
        m_tint = tint;
        update();
    }
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_tint;
};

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
