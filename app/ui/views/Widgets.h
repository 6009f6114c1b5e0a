#pragma once

// Building blocks of the screens, painted from the theme: buttons, cards, a
// progress bar, a filled text field, chips and tinted boxes. Each takes the ThemeSource and repaints
// when the theme changes; none holds model data. The gradient panel and the
// colour fill keep the colours they are given.

#include "app/ui/Theme.h"
#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class QScrollArea;

namespace zorvi {

class ThemeSource;

// A filled button (rounded, no outline) with an optional leading icon; its
// text is cut with an ellipsis when there is too little room.
class FilledButton : public Hoverable<QPushButton> {
    Q_OBJECT
public:
    FilledButton(ThemeSource &themes, const QString &text, const QString &icon = {}, QWidget *parent = nullptr);
    void setIconName(const QString &icon);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Tonal buttons use the card outline colours instead of the primary fill.
    void setTonal(bool tonal);
    // Outlined buttons have no fill: a thin outline and the text in the primary colour.
    void setOutlined(bool outlined);
    // Fixed colours instead of the theme's (a button on the hero gradient).
    void setColors(const QColor &fill, const QColor &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_icon;
    bool m_tonal = false;
    bool m_outlined = false;
    QColor m_fill, m_text;
};

// A text button ("Zrušit"), with an optional leading icon.
class TextButton : public Hoverable<QPushButton> {
    Q_OBJECT
public:
    TextButton(ThemeSource &themes, const QString &text, QWidget *parent = nullptr);
    void setIconName(const QString &icon);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_icon;
};

// A round icon-only button; the tooltip is also its accessible name.
class IconButton : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    IconButton(ThemeSource &themes, const QString &icon, const QString &tooltip, QWidget *parent = nullptr);
    void setColor(const QColor &color); // invalid: the theme's text colour
    QString iconName() const { return m_icon; }
    void setIconName(const QString &icon) {
        if (icon != m_icon) {
            m_icon = icon;
            update();
        }
    }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void changeEvent(QEvent *) override;

private:
    ThemeSource &m_themes;
    QString m_icon;
    QColor m_color;
};

// A flat button: leading icon, label, optional trailing icon. Outlined
// buttons draw a border.
class FlatButton : public Hoverable<QPushButton> {
    Q_OBJECT
public:
    FlatButton(ThemeSource &themes, const QString &text, const QString &icon, QWidget *parent = nullptr);
    void setIcons(const QString &leading, const QString &trailing = {});
    void setOutlined(bool outlined);
    void setColour(const QColor &colour); // invalid: the theme's accent text colour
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

// The courses' and the trainer's button: filled (a colour with white text, or the given text colour),
// outlined or plain text, optionally with a leading icon, in 14-pixel bold.
// The colour defaults to the theme's primary.
class TrainingButton : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    enum class Kind { Filled, Outlined, Text };
    TrainingButton(ThemeSource &themes, Kind kind, const QString &text, const QString &icon = {},
                   QWidget *parent = nullptr);
    void setColor(const QColor &color); // invalid: the theme's primary colour
    void setTextColor(const QColor &color); // invalid: white on a filled button, else the colour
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

// A card: fill, 1-unit outline, corner radius 22. A clickable card is a button
// for the keyboard (Tab, Space/Enter) and for accessibility.
class Card : public Hoverable<QWidget> {
    Q_OBJECT
public:
    explicit Card(ThemeSource &themes, QWidget *parent = nullptr);
    void setClickable(bool clickable, const QString &accessibleName = {});
    bool isClickable() const { return m_clickable; }
    void setRadius(qreal radius) { m_radius = radius; update(); }
    void setFill(const QColor &fill) { m_fill = fill; update(); } // invalid: the theme's card colour
    // A card whose height follows a list (rows coming and going): when it
    // changes size, only its new part and the rounded edges that moved are
    // painted again, not all that stayed where it was.
    void setRepaintsOnlyWhatMoves(bool on);
    ThemeSource &themes() const { return m_themes; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void leaveEvent(QEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    qreal radius() const;
    ThemeSource &m_themes;
    bool m_clickable = false;
    bool m_pressed = false;
    qreal m_radius = -1;
    QColor m_fill;
};

// A rounded linear progress bar (value 0..1) in a colour.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(ThemeSource &themes, QWidget *parent = nullptr);
    void setValue(qreal value);
    qreal value() const { return m_value; }
    void setColor(const QColor &color); // invalid: the theme's accent
    void setTrackColor(const QColor &color);
    QSize sizeHint() const override { return {120, 8}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    qreal m_value = 0;
    QColor m_color;
    QColor m_track;
};

// A filled single-line text field (corner radius 14, no visible outline) whose
// label sits inside while the field is empty and floats above once it has
// focus or text.
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(ThemeSource &themes, const QString &label, QWidget *parent = nullptr);
    QLineEdit *lineEdit() const { return m_edit; }
    QString text() const { return m_edit->text(); }
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *) override;

private:
    void applyTheme();
    ThemeSource &m_themes;
    QString m_label;
    QLineEdit *m_edit;
};

// A rounded panel filled with a gradient that runs from its top left corner
// either to the bottom right one (the heroes of the overview and the courses
// page) or straight across to the top right one (the trainer's banner).
class GradientPanel : public QWidget {
public:
    enum class Run { Diagonal, Across };
    GradientPanel(const QColor &from, const QColor &to, qreal radius, Run run, QWidget *parent = nullptr)
        : QWidget(parent), m_from(from), m_to(to), m_radius(radius), m_run(run) {}

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_from, m_to;
    qreal m_radius;
    Run m_run;
    // The panel as painted at its size: a repaint of a part (a chip or a
    // button on it changed) copies that part instead of filling the whole
    // rounded gradient again.
    QPixmap m_painted;
};

// A pill-shaped label: a text, optionally after an icon, on a fill with fully
// round ends. A badge on a card ("LEKCE 2 / 6") and a chip on a hero are the
// same widget in two looks.
class Chip : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor outline; // invalid: none
        QColor text, icon;
        QFont font;
        int height = 24;
        int padding = 10; // either side of the text
    };
    // The accent tinted at 16 % behind the text in the accent's text colour.
    static Look badge(const Theme &t);
    // White text on a translucent fill with an outline, the icon in gold.
    static Look onHero(int height, const QColor &fill, const QColor &outline);

