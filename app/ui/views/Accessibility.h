#pragma once

// What the screens tell assistive technology beyond Qt's defaults, and the
// keyboard rules that every group of controls shares.
//
//   setAccessibleRole(tab, QAccessible::PageTab);   // before anything asks for it
//   setAccessibleSelected(tab, true);               // reported, and the change told
//   setAccessibleExpanded(hintButton, shown);
//   announce(resultsBox, "Skvěle! Úkol splněn.");  // a live region says the text
//
// Accessibility events of widgets that are not shown (the pages under the top
// one, hidden tabs) never reach assistive technology: a screen reader hears
// what is on the screen only.

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace zorvi {

// Installs the application's accessibility rules once (interfaces for the
// roles below, the filter for hidden widgets).
void installAccessibilityRules();

// Reports `w` with `role` instead of its class's. A button keeps its press
// action and text as its name; as a page tab or a list item its selection is
// reported (a checkable button's checked state unless told otherwise), as a
// radio button or a check box its checked state. Call it before anything
// asks for the widget's interface (in the constructor).
void setAccessibleRole(QWidget *w, QAccessible::Role role);

// The selection of a page tab or an item; a change is told.
void setAccessibleSelected(QWidget *w, bool selected);

// A button that shows and hides a part ("Nápověda"): expandable, expanded or
// collapsed; a change is told.
void setAccessibleExpanded(QWidget *w, bool expanded);

// Says `text` through assistive technology: `region` is a live region (an
// alert) that takes the text as its name and reports itself shown.
void announce(QWidget *region, const QString &text);

// Puts the Tab stops inside `subtree` (in the order of the widget tree, which
// is the order they are shown in) right after `before` in the Tab order.
// Widgets made later (a mini test opened, new puzzle tiles) otherwise come
// after everything else in the window.
void followInTabOrder(QWidget *before, QWidget *subtree);

// Moves the focus on for the learner (to the neighbour of a removed item, to
// what comes next): with its ring when the learner was on the keyboard.
void handFocusTo(QWidget *to, bool byKeyboard);

// Whether the focus is where it is because of a key (Tab, arrows, Enter).
bool focusFromKeyboard();

// One Tab stop for a group of items (tabs, segments of a switcher, radio
// chips): Tab reaches the current item, the arrow keys (and Home, End) move
// the focus among the items, and Enter or Space choose the focused one.
class RovingFocus : public QObject {
public:
    explicit RovingFocus(QObject *parent) : QObject(parent) {}
    void setItems(const QList<QWidget *> &items);
    // The item Tab reaches (the selected one); -1 or out of range: the first.
    void setCurrent(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_items;
    int m_current = 0;
};

} // namespace zorvi
