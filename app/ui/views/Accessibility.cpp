/*
 * Decides what assistive technology learns about the widgets, and holds the keyboard focus
 * helpers. Roles and states are stored as dynamic properties on the widget; rulesFactory picks an
 * interface class from the widget's type or its role property, and that interface reads the state
 * properties when asked. Setters store a value first and then send an event, which tellShownOnly
 * drops for most events of hidden widgets. The rules are installed once, on the first
 * setAccessibleRole or by a direct call. RovingFocus makes a group of widgets a single Tab stop
 * with arrow keys inside it.
 */
#include "app/ui/views/Accessibility.h"

#include "app/ui/views/PageStack.h"
#include "app/ui/views/Ui.h"
#include "app/ui/views/Widgets.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace zorvi {

namespace {

// A missing property differs from a false one: state() and rulesFactory test isValid() to tell
// "never set" from a stored value.
const char *const roleKey = "zorviAccessibleRole";
const char *const selectedKey = "zorviAccessibleSelected";
const char *const expandedKey = "zorviAccessibleExpanded";

// A widget with a role of our choosing; buttons keep their name and press.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget *w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    // Null when the widget is not a button, so callers check it before use.
    QAbstractButton *button() const { return qobject_cast<QAbstractButton *>(widget()); }

    QString text(QAccessible::Text t) const override {
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && own.isEmpty() && button())
            return button()->text();
        return own;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant selected = widget()->property(selectedKey);
        const QAccessible::Role r = role();
        // An explicit selected property wins over the button's checked state and also makes a
        // widget of another role selectable. A checkable button that takes this branch reports
        // selected, not checked.
        if (r == QAccessible::PageTab || r == QAccessible::ListItem || selected.isValid()) {
            s.selectable = true;
            s.selected = selected.isValid() ? selected.toBool() : button() && button()->isChecked();
        } else if (button() && (button()->isCheckable() || r == QAccessible::RadioButton || r == QAccessible::CheckBox)) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        if (r == QAccessible::Dialog)
            s.modal = true;
        // Without the property the widget is neither expanded nor collapsed, so a reader does not
        // offer to open it.
        const QVariant expanded = widget()->property(expandedKey);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !s.expanded;
        }
        return s;
    }

    // A button offers press alone; doAction still passes other action names on to the base class.
    QStringList actionNames() const override {
        if (button())
            return {QAccessibleActionInterface::pressAction()};
        return QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override {
        if (button() && action == QAccessibleActionInterface::pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A progress bar with its value in per cent.
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(ProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
    ProgressBar *bar() const { return static_cast<ProgressBar *>(widget()); }
    // The cast matters: the caller gets a void pointer and uses it as a QAccessibleValueInterface,
    // so it must point at that base and not at the start of the object.
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        // Treats the bar's value as a fraction: 0.456 reads as "46 %", and currentValue gives 46
        // on the scale 0 to 100.
        if (t == QAccessible::Value)
            return QString::number(qRound(bar()->value() * 100)) + QStringLiteral(" %");
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return qRound(bar()->value() * 100); }
    void setCurrentValue(const QVariant &) override {} // shows progress, takes no input
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }
};

// The page stack: while a modal dialog is open, the pages behind it are out
// of the tree, so that a screen reader finds only the dialog (and a notice).
class StackAccessible : public QAccessibleWidget {
public:
    explicit StackAccessible(QWidget *stack) : QAccessibleWidget(stack, QAccessible::Pane) {}

    QList<QWidget *> shownChildren() const {
        QList<QWidget *> all, modal;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (!w || w->isWindow())
                continue;
            all.append(w);
            // A child without the property gives 0, which matches neither role below.
            const int role = w->property(roleKey).toInt();
            if (w->isVisible() && (role == QAccessible::Dialog || role == QAccessible::AlertMessage))
                modal.append(w);
        }
        // A visible notice alone does not hide the pages; it takes a visible dialog. Then the
        // dialogs and notices remain, otherwise all child widgets count.
        const bool dialogOpen = std::any_of(modal.begin(), modal.end(), [](QWidget *w) {
            return w->property(roleKey).toInt() == QAccessible::Dialog;
        });
        return dialogOpen ? modal : all;
    }
    int childCount() const override { return int(shownChildren().size()); }
    // Indexes refer to the filtered list, which is worked out anew at every call, so childCount,
    // child and indexOfChild agree as dialogs open and close. While a dialog is open, indexOfChild
    // gives -1 for a page behind it.
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> shown = shownChildren();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child ? int(shownChildren().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }
};

// Returning null lets Qt go on to its other factories. The type tests come first, so a progress
// bar or page stack keeps its own interface even if it has a role property.
QAccessibleInterface *rulesFactory(const QString &, QObject *object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (auto *bar = qobject_cast<ProgressBar *>(w))
        return new ProgressAccessible(bar);
    if (qobject_cast<PageStack *>(w))
        return new StackAccessible(w);
    const QVariant role = w->property(roleKey);
    if (role.isValid())
        return new RoleAccessible(w, QAccessible::Role(role.toInt()));
    return nullptr;
}

// Events that keep the tree's shape right are told even for hidden widgets;
// everything else of a widget that is not shown is not.
bool toldWhileHidden(QAccessible::Event type) {
    switch (type) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ObjectReorder:
    case QAccessible::ParentChanged:
        return true;
    default:
        return false;
    }
}

