// A tiny application library for the runtime and host tests. It records what
// reached it and when it painted, as JSON lines, to the file named by
// ZORVI_TEST_APP_RECORD; ZORVI_TEST_APP_FIRST_PAINT_MS makes its first frame
// take that long; with ZORVI_TEST_APP_NO_ROOT set it makes no root view, and
// with ZORVI_TEST_APP_HOLD_FIRST_FRAME set its root holds its first frame
// until someone clears the property.

#include "runtime/zorvi_app_entry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void record(QJsonObject line) {
    const QByteArray path = qgetenv("ZORVI_TEST_APP_RECORD");
    if (path.isEmpty())
        return;
    line.insert(QStringLiteral("t"), double(steadyNs()));
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        file.flush();
    }
}

class TestRoot : public QWidget {
public:
    TestRoot() {
        setObjectName(QStringLiteral("testAppRoot"));
        setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(QStringLiteral("Testovací aplikace"), this);
        label->setObjectName(QStringLiteral("testAppLabel"));
        layout->addWidget(label);
    }
    ~TestRoot() override { record({{QStringLiteral("event"), QStringLiteral("destroyed")}}); }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!painted) {
            const int delay = qEnvironmentVariableIntValue("ZORVI_TEST_APP_FIRST_PAINT_MS");
            if (delay > 0)
                QThread::msleep(delay);
        }
        QPainter(this).fillRect(rect(), QColor(0x2a, 0x1f, 0x5c));
        record({{QStringLiteral("event"), QStringLiteral("painted")},
                {QStringLiteral("first"), !painted},
                {QStringLiteral("windowVisible"), window()->isVisible()},
                {QStringLiteral("width"), width()},
                {QStringLiteral("height"), height()}});
        painted = true;
    }

private:
    bool painted = false;
};

} // namespace

ZORVI_APP_ENTRY(launch) {
    QJsonArray args;
    for (const QString &a : launch->arguments)
        args.append(a);
    record({{QStringLiteral("event"), QStringLiteral("entry")},
            {QStringLiteral("args"), args},
            {QStringLiteral("data"), launch->dataPath},
            {QStringLiteral("assets"), launch->assetsPath},
            {QStringLiteral("icu"), launch->icuDataPath},
            {QStringLiteral("secureStore"), bool(launch->plugins.secureStore)},
            {QStringLiteral("linkOpener"), bool(launch->plugins.linkOpener)},
            {QStringLiteral("webViews"), bool(launch->plugins.webViews)}});
    if (qEnvironmentVariableIsSet("ZORVI_TEST_APP_NO_ROOT"))
        return nullptr;
    auto *root = new TestRoot;
    if (qEnvironmentVariableIsSet("ZORVI_TEST_APP_HOLD_FIRST_FRAME"))
        root->setProperty(ZORVI_APP_HOLD_FIRST_FRAME, true);
    return root;
}
