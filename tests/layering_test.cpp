// The application library's folders form layers, and includes only point down:
//   platform -> core -> ui -> learn | training | online -> shell -> (the entry point)
// The three areas in the middle stand side by side and do not include each
// other; within a folder, the widget-free files never include its views/.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <optional>

namespace {

// The layer of a top-level folder of app/; files directly in app/ are the top.
std::optional<int> layerOf(const QString &folder) {
    static const QHash<QString, int> layers = {
        {QStringLiteral("platform"), 0}, {QStringLiteral("core"), 1},     {QStringLiteral("ui"), 2},
        {QStringLiteral("learn"), 3},    {QStringLiteral("training"), 3}, {QStringLiteral("online"), 3},
        {QStringLiteral("shell"), 4},    {QString(), 5},
    };
    const auto it = layers.constFind(folder);
    if (it == layers.constEnd())
        return std::nullopt;
    return *it;
}

struct Place {
    QString folder; // empty for a file directly in app/ (the entry point, which links the views)
    bool view = false;
};

// Where a path below app/ ("learn/views/EditorScreen.h") lives.
Place placeOf(const QString &pathInApp) {
    const QStringList parts = pathInApp.split(QLatin1Char('/'));
    if (parts.size() == 1)
        return {QString(), true};
    return {parts.front(), parts.size() > 2 && parts.at(1) == QLatin1String("views")};
}

// Why the file at `from` may not include `to` (both below app/), or nothing.
QString layeringFault(const QString &from, const QString &to) {
    const Place a = placeOf(from), b = placeOf(to);
    const std::optional<int> la = layerOf(a.folder), lb = layerOf(b.folder);
    if (!la)
        return QStringLiteral("app/%1 has no layer").arg(a.folder);
    if (!lb)
        return QStringLiteral("app/%1 has no layer").arg(b.folder);
    if (a.folder == b.folder)
        return !a.view && b.view ? QStringLiteral("a widget-free file includes a view") : QString();
    if (*lb > *la)
        return QStringLiteral("includes upward");
    if (*lb == *la)
        return QStringLiteral("includes a neighbouring area");
    if (!a.view && b.view)
        return QStringLiteral("a widget-free file includes a view");
    return {};
}

TEST(Layering, theRuleAllowsOnlyDownwardIncludes) {
    struct Case {
        const char *from, *to;
        bool allowed;
    };
    const Case cases[] = {
        {"core/AppState.h", "platform/Services.h", true},
        {"ui/views/Widgets.h", "ui/Theme.h", true},
        {"learn/views/EditorScreen.cpp", "ui/views/PageStack.h", true},
        {"learn/views/EditorScreen.cpp", "learn/Checker.h", true},
        {"shell/views/ShellScreens.cpp", "training/views/PracticeTab.h", true},
        {"AppEntry.cpp", "shell/views/ZorviBoot.h", true},
        {"online/ArenaApi.cpp", "core/AppState.h", true},
        {"online/views/ArenaScreen.cpp", "ui/views/BusyLine.h", true},
        {"online/views/ArenaScreen.cpp", "online/ArenaDocuments.h", true},
        {"shell/views/ShellScreens.cpp", "online/views/ArenaScreen.h", true},
        {"platform/Services.h", "core/Model.h", false},
        {"ui/views/PageStack.cpp", "shell/views/AppShell.h", false},
        {"ui/views/Widgets.cpp", "learn/views/SymbolKeys.h", false},
        {"training/views/PracticeTab.cpp", "learn/views/SymbolKeys.h", false},
        {"learn/Checker.cpp", "online/Arena.h", false},
        {"online/views/ArenaScreen.cpp", "training/views/PracticeTab.h", false},
        {"online/views/ArenaScreen.cpp", "shell/views/AccountTab.h", false},
        {"online/ArenaApi.cpp", "online/views/ArenaScreen.h", false},
        {"core/AppState.cpp", "online/ArenaApi.h", false},
        {"core/Catalogue.cpp", "core/views/Anything.h", false},
        {"learn/Checker.cpp", "ui/views/Widgets.h", false},
        {"shell/views/AppShell.cpp", "AppEntry.cpp", false},
        {"extras/Thing.cpp", "core/Model.h", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layeringFault(QString::fromLatin1(c.from), QString::fromLatin1(c.to)).isEmpty(), c.allowed)
            << c.from << " -> " << c.to;
}

TEST(Layering, everyIncludeOfTheApplicationPointsDownward) {
    const QString root = QStringLiteral(ZORVI_SOURCE_DIR "/app/");
    static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s*["<]app/([^">]+)[">])"),
                                                QRegularExpression::MultilineOption);
    int files = 0;
    QStringList faults;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString from = path.mid(root.size());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = includeLine.globalMatch(text); m.hasNext();) {
            const QString to = m.next().captured(1);
            const QString fault = layeringFault(from, to);
            if (!fault.isEmpty())
                faults << QStringLiteral("app/%1 -> app/%2: %3").arg(from, to, fault);
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root.toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