    // `look` is asked again whenever the theme changes.
    Chip(ThemeSource &themes, std::function<Look(const Theme &)> look, const QString &icon = {},
         QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const Look &look() const;
    ThemeSource &m_themes;
    std::function<Look(const Theme &)> m_look;
    QString m_icon, m_text;
    // Asked once per theme; the pill with its icon as painted at its size,
    // so that a new figure repaints only the text over it.
    mutable std::optional<Look> m_lookNow;
    QPixmap m_pill;
    mutable int m_textWidth = -1; // of m_text in the look's font; -1: not measured yet
};

// A box tinted with one colour: the fill is the colour at a low opacity; the
// outline, if any, and the icon or the text in the middle are in the colour
// itself. As a container it holds the results of a check or the feedback of a
// quiz; alone it is an action card's icon or a course's monogram.
class TintedBox : public QWidget {
    Q_OBJECT
public:
    struct Look {
        qreal fillOpacity = 0.12;
        qreal radius = 14; // negative: a disc
        qreal outline = 0; // width; 0: none
        QString icon;      // drawn centred, iconSize high
        qreal iconSize = 24;
        QColor iconColor; // invalid: the tint
        QFont font;       // of the text
    };
    explicit TintedBox(const Look &look, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    QColor fill() const { return withOpacity(m_color, m_look.fillOpacity); }
    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Look m_look;
    QColor m_color;
    QString m_text;
};

// A background of one colour whatever the theme (the courses' pages).
class ColorFill : public QWidget {
public:
    explicit ColorFill(const QColor &color, QWidget *parent = nullptr) : QWidget(parent), m_color(color) {}

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

// A button's content, centred: an optional 20-unit icon 6 units before the
// text, the text cut with an ellipsis so that `pad` stays free on either side.
void paintButtonContent(QPainter &p, const QSize &size, const QString &icon, const QString &text, const QFont &font,
                        const QColor &color, int pad);

// The keyboard focus ring: a 2-unit outline one unit inside r. On a filled
// control an inner ring in `inner` (the colour of its label, which stands out
// from the fill) follows it, so that the ring shows against the fill too.
void paintFocusRing(QPainter &p, const QRectF &r, qreal radius, const QColor &color, const QColor &inner = {});

// Lays out `changed` and every widget around it up to its window now, as
// showing a widget does, rather than one level per turn of the event loop:
// a frame painted in between would show the inner layouts squeezed into the
// outer ones' old room. For a change of size deep in a page (a list's rows).
void settleLayouts(QWidget *changed);

// A frameless scroll area whose content follows its width and scrolls only
// vertically (the screens' pages).
QScrollArea *makeVerticalScrollArea(QWidget *parent);

// Gives a scroll area the application's slim scroll bars (a rounded thumb in
// the palette's text colour, or in `thumb` on a page of fixed colours, on no
// track) and a transparent viewport.
void themeScrollArea(QAbstractScrollArea *area, const QColor &thumb = {});
// Only the slim scroll bars, for a scroll area that keeps its own viewport,
// frame and focus (a code pane, the console).
void themeScrollBars(QAbstractScrollArea *area, const QColor &thumb = {});

} // namespace zorvi
