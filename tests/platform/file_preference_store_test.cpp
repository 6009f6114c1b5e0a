/*
 * Checks how FilePreferenceStore keeps each key's value in a file of its own: the naming of the
 * files, replacement of old values, the order of writes, and failures. The tests write and read
 * through the store, then list the folder with entries to see that nothing else was created or
 * left behind. Failure cases put an obstacle in the way, such as a plain file, a full disk, a link
 * or a folder, and expect either a ZorviError or a clean replacement.
 */
#include "app/platform/FilePreferenceStore.h"
#include "app/platform/ZorviError.h"

#include "tests/platform/AwaitTask.h"
#include "tests/support/TinyDisk.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvi {

namespace {

// Hidden and system entries are included so that leftover temporary files and dangling links show
// up as well. Sorting by name lets the result be compared with a fixed list.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

TEST(FilePreferenceStore, keysBecomeFileNamesThatStayInTheFolder) {
    struct Case { QString key; QString fileName; };
    // Characters outside the plain set become "%" and two hex digits for each UTF-8 byte: "č" is
    // the bytes C4 8D, hence "%C4%8D". Capitals are escaped too, so "A" and "a" do not meet on a
    // disk that ignores case. "%" is itself escaped, otherwise the key "%41" would share a file
    // with "A".
    const Case cases[] = {
        {"zorvi_native_0_2", "pref-zorvi_native_0_2.value"},
        {"../x", "pref-%2E%2E%2Fx.value"},
        {"a/b", "pref-a%2Fb.value"},
        {"a\\b", "pref-a%5Cb.value"},
        {"..", "pref-%2E%2E.value"},
        {"A", "pref-%41.value"},
        {"a", "pref-a.value"},
        {"%41", "pref-%2541.value"},
        {"con", "pref-con.value"},
        {"C:x", "pref-%43%3Ax.value"},
        {QString::fromUtf8("č"), "pref-%C4%8D.value"},
    };
    QSet<QString> names;
    for (const auto &c : cases) {
        const QString name = FilePreferenceStore::fileNameForKey(c.key);
        EXPECT_EQ(name, c.fileName) << c.key.toStdString();
        names.insert(name.toLower()); // distinct even where case is ignored
    }
    EXPECT_EQ(names.size(), int(std::size(cases)));
}

TEST(FilePreferenceStore, keysThatCannotBeFilesAreRefused) {
    // The long key needs no escaping, yet its file name would have 211 characters: 5 for "pref-",
    // 200 for the key and 6 for ".value".
    for (const QString &key : {QString(), QString(200, QLatin1Char('k'))}) {
        EXPECT_THROW(FilePreferenceStore::fileNameForKey(key), ZorviError) << key.size();
    }
}

TEST(FilePreferenceStore, hostileKeysAreStoredInsideTheFolderAndReadBack) {
    QTemporaryDir root;
    const QString folder = root.path() + "/store";
    FilePreferenceStore store(folder);
    const QStringList keys{"../x", "a/b", "..", "/etc/passwd", "a\\..\\b", "A", "a"};
    for (const QString &key : keys)
        test::awaitTask(store.write(key, "value of " + key));
    for (const QString &key : keys)
        EXPECT_EQ(test::awaitTask(store.read(key)), std::optional<QString>("value of " + key)) << key.toStdString();
    // A key such as "../x" taken literally would have left a second entry beside the store folder.
    EXPECT_EQ(entries(root.path()), QStringList{"store"});
    // One file for each key, so no two keys share a file.
    EXPECT_EQ(entries(folder).size(), keys.size());
    EXPECT_THROW(test::awaitTask(store.write("", "x")), ZorviError);
}

TEST(FilePreferenceStore, valuesAreReplacedWholeAndSurviveANewStore) {
    QTemporaryDir root;
    // The first value takes 600000 bytes and the next one is far shorter, so any rest of the old
    // text would show in the read below.
    const QString big(300000, QChar(0x17E)); // "ž", two bytes each in UTF-8
    {
        FilePreferenceStore store(root.path());
        // A key that was never written reads as nullopt, while the empty value stored for "other"
        // must come back as an empty string.
        EXPECT_EQ(test::awaitTask(store.read("zorvi_native_0_2")), std::nullopt);
        test::awaitTask(store.write("zorvi_native_0_2", big));
        test::awaitTask(store.write("zorvi_native_0_2", QString::fromUtf8("{\"darkMode\":false,\"x\":\"Žluťoučký kůň 🐴\"}")));
        test::awaitTask(store.write("other", ""));
    }
    FilePreferenceStore again(root.path());
    EXPECT_EQ(test::awaitTask(again.read("zorvi_native_0_2")),
              std::optional<QString>(QString::fromUtf8("{\"darkMode\":false,\"x\":\"Žluťoučký kůň 🐴\"}")));
    EXPECT_EQ(test::awaitTask(again.read("other")), std::optional<QString>(""));
    // No temporary files are left behind.
    EXPECT_EQ(entries(root.path()), (QStringList{"pref-other.value", "pref-zorvi_native_0_2.value"}));
}

TEST(FilePreferenceStore, writesAskedForTogetherLandInOrder) {
    QTemporaryDir root;
    FilePreferenceStore store(root.path());
    // All twenty writes are requested before the first is waited for, so the store has to keep
    // their order itself. The last one, "19", must win.
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(store.write("k", QString::number(i)));
    for (auto &w : writes)
        test::awaitTask(std::move(w));
    EXPECT_EQ(test::awaitTask(store.read("k")), std::optional<QString>("19"));
}

TEST(FilePreferenceStore, aFolderThatCannotHoldFilesFailsWithAMessage) {
    QTemporaryDir root;
    const QString blocked = root.path() + "/blocked";
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A plain file already holds the folder's name, so the constructor itself has to fail.
    EXPECT_THROW(FilePreferenceStore{blocked}, ZorviError);

    const QString folder = root.path() + "/gone";
    FilePreferenceStore store(folder);
    test::awaitTask(store.write("k", "old"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // With a file in its place the folder cannot simply be created again, so the write has no way
    // to succeed.
    QFile(folder).open(QIODevice::WriteOnly); // the folder is now a plain file
    try {
        test::awaitTask(store.write("k", "secret-free text"));
        ADD_FAILURE() << "the write reported success";
    } catch (const ZorviError &error) {
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf8("Nastavení se nepodařilo uložit"))) << error.what();
    }
}

TEST(FilePreferenceStore, aFullDiskFailsTheWriteAndKeepsTheOldValue) {
    test::TinyDisk disk(64);
    // Without the small disk mounted there is nothing to fill, so the test is skipped with the
    // reason.
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString folder = disk.path() + "/store";
    FilePreferenceStore store(folder);
    const QString old = QString::fromUtf8("{\"darkMode\":false,\"completed\":{\"h1\":5}}");
    // The old value has to be stored before the disk is filled, because it is what each failed
    // write must leave untouched.
    test::awaitTask(store.write("zorvi_native_0_2", old));
    disk.fill();
    // A small value is only buffered before the disk refuses it; a large one
    // runs out of room while being written.
    for (const QString &value : {QString("{\"darkMode\":true}"), QString(200000, QLatin1Char('x'))}) {
        try {
            test::awaitTask(store.write("zorvi_native_0_2", value));
            ADD_FAILURE() << "a write to a full disk reported success (" << value.size() << " characters)";
        } catch (const ZorviError &error) {
            EXPECT_TRUE(error.message().startsWith(QString::fromUtf8("Nastavení se nepodařilo uložit: ")))
                << error.what();
        }
        EXPECT_EQ(test::awaitTask(store.read("zorvi_native_0_2")), std::optional<QString>(old));
        EXPECT_EQ(entries(folder), QStringList{"pref-zorvi_native_0_2.value"}) << "a temporary file stayed";
    }
    disk.release();
    // The same store object must work again once there is room; the earlier failures may not leave
    // it stuck.
    test::awaitTask(store.write("zorvi_native_0_2", "{}"));
    EXPECT_EQ(test::awaitTask(store.read("zorvi_native_0_2")), std::optional<QString>("{}"));
}

TEST(FilePreferenceStore, aValueThatIsASymbolicLinkIsReplacedNotWrittenThrough) {
    QTemporaryDir root;
    const QString folder = root.path() + "/store";
    FilePreferenceStore store(folder);
    const QString valuePath = folder + "/" + FilePreferenceStore::fileNameForKey("k");
    // The writable flag matters only for targets that get created; the dangling case leaves its
    // target missing.
    struct Case { const char *what; QString target; bool writable; };
    const Case cases[] = {
        {"a link to a writable file", root.path() + "/elsewhere", true},
        {"a link to a file that cannot be written", root.path() + "/readonly", false},
        {"a dangling link", root.path() + "/missing", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous round left a regular file here, and QFile::link does not replace an
        // existing name.
        QFile::remove(valuePath);
        if (!c.target.endsWith("/missing")) {
            QFile target(c.target);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write("outside");
            target.close();
            if (!c.writable)
                target.setPermissions(QFileDevice::ReadOwner);
        }
        ASSERT_TRUE(QFile::link(c.target, valuePath));
        // Replacing the link needs no write access to its target, so this must succeed for the
        // read-only one too.
        test::awaitTask(store.write("k", "new"));
        EXPECT_FALSE(QFileInfo(valuePath).isSymLink());
        EXPECT_EQ(test::awaitTask(store.read("k")), std::optional<QString>("new"));
        QFile target(c.target);
        // The two existing targets must still hold "outside". The missing one cannot be opened,
        // and must not exist either: writing through the dangling link would have created it.
        if (target.open(QIODevice::ReadOnly))
            EXPECT_EQ(target.readAll(), QByteArray("outside"));
        else
            EXPECT_FALSE(target.exists());
    }
}

TEST(FilePreferenceStore, aValueWhosePathIsAFolderFailsAndStaysAFolder) {
    QTemporaryDir root;
    FilePreferenceStore store(root.path());
    const QString valuePath = root.path() + "/" + FilePreferenceStore::fileNameForKey("k");
    // The folder at the value's path is not empty, so it cannot be swapped for a file without
    // losing its content.
    ASSERT_TRUE(QDir().mkpath(valuePath + "/inside"));
    EXPECT_THROW(test::awaitTask(store.write("k", "new")), ZorviError);
    EXPECT_TRUE(QFileInfo(valuePath + "/inside").isDir());
    // The folder is the only entry, so the failed write also removed any temporary file it made.
    EXPECT_EQ(entries(root.path()), QStringList{"pref-k.value"});
}

} // namespace zorvi