// The handler that was installed before tellShownOnly, or null if there was none.
QAccessible::UpdateHandler platformHandler = nullptr;

void tellShownOnly(QAccessibleEvent *event) {
    QObject *object = event->object();
    if (object && object->isWidgetType() && !static_cast<QWidget *>(object)->isVisible() &&
        !toldWhileHidden(event->type()))
        return;
    if (platformHandler) {
        platformHandler(event);
        return;
    }
    // Without a handler the event goes to the platform's bridge.
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    // tellShownOnly is taken out for this one call; with it in place, updateAccessibility would
    // call it again without end.
    QAccessible::updateAccessibility(event);
    // Put back so that the next event is filtered too.
    QAccessible::installUpdateHandler(installed);
}

void tell(QWidget *w, QAccessible::Event type) {
    QAccessibleEvent event(w, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// The static initialiser runs once however often this is called. A second installation would store
// tellShownOnly as platformHandler, and it would then forward events to itself.
void installAccessibilityRules() {
    static const bool installed = [] {
        QAccessible::installFactory(rulesFactory);
        platformHandler = QAccessible::installUpdateHandler(tellShownOnly);
        return true;
    }();
    (void)installed;
}

void setAccessibleRole(QWidget *w, QAccessible::Role role) {
    installAccessibilityRules();
    // Must be set before the query below, because rulesFactory reads it when the query creates an
    // interface.
    w->setProperty(roleKey, int(role));
    // While a screen reader listens, what the widget told as it was being
    // built (its text, say) made an interface of its class already: that one goes.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(w);
    // Once the old interface is deleted, the next query goes through rulesFactory and finds the
    // role.
    if (made && !dynamic_cast<RoleAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setAccessibleSelected(QWidget *w, bool selected) {
    const QVariant before = w->property(selectedKey);
    w->setProperty(selectedKey, selected);
    // The first call reports even a false, since no value was stored before; later calls report
    // only a change.
    if (before.isValid() && before.toBool() == selected)
        return;
    tell(w, selected ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
}

void setAccessibleExpanded(QWidget *w, bool expanded) {
    const QVariant before = w->property(expandedKey);
    w->setProperty(expandedKey, expanded);
    if (before.isValid() && before.toBool() == expanded)
        return;
    // The flags name which states changed, not their new values. Both are set because expanded and
    // collapsed flip together; the reader gets the values from state().
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

void announce(QWidget *region, const QString &text) {
    // The name carries the text; "shown" makes a screen reader speak the alert.
    region->setAccessibleName(text);
    // For a hidden region only the name is kept and no event is sent from here.
    if (region->isVisible())
        tell(region, QAccessible::ObjectShow);
}

// Chains the subtree's Tab stops after `before`, parents ahead of their children and siblings in
// child order. With stops a and b the order becomes before, a, b.
void followInTabOrder(QWidget *before, QWidget *subtree) {
    QWidget *previous = before;
    const std::function<void(QWidget *)> walk = [&](QWidget *w) {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w != before) {
            QWidget::setTabOrder(previous, w);
            // Moving on is what keeps the order: linking each widget to `before` would put the
            // later ones first.
            previous = w;
        }
        for (QObject *child : w->children())
            if (auto *c = qobject_cast<QWidget *>(child); c && !c->isWindow())
                walk(c);
    };
    walk(subtree);
}

// The reason tells the widget whether focus came by keyboard. focusFromKeyboard looks at the
// widget focused now, so ask it before moving focus.
void handFocusTo(QWidget *to, bool byKeyboard) {
    if (to)
        to->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

bool focusFromKeyboard() {
    const QWidget *focus = QApplication::focusWidget();
    return focus && showsFocusRing(focus);
}

// ---- RovingFocus

void RovingFocus::setItems(const QList<QWidget *> &items) {
    // Items dropped from the group must stop sending their keys here; those already deleted have
    // become null pointers.
    for (const QPointer<QWidget> &old : m_items)
        if (old)
            old->removeEventFilter(this);
    m_items.clear();
    for (QWidget *w : items) {
        w->installEventFilter(this);
        m_items.append(w);
    }
    // Keeps the index across a new list: with 4 current and only three items left, setCurrent
    // falls back to 0.
    setCurrent(m_current);
}

void RovingFocus::setCurrent(int index) {
    m_current = index >= 0 && index < m_items.size() ? index : 0;
    // Only the current item is reached by Tab; the others still take focus from a click or from
    // the arrow keys below.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i])
            m_items[i]->setFocusPolicy(i == m_current ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RovingFocus::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is ignored because arrow keys can carry it; with Ctrl, Shift or Alt held the
    // key goes on to the widget.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Positions count only items that can take focus now, so arrows skip hidden and disabled ones.
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &w : m_items)
        if (w && w->isVisible() && w->isEnabled())
            shown.append(w);
    const qsizetype at = shown.indexOf(static_cast<QWidget *>(watched));
    if (at < 0 || shown.isEmpty())
        return false;
    qsizetype to;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Adding the size before subtracting avoids a negative remainder: from 0 of 4 this gives
        // 3, and Right from 3 gives 0.
        to = (at + shown.size() - 1) % shown.size();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        to = (at + 1) % shown.size();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = shown.size() - 1;
        break;
    default:
        return false;
    }
    // Moves focus only; the group's Tab stop changes when setCurrent is called.
    shown[to]->setFocus(Qt::TabFocusReason);
    // Consumes the key, so the focused widget does not act on it as well.
    return true;
}

} // namespace zorvi
