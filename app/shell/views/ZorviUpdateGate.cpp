#include "app/shell/views/ZorviUpdateGate.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace zorvi {

ZorviUpdateGate::ZorviUpdateGate(const Ui &ui, QWidget *child, QWidget *parent) : Screen(ui, parent), m_child(child) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
    setFocusProxy(child);
    // Observed, with no reaction of its own.
    m_lifecycle = connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState) {});
}

ZorviUpdateGate::~ZorviUpdateGate() {
    ++m_generation; // work started earlier can tell that the gate is gone
    QObject::disconnect(m_lifecycle);
}

void ZorviUpdateGate::refresh() {
    if (auto *screen = qobject_cast<Screen *>(m_child))
        screen->refresh();
}

} // namespace zorvi
