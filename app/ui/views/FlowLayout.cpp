/*
 * Arranges items in wrapping rows, with one pass, arrange(), that either places them or only
 * measures the height a width needs, so the two cannot disagree. Items that report themselves
 * empty take neither room nor spacing. The layout deletes its items but not their widgets;
 * clearLayout() removes both.
 */
#include "app/ui/views/FlowLayout.h"

#include <QWidget>

namespace zorvi {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *FlowLayout::takeAt(int i) { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }

QSize FlowLayout::sizeHint() const {
    int w = 0, h = 0;
    for (auto *item : m_items) {
        if (item->isEmpty())
            continue;
        w += item->sizeHint().width() + m_hSpacing;
        h = qMax(h, item->sizeHint().height());
    }
    // The sum holds one spacing too many: widths 40 and 60 with spacing 8 add up to 116 and give
    // 108. Without items, qMax turns -8 into 0.
    return {qMax(0, w - m_hSpacing), h};
}

QSize FlowLayout::minimumSize() const {
    QSize s;
    for (auto *item : m_items)
        if (!item->isEmpty())
            s = s.expandedTo(item->minimumSize());
    return s;
}

void FlowLayout::setGeometry(const QRect &r) {
    QLayout::setGeometry(r);
    arrange(r, true);
}

int FlowLayout::arrange(const QRect &r, bool apply) const {
    int x = r.x(), y = r.y(), line = 0;
    for (auto *item : m_items) {
        // A hidden widget whose size policy retains its size keeps its place
        // (the item is not empty then).
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // right() is one less than the true edge, hence the + 1. In a width of 100 with spacing 8,
        // 40 and 52 share a row, while 53 wraps. The first item of a row stays even if too wide,
        // and is cut to the width below.
        if (x > r.x() && x + s.width() > r.right() + 1) {
            x = r.x();
            y += line + m_vSpacing;
            line = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(qMin(s.width(), qMax(0, r.width())), s.height())));
        x += s.width() + m_hSpacing;
        line = qMax(line, s.height());
    }
    return y + line - r.y();
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden right away, since deleteLater() leaves the widget alive until the event loop
            // runs.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace zorvi
