#pragma once

// The wrapper around the ready shell. It knows a version text and a generation
// counter, takes part in the application's lifecycle notifications
// (QGuiApplication::applicationStateChanged) while it lives and leaves them
// when it ends. It shows no notice and asks no service.

#include "app/ui/views/Ui.h"

#include <QMetaObject>

namespace zorvi {

class ZorviUpdateGate : public Screen {
    Q_OBJECT
public:
    // Takes ownership of the child (the AppShell).
    ZorviUpdateGate(const Ui &ui, QWidget *child, QWidget *parent = nullptr);
    ~ZorviUpdateGate() override;

    QWidget *child() const { return m_child; }
    void refresh() override; // forwards to the child
    QString versionText() const { return m_version; }
    int generation() const { return m_generation; }
    bool observesLifecycle() const { return bool(m_lifecycle); }

private:
    QWidget *m_child;
    QString m_version = QStringLiteral("0.0.0");
    int m_generation = 0;
    QMetaObject::Connection m_lifecycle;
};

} // namespace zorvi
