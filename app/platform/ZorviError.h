#pragma once

#include <QString>
#include <exception>

namespace zorvi {

// The one error type of asynchronous operations: it carries the Czech text
// that a screen shows (after removing a leading "Exception: ").
class ZorviError : public std::exception {
public:
    explicit ZorviError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text a screen shows for an error: its message without a leading "Exception: ".
QString displayText(const std::exception &error);

} // namespace zorvi
