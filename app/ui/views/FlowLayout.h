#pragma once

// A layout that places its items left to right and wraps onto a new line when
// the next one no longer fits. Its preferred size is everything on one line;
// the height for a width is what the wrapping needs.

#include <QLayout>
#include <QList>

namespace zorvi {

class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget *parent, int hSpacing, int vSpacing);
    FlowLayout(QWidget *parent, int spacing) : FlowLayout(parent, spacing, spacing) {}
    ~FlowLayout() override;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(QRect(0, 0, w, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &r) override;

private:
    int arrange(const QRect &r, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_hSpacing, m_vSpacing;
};

// Deletes every item of a layout and the widgets they hold.
void clearLayout(QLayout *layout);

} // namespace zorvi
