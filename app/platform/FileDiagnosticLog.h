#pragma once

// The diagnostic log: each line goes to stderr and to a log file in the
// app-data folder. It only ever receives the application's diagnostic lines.

#include "app/platform/Services.h"

namespace zorvi {

class FileDiagnosticLog : public DiagnosticLog {
public:
    // The log file; an empty path writes to stderr only.
    explicit FileDiagnosticLog(QString filePath);

    void write(const QString &line) override;

    const QString &filePath() const { return m_filePath; }

    // Above this size the file is moved to "<name>.1" before the next line.
    static constexpr qint64 maxFileSize = 1024 * 1024;

private:
    QString m_filePath;
};

} // namespace zorvi
