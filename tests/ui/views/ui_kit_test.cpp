/*
 * Drives the switcher, dock, settings toggle and disclosure by clicks and keys, and reads the
 * result from their callbacks, accessibility interfaces and rendered pixels. Kit supplies the
 * theme and a shown, active window; a widget passed to add is laid out by the time it is returned.
 * Selection and toggle values belong to the caller: a tap only reports, and the test passes the
 * new value back. Icons and labels are instead compared with a plain Qt rendering or a plain
 * QLabel put through the same steps.
 */
#include "app/ui/views/Icons.h"
#include "app/ui/views/Labels.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/UiKit.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QGlyphRun>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorvi;

namespace {

// The theme source is declared before the window, so it is destroyed after the window and the
// widgets in it that were given a reference to it.
struct Kit {
    ThemeSource themes{true};
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    Kit() {
        themes.setAnimated(false);
        window.resize(600, 400);
    }
    template <typename W>
    W *add(W *w) {
        // Adding to the layout makes the window the owner. Showing, activating and running events
        // then gives the widget its geometry and lets it take the focus, which clicks at its
        // centre and focus checks rely on.
        layout->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        return w;
    }
};

void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

QAccessible::State accessibleState(QWidget *w) {
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    EXPECT_NE(i, nullptr);
    // A missing interface fails the test but does not stop it; the default state returned has no
    // flag set.
    return i ? i->state() : QAccessible::State();
}

QString accessibleName(QWidget *w) {
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    // Without an interface the name is empty, so a comparison with an expected name fails instead
    // of crashing.
    return i ? i->text(QAccessible::Name) : QString();
}

QAccessible::Role accessibleRole(QWidget *w) {
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->role() : QAccessible::NoRole;
}

std::vector<ZorviOption<QString>> panes() {
    return {{"html", "HTML", "code"}, {"css", "CSS", "palette"}, {"js", "JS", "bolt"}};
}

TEST(ZorviSwitcher, marksTheSegmentWhoseValueIsSelected) {
    struct Case {
        QString selected;
        int index;
    };
    // The value "python" is not among the options, so its index is -1 and the inner loop expects
    // no segment to be marked. With "js" only segment 2 may be.
    for (const Case &c : {Case{"html", 0}, Case{"js", 2}, Case{"python", -1}}) {
        Kit kit;
        auto *sw = kit.add(new ZorviSwitcher<QString>(kit.themes, panes(), c.selected, {}));
        EXPECT_EQ(sw->selectedIndex(), c.index);
        for (int i = 0; i < sw->count(); ++i) {
            EXPECT_EQ(sw->segment(i)->isSelected(), i == c.index);
            EXPECT_EQ(accessibleState(sw->segment(i)).selected, i == c.index);
            // A page tab is selected, not checked.
            EXPECT_FALSE(accessibleState(sw->segment(i)).checked);
        }
    }
}

TEST(ZorviSwitcher, tappingReportsTheValueAndLeavesTheSelectionToTheOwner) {
    Kit kit;
    QStringList reported;
    auto *sw = kit.add(new ZorviSwitcher<QString>(kit.themes, panes(), "python",
                                                  [&](const QString &v) { reported << v; }));
    click(sw->segment(1));
    // The tap has reported "css", yet nothing is marked: only setSelected moves the selection.
    EXPECT_EQ(sw->selectedIndex(), -1); // the owner has not passed a new value yet
    sw->setSelected("css");
    // Tapping the segment already selected reports again, hence the two equal entries below.
    click(sw->segment(1)); // the selected one again
    EXPECT_EQ(reported, (QStringList{"css", "css"}));
    EXPECT_EQ(sw->selectedIndex(), 1);
}

TEST(ZorviSwitcher, segmentsAreNamedPageTabsOperableByKeyboard) {
    Kit kit;
    QStringList reported;
    auto *sw = kit.add(new ZorviSwitcher<QString>(kit.themes, panes(), "html", [&](const QString &v) { reported << v; }));
    EXPECT_EQ(accessibleRole(sw), QAccessible::PageTabList);
    EXPECT_EQ(accessibleRole(sw->segment(0)), QAccessible::PageTab);
    EXPECT_EQ(accessibleName(sw->segment(2)), "JS");
    // The arrow moves the focus without reporting, while Space and Return report the focused
    // segment. Right, Space gives "css"; Right, Return gives "js"; "html" is absent although its
    // segment had the focus first.
    sw->segment(0)->setFocus();
    QTest::keyClick(sw->segment(0), Qt::Key_Right);
    EXPECT_TRUE(sw->segment(1)->hasFocus());
    QTest::keyClick(sw->segment(1), Qt::Key_Space);
    QTest::keyClick(sw->segment(1), Qt::Key_Right);
    QTest::keyClick(sw->segment(2), Qt::Key_Return);
    EXPECT_EQ(reported, (QStringList{"css", "js"}));
    // The press action of the accessibility interface taps too.
    QAccessible::queryAccessibleInterface(sw->segment(0))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(reported.last(), "html");
}

TEST(ZorviSwitcher, aNewSelectionKeepsTheSegmentWidgets) {
    Kit kit;
    auto *sw = kit.add(new ZorviSwitcher<QString>(kit.themes, panes(), "html", {}));
    QWidget *first = sw->segment(0);
    first->setFocus();
    // Equal options and then a new selection must reuse the widgets. Rebuilt segments would lose
    // the keyboard focus, so both the pointer and the focus are checked.
    sw->setOptions(panes());
    sw->setSelected("css");
    EXPECT_EQ(sw->segment(0), first);
    EXPECT_TRUE(first->hasFocus());
}

QColor pixelAt(QWidget *w, QPoint p) {
    // The image has one pixel per widget unit, so p can be given in widget coordinates, and
    // whatever the widget leaves unpainted stays transparent black.
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w->render(&image, {}, {}, QWidget::DrawChildren); // the item alone, without the window behind it
    return image.pixelColor(p);
}

TEST(ZorviDock, fiveLabelsGiveFiveEqualItemsWithTheSelectedOneFilled) {
    Kit kit;
    const QStringList labels{"Domů", "Kurzy", "Arena", "Projekty", "Účet"};
    QList<int> reported;
    auto *dock = kit.add(new ZorviDock(kit.themes, 3, labels, {"dashboard", "school", "emoji_events", "folder", "person"},
                                       [&](int i) { reported << i; }));
    // The new width takes effect only once events have run; the item widths and sampled points
    // depend on it.
    kit.window.resize(700, 400);
    QApplication::processEvents();
    // This must stop the test on a wrong count, because the loops below index five items.
    ASSERT_EQ(dock->count(), 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_NEAR(dock->item(i)->width(), dock->item(0)->width(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(accessibleName(dock->item(i)), labels[i]);
        EXPECT_EQ(accessibleState(dock->item(i)).selected, i == 3);
        // The box behind the icon: the gradient's light tones only on the selected item.
        const QColor c = pixelAt(dock->item(i), QPoint(dock->item(i)->width() / 2 - 24, 20));
        // Lightness runs from 0 to 255. An unpainted pixel is transparent black with lightness 0,
        // so it falls on the dark side of the threshold.
        EXPECT_EQ(c.lightness() > 150, i == 3) << i << " " << c.name().toStdString();
    }
    // Item 3 is the selected one and still reports; the dock leaves it to the owner to ignore a
    // repeated choice.
    click(dock->item(3));
    click(dock->item(0));
    EXPECT_EQ(reported, (QList<int>{3, 0}));
}

TEST(ZorviSegment, painterDrawsTheGradientOnlyWhenSelected) {
    const Theme t = zorviTheme(false);
    for (qreal selection : {0.0, 1.0}) {
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        ZorviSegment::paintSegment(p, QRectF(0, 0, 200, 40), t, {"", "", selection});
        p.end();
        // The samples lie 20 pixels from either end of the 200 pixel width, at mid height, where
        // the two ends of the gradient differ clearly.
        const QColor left = image.pixelColor(20, 20), right = image.pixelColor(180, 20);
        if (selection == 0) {
            EXPECT_EQ(left.alpha(), 0);
        } else {
            // Left towards the light violet, right towards the light blue.
            EXPECT_GT(left.red(), right.red());
            const QColor violet(0xFFBDA8FF);
            // The differences of the three channels are added up, which leaves room for the
            // gradient having moved on a little by this point. The violet is (189, 168, 255); a
            // pixel of (180, 175, 255) would give 9 + 7 + 0 = 16 and pass.
            EXPECT_LT(qAbs(left.red() - violet.red()) + qAbs(left.green() - violet.green()) +
                          qAbs(left.blue() - violet.blue()),
                      40);
        }
    }
}

TEST(ZorviSettingToggle, tappingReportsTheOppositeValue) {
    for (bool value : {true, false}) {
        Kit kit;
        QList<bool> reported;
        auto *toggle = kit.add(new ZorviSettingToggle(kit.themes, "dark_mode", "Tmavý režim",
                                                      "Přizpůsobit vzhled aplikace", value,
                                                      [&](bool v) { reported << v; }));
        EXPECT_EQ(accessibleRole(toggle), QAccessible::Button);
        EXPECT_EQ(accessibleName(toggle), "Tmavý režim");
        EXPECT_EQ(accessibleState(toggle).checked, value);
        click(toggle);
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        // Starting from true, the click and the Space key both report false. A toggle that flipped
        // itself on the click would report true the second time.
        EXPECT_EQ(reported, (QList<bool>{!value, !value})); // no state of its own
        toggle->setValue(!value);
        EXPECT_EQ(accessibleState(toggle).checked, !value);
    }
}

TEST(ZorviSettingToggle, knobMovesToTheRightWhenOn) {
    Kit kit;
    // Kit turns animation off, so it is turned on again here to send the knob through its timed
    // move.
    kit.themes.setAnimated(true);
    auto *toggle = kit.add(new ZorviSettingToggle(kit.themes, "dark_mode", "T", "S", false, {}));
    EXPECT_EQ(toggle->position(), 0);
    toggle->setValue(true);
    QTest::qWait(250); // the 180 ms animation
    // The position runs from 0 (off) to 1 (on), and the end must be reached exactly, not just
    // approached.
    EXPECT_EQ(toggle->position(), 1);
}

TEST(ZorviDisclosure, startsClosedAndTogglesWithItsHeader) {
    Kit kit;
    auto *field = new QLineEdit;
    auto *d = kit.add(new ZorviDisclosure(kit.themes, "tune", "Pokročilá nastavení", "Připojení k serveru", {field}));
    EXPECT_FALSE(d->isOpen());
    // The field is in the disclosure from the start but hidden, so its contents can exist before
    // the first opening.
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(accessibleName(d->header()), "Pokročilá nastavení");
    EXPECT_TRUE(accessibleState(d->header()).collapsed);
    // Closed: Tab from the header does not reach the hidden field.
    d->header()->setFocus();
    QTest::keyClick(d->header(), Qt::Key_Tab);
    EXPECT_FALSE(field->hasFocus());

    click(d->header());
    // Opening may take time, so the event loop runs before the field's visibility and width are
    // read.
    QTest::qWait(250);
    EXPECT_TRUE(d->isOpen());
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->width(), d->body()->width() - 24);
    EXPECT_TRUE(accessibleState(d->header()).expanded);
    field->setFocus();
    EXPECT_TRUE(field->hasFocus());

    d->header()->setFocus();
    QTest::keyClick(d->header(), Qt::Key_Space);
    // Both checks come before the wait: on closing, the state and the field's visibility change at
    // once, and only the height is given time to settle.
    EXPECT_FALSE(d->isOpen());
    EXPECT_FALSE(field->isVisible());
    QTest::qWait(250);
    // Fully closed, the body takes up no height at all.
    EXPECT_EQ(d->height(), d->header()->height());
}

TEST(ZorviDisclosure, aNewDisclosureIsClosedWhateverTheOldOneWas) {
    Kit kit;
    auto *first = kit.add(new ZorviDisclosure(kit.themes, "tune", "A", "B", {new QLineEdit}));
    // The first one is open when it is deleted. The second has the same icon and texts, so an open
    // state remembered under any of these would show up here.
    first->setOpen(true);
    delete first;
    auto *second = kit.add(new ZorviDisclosure(kit.themes, "tune", "A", "B", {new QLineEdit}));
    EXPECT_FALSE(second->isOpen());
}

TEST(Icons, ligatureNamesBecomeOneGlyphOfTheIconFont) {
    ASSERT_TRUE(loadIconFont());
    for (const char *name : {"dashboard", "school", "emoji_events", "folder_copy", "person", "auto_awesome",
                                     "rocket_launch", "local_fire_department", "expand_more"}) {
        // The name is shaped as ordinary text in the icon font, which is where a ligature replaces
        // the letters by a single glyph.
        QTextLayout layout(QString::fromLatin1(name), iconFont(24));
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const auto runs = layout.glyphRuns();
        // One run means that a single font covered the whole name. It must be exactly one before
        // runs[0] is read.
        ASSERT_EQ(runs.size(), 1) << name;
        // Without the ligature "school" would come out as six glyphs, one for each letter.
        EXPECT_EQ(runs[0].glyphIndexes().size(), 1) << name;
        // A font substituted by Qt could also give a single run, so the family is checked too.
        EXPECT_EQ(runs[0].rawFont().familyName(), "Material Icons") << name;
    }
}

// Icons are drawn from their glyph through one engine of the icon font; the
// picture must be the one the name drawn as text at that size gives.
TEST(Icons, aGlyphIconLooksAsItsNameDrawnInTheIconFontAtThatSize) {
    ASSERT_TRUE(loadIconFont());
    const QColor ink(20, 90, 200);
    for (qreal ratio : {1.0, 2.0}) {
        for (int side : {11, 18, 20, 24, 26, 40}) {
            for (const char *name : {"dashboard", "code", "emoji_events", "expand_more", "auto_awesome"}) {
                // The fractional left edge also tests placement off the pixel grid. For side 24
                // the rectangle is 31 by 24 and ends at (34.5, 26), inside a picture of 36 by 30.
                const QRectF rect(3.5, 2, side + 7, side); // wider than tall: centred across
                // Both pictures share the canvas, the scale and the hints, so a difference can
                // only come from the way the icon is drawn.
                auto picture = [&](bool asText) {
                    QImage image((QSizeF(side + 12, side + 6) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                    // The image is allocated in device pixels, 72 by 60 for side 24 at ratio 2.
                    // Setting the ratio lets the painter work in the same logical coordinates at
                    // either scale.
                    image.setDevicePixelRatio(ratio);
                    image.fill(Qt::white);
                    QPainter p(&image);
                    p.setRenderHint(QPainter::TextAntialiasing);
                    if (asText) {
                        p.setFont(iconFont(side));
                        p.setPen(ink);
                        p.drawText(rect, Qt::AlignCenter, QString::fromLatin1(name));
                    } else {
                        paintIcon(p, rect, QString::fromLatin1(name), ink);
                    }
                    return image;
                };
                const QImage glyph = picture(false), text = picture(true);
                int inked = 0, differing = 0;
                for (int y = 0; y < text.height(); ++y)
                    for (int x = 0; x < text.width(); ++x) {
                        const QRgb a = glyph.pixel(x, y), b = text.pixel(x, y);
                        // Ink is counted in the text picture alone: a pixel that is not pure
                        // white, including the faint ones at the edges.
                        inked += b != qRgb(255, 255, 255);
                        const int d = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                                           qAbs(qBlue(a) - qBlue(b)));
                        // A pixel counts as different when its worst channel is off by more than
                        // 48 of 255, so slight changes in edge smoothing pass.
                        differing += d > 48;
                    }
                // Two blank pictures would agree perfectly, so the reference must first be shown
                // to hold some ink.
                EXPECT_GT(inked, side) << name << " " << side << "@" << ratio;
                // At most one differing pixel per 50 inked ones is allowed, rounded down: 1000
                // inked pixels allow 20, and fewer than 50 allow none.
                EXPECT_LE(differing, inked / 50) << name << " " << side << "@" << ratio;
            }
        }
    }
}

} // namespace

// A wrapped label keeps the heights it worked out for a width; after each
// change that moves its lines it must give what a plain QLabel given the
// same changes gives.
TEST(Labels, aWrappedLabelsHeightForAWidthFollowsEveryChangeThatMovesItsLines) {
    const QString text = QStringLiteral("Postup a sestup se vyhodnocují až po skončení týdne. Při 30 hráčích "
                                        "postupuje 10 a sestupuje 5.");
    QWidget window;
    // The layout lives on the stack and is declared after its window, so it is destroyed first and
    // the window does not delete it a second time.
    QVBoxLayout column(&window);
    QLabel *label = makeLabel(&window, text);
    auto *reference = new QLabel(text, &window);
    // A QLabel otherwise guesses from its text whether it is rich text; fixing the format keeps
    // the reference to plain text layout.
    reference->setTextFormat(Qt::PlainText);
    for (QLabel *l : {label, reference}) {
        l->setWordWrap(true);
        column.addWidget(l);
    }
    window.resize(400, 600);
    window.show();
    QApplication::processEvents();
    // The changes pile up: each is applied on top of those before it, so their order is part of
    // the test. "nothing" checks the starting state.
    const std::vector<std::pair<const char *, std::function<void(QLabel &)>>> changes = {
        {"nothing", [](QLabel &) {}},
        {"a longer text", [&](QLabel &l) { setLabelText(&l, text + text); }},
        {"a shorter text", [](QLabel &l) { setLabelText(&l, QStringLiteral("Krátce.")); }},
        {"the text again", [&](QLabel &l) { setLabelText(&l, text); }},
        {"a larger font", [](QLabel &l) { l.setFont(Theme::font(22, 700)); }},
        {"an indent", [](QLabel &l) { l.setIndent(40); }},
        {"a margin", [](QLabel &l) { l.setMargin(12); }},
        {"contents margins", [](QLabel &l) { l.setContentsMargins(30, 4, 30, 4); }},
        {"a frame", [](QLabel &l) { l.setFrameShape(QFrame::Box); }},
        {"a thicker frame", [](QLabel &l) { l.setLineWidth(5); }},
        {"a minimum width", [](QLabel &l) { l.setMinimumWidth(320); }},
        {"no wrapping", [](QLabel &l) { l.setWordWrap(false); }},
        {"wrapping again", [](QLabel &l) { l.setWordWrap(true); }},
    };
    for (const auto &[what, change] : changes) {
        change(*label);
        change(*reference);
        QApplication::processEvents();
        // The two widths alternate and come round twice, so a height kept for one width must not
        // be given for the other, and the second round may be answered from what was kept.
        for (const int width : {120, 260, 120, 260}) {
            EXPECT_EQ(label->heightForWidth(width), reference->heightForWidth(width)) << what << ", width " << width;
            EXPECT_EQ(label->heightForWidth(width), reference->heightForWidth(width)) << what << ", again " << width;
        }
    }
}

// A label of one plain line measures itself once; its size and minimum size
// must stay what a new QLabel given the same changes measures (a new one
// each time: QLabel keeps its own sizes past a new minimum size).
TEST(Labels, aOneLineLabelsSizesFollowEveryChangeAsAPlainLabelsDo) {
    const QString text = QStringLiteral("Skupina: 2/30 • Obnova v pondělí 00:00 UTC");
    // These pile up as well. A setting that would hide the effect of later ones has to come late
    // or be undone, as the minimum width of 900 is by the minimum size that follows it.
    const std::vector<std::pair<const char *, std::function<void(QLabel &)>>> changes = {
        {"nothing", [](QLabel &) {}},
        {"another figure", [](QLabel &l) { setLabelText(&l, QStringLiteral("Skupina: 11/30 • Obnova v pondělí 00:00 UTC")); }},
        {"no text", [](QLabel &l) { setLabelText(&l, QString()); }},
        {"two lines and a tab", [](QLabel &l) { setLabelText(&l, QStringLiteral("Řádek\tjedna\nŘádek dvě, delší")); }},
        {"a larger font", [](QLabel &l) { l.setFont(Theme::font(22, 800)); }},
        {"an indent", [](QLabel &l) { l.setIndent(40); }},
        {"centred", [](QLabel &l) { l.setAlignment(Qt::AlignCenter); }},
        {"right and bottom", [](QLabel &l) { l.setAlignment(Qt::AlignRight | Qt::AlignBottom); }},
        {"a margin", [](QLabel &l) { l.setMargin(7); }},
        {"contents margins", [](QLabel &l) { l.setContentsMargins(11, 3, 5, 9); }},
        {"no indent but a frame", [](QLabel &l) {
             // With a negative indent QLabel works out its own: none without a frame, and one
             // taken from the font with a frame. Hence the two are set together.
             l.setIndent(-1);
             l.setFrameShape(QFrame::Box);
         }},
        {"a thicker frame", [](QLabel &l) { l.setLineWidth(4); }},
        {"a minimum width", [](QLabel &l) { l.setMinimumWidth(900); }},
        {"a minimum height", [](QLabel &l) { l.setMinimumSize(0, 90); }},
        {"right to left", [](QLabel &l) { l.setLayoutDirection(Qt::RightToLeft); }},
        {"selectable", [](QLabel &l) { l.setTextInteractionFlags(Qt::TextSelectableByMouse); }},
        {"wrapped", [](QLabel &l) { l.setWordWrap(true); }},
    };
    QWidget window;
    QVBoxLayout column(&window);
    QLabel *label = makeLabel(&window, text);
    column.addWidget(label);
    window.show();
    QApplication::processEvents();
    // The index is needed because the reference replays the list up to this step: at step 3 it
    // goes through changes 0 to 3, while the label under test gets only change 3.
    for (std::size_t step = 0; step < changes.size(); ++step) {
        const auto &[what, change] = changes[step];
        change(*label);
        QLabel reference(text);
        reference.setTextFormat(Qt::PlainText);
        for (std::size_t done = 0; done <= step; ++done)
            changes[done].second(reference);
        QApplication::processEvents();
        EXPECT_EQ(label->sizeHint(), reference.sizeHint()) << what;
        EXPECT_EQ(label->minimumSizeHint(), reference.minimumSizeHint()) << what;
        // Asking again after the minimum size was computed checks that the size hint still holds
        // when it is given a second time.
        EXPECT_EQ(label->sizeHint(), reference.sizeHint()) << what << ", again";
    }
}
