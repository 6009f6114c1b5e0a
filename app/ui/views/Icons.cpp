#include "app/ui/views/Icons.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <optional>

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

namespace {

// Each pixel size of a QFont costs its own font engine, and with it a
// fontconfig substitution and match, and each drawText shapes the name again.
// Icons are drawn instead from their glyph, found once per name in the font
// at one size, through raw fonts of the one engine at the other sizes
// (copies of it that share the font file and its rendering settings).
// Leaked on purpose: the raw fonts hold font engines, which must not be
// destroyed after the toolkit has gone at exit.
struct IconGlyphs {
    std::optional<QRawFont> base;                // the shaping size's raw font; invalid without the font
    QHash<int, QRawFont> sized;                  // by pixel size
    QHash<QString, std::optional<quint32>> glyph; // nullopt: not a single glyph of the font
};

IconGlyphs &glyphs() {
    static IconGlyphs *g = new IconGlyphs;
    return *g;
}

constexpr int shapingPixelSize = 24;

const QRawFont &baseRawFont() {
    IconGlyphs &g = glyphs();
    if (!g.base)
        g.base = QRawFont::fromFont(iconFont(shapingPixelSize));
    return *g.base;
}

// The glyph that the font's ligatures make of `name`, if they make one glyph.
std::optional<quint32> glyphFor(const QString &name) {
    IconGlyphs &g = glyphs();
    auto found = g.glyph.constFind(name);
    if (found != g.glyph.cend())
        return *found;
    std::optional<quint32> index;
    const QRawFont &base = baseRawFont();
    if (base.isValid()) {
        QTextLayout layout(name, iconFont(shapingPixelSize));
        layout.setCacheEnabled(false);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 &&
            runs[0].rawFont().familyName() == base.familyName())
            index = runs[0].glyphIndexes().first();
    }
    g.glyph.insert(name, index);
    return index;
}

const QRawFont &rawFontAt(int pixelSize) {
    IconGlyphs &g = glyphs();
    auto found = g.sized.constFind(pixelSize);
    if (found != g.sized.cend())
        return *found;
    QRawFont raw = baseRawFont();
    if (raw.isValid() && pixelSize != shapingPixelSize)
        raw.setPixelSize(pixelSize);
    return *g.sized.insert(pixelSize, raw);
}

} // namespace

void paintIcon(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color) {
    if (name.isEmpty())
        return;
    const qreal side = qMin(rect.width(), rect.height());
    const int pixelSize = qMax(1, qRound(side));
    const std::optional<quint32> glyph = glyphFor(name);
    const QRawFont *raw = glyph ? &rawFontAt(pixelSize) : nullptr;
    painter.save();
    painter.setPen(color);
    if (raw && raw->isValid()) {
        // Placed as a centred line of text would place it: its advance across,
        // ascent and descent down.
        const QList<QPointF> advances = raw->advancesForGlyphIndexes(QList<quint32>{*glyph});
        const qreal advance = advances.isEmpty() ? 0 : advances.first().x();
        const qreal lineHeight = raw->ascent() + raw->descent();
        QGlyphRun run;
        run.setRawFont(*raw);
        run.setGlyphIndexes({*glyph});
        run.setPositions({QPointF(0, 0)});
        painter.drawGlyphRun(QPointF(rect.x() + (rect.width() - advance) / 2,
                                     rect.y() + (rect.height() - lineHeight) / 2 + raw->ascent()),
                             run);
    } else {
        // A name that is no icon of the font shows as its letters, as text does.
        painter.setFont(iconFont(pixelSize));
        painter.drawText(rect, Qt::AlignCenter, name);
    }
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
