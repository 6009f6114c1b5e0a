// zorvi-shots, run as built, on its own offscreen platform.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace {

const QString shots = QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-shots");

struct ShotsRun {
    int exitCode = -1;
    QString out, err;
};

// Checks nothing itself: each test judges the exit code and the texts. A crash gives -1, so it
// cannot pass for the expected 0 or 1.
ShotsRun run(const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY")); // it must not need one
    p.setProcessEnvironment(env);
    p.start(shots, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The scene names, as the usage text lists them.
QStringList sceneNames() {
    // Called without arguments, the tool lists its scenes on the error stream. Collection starts
    // after the line that begins with "scenes:" and takes lines indented by two spaces, so "
    // arena-error" gives "arena-error". It never switches off again, so indented text after the
    // list would be taken for scene names too.
    QStringList names;
    bool listing = false;
    for (const QString &line : run({}).err.split('\n')) {
        if (listing && line.startsWith(QStringLiteral("  ")))
            names << line.trimmed();
        listing = listing || line.startsWith(QStringLiteral("scenes:"));
    }
    return names;
}

TEST(ZorviShots, writesALightAndADarkPictureOfANamedSceneAndPrintsTheirPaths) {
    const QStringList scenes = sceneNames();
    // scenes.first() below needs a list that is not empty.
    if (scenes.isEmpty())
        GTEST_SKIP() << "no scenes are registered";
    QTemporaryDir dir;
    const ShotsRun r = run({dir.path(), scenes.first()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList expected = {QDir(dir.path()).filePath(scenes.first() + QStringLiteral("-light.png")),
                                  QDir(dir.path()).filePath(scenes.first() + QStringLiteral("-dark.png"))};
    // Trimming drops the last newline, which would otherwise add an empty entry to the split. The
    // light path must come before the dark one.
    EXPECT_EQ(r.out.trimmed().split('\n'), expected);
    QImage light(expected[0]), dark(expected[1]);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // Images of different sizes also compare as unequal, so equal sizes make sure that the next
    // check is about the pixels.
    EXPECT_EQ(light.size(), dark.size());
    EXPECT_NE(light, dark) << "the themes look the same";
}

TEST(ZorviShots, failsWithExit1OnAnUnknownSceneButRendersTheOthers) {
    const QStringList scenes = sceneNames();
    if (scenes.isEmpty())
        GTEST_SKIP() << "no scenes are registered";
    QTemporaryDir dir;
    // The unknown name comes first, which shows that the tool goes on after a failure.
    const ShotsRun r = run({dir.path(), QStringLiteral("no-such-scene"), scenes.first()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no scene named no-such-scene"))) << r.err.toStdString();
    // The two lines are the light and dark paths of the known scene. The unknown one adds none.
    EXPECT_EQ(r.out.trimmed().split('\n').size(), 2);
}

// Scenes set up after the asynchronous start: each pair has one size and
// shows different states, so the same picture means a setup never ran.
TEST(ZorviShots, scenesArrangedAfterTheStartShowWhatTheyArrange) {
    const QStringList scenes = sceneNames();
    const std::vector<std::pair<QString, QString>> pairs = {
        {QStringLiteral("arena-loading"), QStringLiteral("arena-error")},
        {QStringLiteral("projects-empty"), QStringLiteral("projects-list")},
        {QStringLiteral("account-login"), QStringLiteral("account-register")},
    };
    QStringList args;
    QTemporaryDir dir;
    args << dir.path();
    for (const auto &[a, b] : pairs) {
        // A missing scene fails this test instead of skipping it, even when no scenes are listed
        // at all.
        ASSERT_TRUE(scenes.contains(a) && scenes.contains(b)) << a.toStdString() << ", " << b.toStdString();
        args << a << b;
    }
    // One run of the tool renders all the pairs, so a scene also has to come out right after
    // others were set up before it.
    const ShotsRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const auto &[a, b] : pairs) {
        // The light pictures are enough here, because the two scenes differ in what they show and
        // not in their theme.
        const QImage first(QDir(dir.path()).filePath(a + QStringLiteral("-light.png")));
        const QImage second(QDir(dir.path()).filePath(b + QStringLiteral("-light.png")));
        ASSERT_FALSE(first.isNull());
        ASSERT_FALSE(second.isNull());
        EXPECT_NE(first, second)
            << a.toStdString() << " and " << b.toStdString() << " look the same";
    }
}

} // namespace
