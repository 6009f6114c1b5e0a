#include "app/platform/FilePreferenceStore.h"

#include "app/platform/RunOn.h"
#include "app/platform/ZorviError.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace zorvi {

namespace {

constexpr int maxEncodedKeyLength = 160; // keeps file names well under 255 bytes
const QString fileSuffix = QStringLiteral(".value");

QString storageError(const QString &detail) {
    return QStringLiteral("Nastavení se nepodařilo uložit: %1").arg(detail);
}

// Makes the rename itself durable: without this a crash right after saving
// may bring back the old file on some file systems.
void syncFolder(const QString &folder) {
#if defined(Q_OS_UNIX)
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Pushes the file's bytes to the disk; a full disk or an I/O error may show
// only here, as buffered writes succeed.
bool syncFile(QFileDevice &file) {
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

// Writes a temporary file beside the value, checks that every byte reached the
// disk, then renames it over the value. Any failure leaves the old value as it
// was. A value that is a symbolic link is replaced by the file, never written
// through: the rename takes the link's place.
void writeFile(const QString &path, const QByteArray &bytes) {
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw ZorviError(storageError(file.errorString()));
    const auto fail = [&file](const QString &detail) {
        file.close();
        throw ZorviError(storageError(detail.isEmpty() ? file.errorString() : detail));
    };
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(file.errorString());
    if (!syncFile(file))
        fail(QString::fromStdString(std::generic_category().message(errno)));
    if (file.size() != bytes.size())
        fail(QStringLiteral("na disk se zapsala jen část dat"));
    file.close();
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(), QFile::encodeName(path).toStdString(), error);
    if (error)
        fail(QString::fromLocal8Bit(error.message()));
    file.setAutoRemove(false);
    syncFolder(QFileInfo(path).absolutePath());
}

std::optional<QString> readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return std::nullopt;
        throw ZorviError(QStringLiteral("Nastavení se nepodařilo přečíst: %1").arg(file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ZorviError(QStringLiteral("Nastavení se nepodařilo přečíst: %1").arg(file.errorString()));
    return QString::fromUtf8(bytes);
}

// The file work runs on the store's worker; the coroutines only wait for it.
QFuture<std::optional<QString>> startRead(QThreadPool &pool, QString path) {
    return runOn<std::optional<QString>>(pool, [path = std::move(path)] { return readFile(path); });
}

QFuture<void> startWrite(QThreadPool &pool, QString path, QByteArray bytes) {
    return runOn<void>(pool, [path = std::move(path), bytes = std::move(bytes)] { writeFile(path, bytes); });
}

} // namespace

QString appDataFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        throw ZorviError(QStringLiteral("Složku pro data aplikace se nepodařilo najít."));
    return folder;
}

FilePreferenceStore::FilePreferenceStore(QString folder) : m_folder(QDir::cleanPath(std::move(folder))) {
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        throw ZorviError(QStringLiteral("Úložiště nastavení nelze otevřít: složku „%1“ se nepodařilo vytvořit.").arg(m_folder));
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(5000);
    // A save cut off by a crash leaves its temporary file ("<name>.XXXXXX")
    // behind; the value itself is whole, so the leftover only takes space.
    QDir dir(m_folder);
    for (const QString &name : dir.entryList({QStringLiteral("pref-*") + fileSuffix + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

FilePreferenceStore::~FilePreferenceStore() {
    // Writes already asked for are finished, not dropped.
    m_worker.waitForDone();
}

QCoro::Task<std::shared_ptr<PreferenceStore>> FilePreferenceStore::open(QString folder) {
    if (folder.isEmpty())
        folder = appDataFolder();
    co_return std::make_shared<FilePreferenceStore>(std::move(folder));
}

QString FilePreferenceStore::fileNameForKey(const QString &key) {
    if (key.isEmpty())
        throw ZorviError(QStringLiteral("Nastavení nemá název."));
    // Lower-case letters, digits, '_' and '-' stay; every other byte of the
    // UTF-8 form becomes %XX. The mapping is one-to-one even on file systems
    // that ignore case, and no name can contain a separator or a dot.
    static const char hex[] = "0123456789ABCDEF";
    QString name = QStringLiteral("pref-");
    for (const char c : key.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_' || byte == '-') {
            name += QChar(byte);
        } else {
            name += QChar('%');
            name += QChar(hex[byte >> 4]);
            name += QChar(hex[byte & 0xF]);
        }
    }
    if (name.size() > maxEncodedKeyLength)
        throw ZorviError(QStringLiteral("Název nastavení je příliš dlouhý."));
    return name + fileSuffix;
}

QCoro::Task<std::optional<QString>> FilePreferenceStore::read(QString key) {
    QFuture<std::optional<QString>> done = startRead(m_worker, m_folder + QLatin1Char('/') + fileNameForKey(key));
    co_return co_await done;
}

QCoro::Task<> FilePreferenceStore::write(QString key, QString value) {
    QFuture<void> done = startWrite(m_worker, m_folder + QLatin1Char('/') + fileNameForKey(key), value.toUtf8());
    co_await done;
}

} // namespace zorvi
