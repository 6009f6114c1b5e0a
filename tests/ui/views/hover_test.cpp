/*
 * Grabs pictures of a control before, during and after a synthetic hover and compares them, in a
 * light and in a dark theme. The pointer events go straight to the widget, so the real cursor
 * plays no part. The first picture is the reference for the other two, and the last comparison
 * asks for equal pixels, so theme animation is off before a control is built.
 */
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace zorvi;

namespace {

// Pending events run first, so that showing, layout and requested repaints are done before the
// pixels are taken.
QImage shot(QWidget *w) {
    QApplication::processEvents();
    return w->grab().toImage();
}

void enter(QWidget *w) {
    QEnterEvent e(QPointF(w->rect().center()), QPointF(w->mapToGlobal(w->rect().center())),
                  QPointF(w->mapToGlobal(w->rect().center())));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

} // namespace

// Every painted control shares one hover state: the pointer entering repaints
// it with its hover look, leaving brings the resting look back.
TEST(Hover, paintedControlsShowTheirHoverLookOnlyWhileThePointerIsOver) {
    // The table holds factories because a widget is built anew for each of the two themes.
    const std::vector<std::pair<const char *, std::function<QWidget *(ThemeSource &)>>> controls = {
        {"filled button", [](ThemeSource &t) { return new FilledButton(t, "Uložit", "check"); }},
        {"text button", [](ThemeSource &t) { return new TextButton(t, "Zrušit"); }},
        {"icon button", [](ThemeSource &t) { return new IconButton(t, "close", "Zavřít"); }},
        {"text training button",
         [](ThemeSource &t) { return new TrainingButton(t, TrainingButton::Kind::Text, "Přeskočit"); }},
        {"flat editor button", [](ThemeSource &t) { return new FlatButton(t, "Nápověda", "lightbulb_outline"); }},
        {"clickable card",
         [](ThemeSource &t) {
             auto *card = new Card(t);
             card->setClickable(true, "Karta");
             card->setMinimumSize(120, 60);
             return card;
         }},
    };
    for (bool dark : {false, true}) {
        ThemeSource themes(dark);
        themes.setAnimated(false);
        for (const auto &[name, make] : controls) {
            SCOPED_TRACE(std::string(name) + (dark ? ", dark" : ", light"));
            // Declared inside the loop, the window and the control it owns are destroyed before
            // the ThemeSource the control was given.
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            QWidget *control = make(themes);
            layout->addWidget(control);
            window.resize(300, 120);
            window.show();
            const QImage resting = shot(control);
            enter(control);
            EXPECT_NE(shot(control), resting);
            leave(control);
            EXPECT_EQ(shot(control), resting);
        }
    }
}
