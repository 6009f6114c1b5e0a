#include "app/ui/views/Icons.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>

namespace zorvi {

namespace {

const char *const systemFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

struct IconFontState {
    bool tried = false;
    QString family;
};

IconFontState &state() {
    static IconFontState s;
    return s;
}

QString addFont(const QString &path) {
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

bool loadIconFont(const QString &bundleDir) {
    IconFontState &s = state();
    if (s.tried)
        return !s.family.isEmpty();
    s.tried = true;
    if (!bundleDir.isEmpty())
        s.family = addFont(QDir(bundleDir).filePath(QStringLiteral("fonts/MaterialIcons-Regular.ttf")));
    if (s.family.isEmpty())
        s.family = addFont(QString::fromLatin1(systemFontPath));
    return !s.family.isEmpty();
}

QFont iconFont(int pixelSize) {
    loadIconFont();
    QFont f(state().family.isEmpty() ? QStringLiteral("Material Icons") : state().family);
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoFontMerging); // a missing ligature must not turn into its letters
    return f;
}

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color) {
    if (name.isEmpty())
        return;
    const qreal side = qMin(rect.width(), rect.height());
    painter.save();
    painter.setFont(iconFont(qMax(1, qRound(side))));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, name);
    painter.restore();
}

QPixmap iconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio) {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(p, QRectF(0, 0, size, size), name, color);
    return pm;
}

QIcon makeIcon(const QString &name, const QColor &color, int size) {
    return QIcon(iconPixmap(name, size, color));
}

IconView::IconView(const QString &name, int size, QWidget *parent) : QWidget(parent), m_name(name), m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void IconView::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void IconView::setIconSize(int size) {
    if (size == m_size)
        return;
    m_size = size;
    updateGeometry();
    update();
}

void IconView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintIcon(p, rect(), m_name, m_color);
}

} // namespace zorvi
