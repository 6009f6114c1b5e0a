#include "app/platform/FileDiagnosticLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace zorvi {

FileDiagnosticLog::FileDiagnosticLog(QString filePath) : m_filePath(std::move(filePath)) {}

void FileDiagnosticLog::write(const QString &line) {
    // One entry is one line, whatever the error text holds.
    QString text = line;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stderr, "%s\n", utf8.constData());
    std::fflush(stderr);

    if (m_filePath.isEmpty())
        return;
    // The log is best effort: a file that cannot be written leaves stderr.
    const QFileInfo info(m_filePath);
    QDir().mkpath(info.absolutePath());
    if (info.exists() && info.size() > maxFileSize) {
        const QString old = m_filePath + QStringLiteral(".1");
        QFile::remove(old);
        QFile::rename(m_filePath, old);
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    file.write(stamp + ' ' + utf8 + '\n');
}

} // namespace zorvi
