/*
 * Checks which asset paths FileAssetLoader reads below its root and which it refuses, and the
 * message for each failure. Each test lays out files with put in a temporary folder; the refusal
 * and error tests then turn the thrown ZorviError into text with failureOf.
 */
#include "app/platform/FileAssetLoader.h"
#include "app/platform/ZorviError.h"

#include "tests/platform/AwaitTask.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvi {

namespace {

void put(const QString &path, const QByteArray &bytes) {
    // Opening a file for writing does not create missing parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An empty result means the load succeeded, so comparing with an expected message also catches a
// path that was wrongly accepted.
QString failureOf(FileAssetLoader &loader, const QString &path) {
    try {
        test::awaitTask(loader.loadText(path));
    } catch (const ZorviError &error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(FileAssetLoader, assetPathsAreReadBelowTheRoot) {
    QTemporaryDir root;
    // The three leading bytes are a UTF-8 byte order mark, which must not reach the returned text.
    put(root.path() + "/data/assets/lessons.json", QByteArray("\xEF\xBB\xBF[{\"title\":\"Úvod\"}]"));
    FileAssetLoader loader(root.path() + "/data");
    EXPECT_EQ(test::awaitTask(loader.loadText("assets/lessons.json")), QString::fromUtf8("[{\"title\":\"Úvod\"}]"));
}

TEST(FileAssetLoader, pathsLeavingTheRootAreRefused) {
    QTemporaryDir root;
    put(root.path() + "/secret.txt", "secret");
    put(root.path() + "/data/assets/a.json", "{}");
    // The link itself lies below the root but its target does not, so looking at the path's text
    // alone would let it through.
    QFile::link(root.path() + "/secret.txt", root.path() + "/data/assets/link.json");
    FileAssetLoader loader(root.path() + "/data");
    const QString refused = QString::fromUtf8("Neplatná cesta k souboru aplikace");
    // "assets/./a.json" and "assets//a.json" would lead to a file that exists inside the root, yet
    // they are refused too: a path has to be in its plain form.
    for (const QString path : {"../secret.txt", "assets/../../secret.txt", "assets/./a.json", "/etc/passwd",
                               "assets\\..\\..\\secret.txt", "C:/secret.txt", "", "assets//a.json",
                               "assets/link.json"}) {
        EXPECT_TRUE(failureOf(loader, path).startsWith(refused)) << path.toStdString();
    }
}

TEST(FileAssetLoader, aMissingOrBrokenAssetFailsWithACzechMessage) {
    QTemporaryDir root;
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one, so this is not valid UTF-8.
    put(root.path() + "/assets/bad.json", QByteArray("{\"x\":\"\xC3\x28\"}"));
    FileAssetLoader loader(root.path());
    EXPECT_EQ(failureOf(loader, "assets/lessons.json"), QString::fromUtf8("Soubor aplikace „assets/lessons.json“ chybí."));
    EXPECT_EQ(failureOf(loader, "assets"), QString::fromUtf8("Soubor aplikace „assets“ chybí.")); // a folder
    EXPECT_EQ(failureOf(loader, "assets/bad.json"),
              QString::fromUtf8("Soubor aplikace „assets/bad.json“ není platný text v kódování UTF-8."));
}

} // namespace zorvi
