#pragma once

// Whether every scroll bar inside a widget is the application's slim one:
// no arrow buttons, and a thumb that is all there is.

#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

namespace zorvi::test {

inline bool scrollBarHasArrows(QScrollBar *bar) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.sliderPosition = bar->sliderPosition();
    option.rect = QRect(0, 0, 10, 200);
    QStyle *style = bar->style();
    return !style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty() ||
           !style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar).isEmpty();
}

// The number of scroll bars with arrow buttons under `root` (0 when all are slim);
// `found` is how many there are in all.
inline int scrollBarsWithArrows(const QWidget *root, int *found = nullptr) {
    int arrows = 0;
    const QList<QScrollBar *> bars = root->findChildren<QScrollBar *>();
    for (QScrollBar *bar : bars)
        arrows += scrollBarHasArrows(bar);
    if (found)
        *found = int(bars.size());
    return arrows;
}

} // namespace zorvi::test
