#pragma once

// A building block shared by the trainer, the courses page and the quick
// course runner: a button that is filled, outlined or plain text, with an
// optional icon.

#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QColor>

namespace zorvi {

class ThemeSource;

// A rounded button: filled (accent fill, white text), outlined or plain text,
// optionally with a leading icon. The colour defaults to the theme's primary.
class TrainingButton : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    enum class Kind { Filled, Outlined, Text };
    TrainingButton(ThemeSource &themes, Kind kind, const QString &text, const QString &icon = {},
                   QWidget *parent = nullptr);
    void setColor(const QColor &color); // invalid: the theme's primary colour
    void setTextColor(const QColor &color); // for outlined and text buttons; invalid: the colour
    QString iconName() const { return m_icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    Kind m_kind;
    QString m_icon;
    QColor m_color, m_textColor;
};

} // namespace zorvi
