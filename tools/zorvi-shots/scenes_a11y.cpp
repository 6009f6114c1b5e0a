// The keyboard's focus ring on each kind of control: every control is shown
// focused from the keyboard in turn and pictured, and the pictures are laid
// out side by side on the page background.

#include "tools/zorvi-shots/Scene.h"

#include "app/ui/views/Ui.h"
#include "app/ui/views/UiKit.h"
#include "app/ui/views/Widgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <functional>

namespace zorvi::shots {

namespace {

// A control's picture as it looks with the keyboard's focus.
QPixmap focused(QWidget *control, QWidget *focusTarget, QSize size, const QColor &background) {
    // The frame lives on the stack, and addWidget() makes it the control's parent, so the control
    // is deleted with the frame when this function returns. The grabbed pixmap is a value of its
    // own and outlives both.
    QWidget frame;
    frame.setAutoFillBackground(true);
    QPalette p = frame.palette();
    p.setColor(QPalette::Window, background);
    frame.setPalette(p);
    auto *layout = new QGridLayout(&frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(control);
    frame.resize(size);
    frame.show();
    // A widget gets the focus only while its window is active, so the window is activated first.
    // TabFocusReason is what tells the control that the focus came from the keyboard, and
    // processEvents() lets the pending events be handled before the grab.
    QApplication::setActiveWindow(&frame);
    focusTarget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    return frame.grab();
}

SceneResult focusRingsScene(const SceneContext &ctx) {
    // The controls take this source by reference, so it must exist before the first of them is
    // made. Animation goes off first too, since a picture is grabbed after a single round of
    // events.
    auto themes = std::make_shared<ThemeSource>(ctx.dark);
    themes->setAnimated(false);
    const Theme &t = themes->theme();
    ThemeSource &th = *themes;
    struct Kind {
        QString name;
        std::function<QWidget *()> make;
        QColor background;
    };
    // The entries hold factories, not widgets: a control is made in the loop below, just before
    // its frame adopts it. The lambdas capture locals by reference and so must not be called after
    // this function returns.
    const std::vector<Kind> kinds = {
        {QStringLiteral("Tlačítko"), [&] { return new FilledButton(th, QStringLiteral("Zkontrolovat"), QStringLiteral("check")); },
         t.card},
        {QStringLiteral("Tónové tlačítko"), [&] {
             auto *b = new FilledButton(th, QStringLiteral("Obnovit"), QStringLiteral("refresh"));
             b->setTonal(true);
             return b;
         }, t.card},
        {QStringLiteral("Obrysové tlačítko"), [&] {
             auto *b = new FilledButton(th, QStringLiteral("Přeskočit"));
             b->setOutlined(true);
             return b;
         }, t.card},
        {QStringLiteral("Textové tlačítko"), [&] { return new TextButton(th, QStringLiteral("Zrušit")); }, t.card},
        {QStringLiteral("Ikona"), [&] { return new IconButton(th, QStringLiteral("arrow_back"), QStringLiteral("Zpět")); },
         t.appBar},
        {QStringLiteral("Vybraný segment"), [&] {
             return new ZorviSwitcher<int>(th, {{0, QStringLiteral("HTML"), QStringLiteral("code")},
                                                {1, QStringLiteral("CSS"), QStringLiteral("palette")}}, 0, {});
         }, t.background},
        {QStringLiteral("Karta"), [&] {
             auto *card = new Card(th);
             card->setClickable(true, QStringLiteral("Projekt"));
             card->setMinimumSize(200, 64);
             return card;
         }, t.background},
        {QStringLiteral("Přepínač"), [&] {
             return new ZorviSettingToggle(th, QStringLiteral("dark_mode"), QStringLiteral("Tmavý režim"),
                                           QStringLiteral("Šetří oči večer"), true, {});
         }, t.card},
        {QStringLiteral("Pole"), [&] { return new TextField(th, QStringLiteral("Název projektu")); }, t.card},
    };

    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, t.background);
    page->setPalette(p);
    auto *grid = new QGridLayout(page.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setSpacing(16);
    int i = 0;
    for (const Kind &k : kinds) {
        QWidget *control = k.make();
        // A switcher and a text field are containers: the focus goes to the part inside them that
        // takes the keys, here the first segment or the line edit.
        QWidget *target = control;
        if (auto *sw = qobject_cast<ZorviSwitcherBase *>(control))
            target = sw->segment(0);
        else if (auto *field = qobject_cast<TextField *>(control))
            target = field->lineEdit();
        // Once this returns, control and target point to deleted widgets; only the picture may be
        // used from here on.
        const QPixmap picture = focused(control, target, {300, 90}, k.background);
        auto *caption = new QLabel(k.name, page.get());
        QPalette cp = caption->palette();
        cp.setColor(QPalette::WindowText, t.textMuted);
        caption->setPalette(cp);
        auto *shot = new QLabel(page.get());
        shot->setPixmap(picture);
        // A kind takes two rows of one column, the caption above its picture. For i = 4 that is
        // column 1, caption in row 2 and picture in row 3; the ninth kind (i = 8) ends in column
        // 2, rows 4 and 5.
        grid->addWidget(caption, (i / 3) * 2, i % 3);
        grid->addWidget(shot, (i / 3) * 2 + 1, i % 3);
        ++i;
    }
    SceneResult r;
    r.widget = std::move(page);
    r.size = {1000, 420};
    r.keepAlive = themes;
    return r;
}

// Constructing this object before main() starts puts the scene into the table.
const Registration focusRings{"a11y-focus-rings", &focusRingsScene};

} // namespace

} // namespace zorvi::shots
