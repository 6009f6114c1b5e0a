#pragma once

// Icons from the Material Icons font, by ligature name ("dashboard", "school",
// "emoji_events", ...). The font is loaded once per process from
// <bundle>/fonts/MaterialIcons-Regular.ttf, falling back to the system copy of
// Debian's fonts-material-design-icons-iconfont.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace zorvi {

// Registers the icon font; later calls return the first result. `bundleDir` is
// the folder the application's assets were given in (may be empty).
bool loadIconFont(const QString &bundleDir = {});

// The icon font at a pixel size (loads it from the system path if needed).
QFont iconFont(int pixelSize);

// Draws the icon `name` centred in `rect`, sized to the smaller side.
void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);

// The icon as a pixmap of size × size logical pixels at the given device pixel ratio.
QPixmap iconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 2.0);
QIcon makeIcon(const QString &name, const QColor &color, int size = 24);

// A small widget that shows one icon in one colour.
class IconView : public QWidget {
public:
    explicit IconView(const QString &name = {}, int size = 24, QWidget *parent = nullptr);
    void setIcon(const QString &name);
    void setColor(const QColor &color);
    void setIconSize(int size);
    QString iconName() const { return m_name; }
    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    QColor m_color; // the owner sets it
    int m_size;
};

} // namespace zorvi
