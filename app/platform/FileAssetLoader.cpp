/*
 * Turns an asset path into a file under a fixed root and reads it as strict UTF-8 text. loadText
 * first passes the path to fileFor, which checks its spelling and then where its links lead; only
 * after that is the file opened. Failures are thrown as ZorviError with the asset path in the
 * message.
 */
#include "app/platform/FileAssetLoader.h"

#include "app/platform/ZorviError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zorvi {

namespace {

ZorviError badPath(const QString &path) {
    return ZorviError(QStringLiteral("Neplatná cesta k souboru aplikace: „%1“.").arg(path));
}

} // namespace

FileAssetLoader::FileAssetLoader(QString root) : m_root(QDir::cleanPath(QDir(root).absolutePath())) {}

QString FileAssetLoader::fileFor(const QString &path) const {
    // Only forward-slash relative paths of ordinary names: no root, no drive,
    // no backslash (a separator on Windows), no "." or ".." segment.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QLatin1Char(':')) || path.contains(QChar(0)))
        throw badPath(path);
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw badPath(path);
    }
    const QString file = m_root + QLatin1Char('/') + path;
    // A link inside the asset folder must not lead out of it either.
    const QString real = QFileInfo(file).canonicalFilePath();
    // A file that does not exist has no canonical path, so it gets through here and loadText
    // reports it as missing.
    if (!real.isEmpty()) {
        const QString realRoot = QFileInfo(m_root).canonicalFilePath();
        // The added slash matters: with the root "/app/assets", the file "/app/assets-old/a.json"
        // shares the prefix but is refused.
        if (realRoot.isEmpty() || !real.startsWith(realRoot + QLatin1Char('/')))
            throw badPath(path);
    }
    return file;
}

QCoro::Task<QString> FileAssetLoader::loadText(QString path) {
    const QString file = fileFor(path);
    QFile input(file);
    if (!QFileInfo(file).isFile())
        throw ZorviError(QStringLiteral("Soubor aplikace „%1“ chybí.").arg(path));
    if (!input.open(QIODevice::ReadOnly))
        throw ZorviError(QStringLiteral("Soubor aplikace „%1“ nelze otevřít: %2").arg(path, input.errorString()));
    const QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError)
        throw ZorviError(QStringLiteral("Soubor aplikace „%1“ nelze přečíst: %2").arg(path, input.errorString()));
    // Stateless makes a character cut off at the end of the file count as an error instead of
    // waiting for more bytes.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError())
        throw ZorviError(QStringLiteral("Soubor aplikace „%1“ není platný text v kódování UTF-8.").arg(path));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    co_return text;
}

} // namespace zorvi
