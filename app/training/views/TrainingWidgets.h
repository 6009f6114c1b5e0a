#pragma once

// Small building blocks shared by the trainer, the courses page and the quick
// course runner: the courses' own dark palette and a button that
// is filled, outlined or plain text, with an optional icon.

#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QColor>

namespace zorvi {

class ThemeSource;

// The courses page and the runner keep this palette whatever the app theme.
namespace coursesPalette {
inline const QColor background{0xFF0A1122};  // deep navy
inline const QColor tile{0xFF111B30};        // tiles and boxes, darker than the hero
inline const QColor tileOutline{0xFF1F2C47};
inline const QColor field{0xFF16223A};
inline const QColor text{0xFFFFFFFF};
inline const QColor muted{0xFF94A6C4}; // grey-blue
inline const QColor mint{0xFF34D399};
inline const QColor salmon{0xFFFB7F76};
inline const QColor grey{0xFF7C8BA3};
} // namespace coursesPalette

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
