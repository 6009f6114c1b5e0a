// zorvi-tool check: runs the lesson check on JSON lines from standard input.
//
// Each input line is one object:
//   {"mode": "HTML", "validation": [{"label": ..., "source": ..., "pattern": ...}],
//    "html": "...", "css": "...", "js": "..."}
// "mode" defaults to "HTML", "validation" to [], the texts to "" (null counts as absent).
// Each input line gives one output line: the JSON array of the result lines
// (UTF-8, no whitespace). A line that is not such an object gives `null` on
// standard output (so the outputs stay aligned with the inputs) and a message
// with its line number on standard error; the following lines are still
// processed and the exit code is 1 at the end.

#include "app/learn/Checker.h"
#include "tools/zorvi-tool/Command.h"
#include "tools/zorvi-tool/ResultLines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

namespace zorvi::tool {

namespace {

struct Input {
    Lesson lesson;
    CodeFiles files;
};

std::optional<QString> optionalString(const QJsonObject &o, const char *key, QString &error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString()) {
        error = QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key));
        return std::nullopt;
    }
    return v.toString();
}

std::optional<Input> parseLine(const std::string &line, QString &error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not JSON: ") + parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Input in;
    in.lesson.mode = optionalString(o, "mode", error).value_or(QStringLiteral("HTML"));
    in.files.html = optionalString(o, "html", error).value_or(QString());
    in.files.css = optionalString(o, "css", error).value_or(QString());
    in.files.js = optionalString(o, "js", error).value_or(QString());
    if (!error.isEmpty())
        return std::nullopt;
    const QJsonValue validation = o.value(QLatin1String("validation"));
    if (!validation.isUndefined() && !validation.isNull()) {
        if (!validation.isArray()) {
            error = QStringLiteral("\"validation\" must be an array");
            return std::nullopt;
        }
        for (const QJsonValue &r : validation.toArray()) {
            if (!r.isObject()) {
                error = QStringLiteral("every rule must be an object");
                return std::nullopt;
            }
            QMap<QString, QString> members;
            const QJsonObject ro = r.toObject();
            for (auto it = ro.begin(); it != ro.end(); ++it) {
                if (!it.value().isString()) {
                    error = QStringLiteral("rule value \"%1\" must be a string").arg(it.key());
                    return std::nullopt;
                }
                members.insert(it.key(), it.value().toString());
            }
            in.lesson.validation.push_back(ruleFromMembers(members));
        }
    }
    return in;
}

int runCheck(const QStringList &) {
    std::ios::sync_with_stdio(false);
    std::string line;
    long number = 0;
    bool anyBad = false;
    while (std::getline(std::cin, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        QString error;
        const std::optional<Input> in = parseLine(line, error);
        std::string out;
        if (!in) {
            anyBad = true;
            std::fprintf(stderr, "zorvi-tool check: line %ld: %s\n", number, error.toUtf8().constData());
            out = "null";
        } else {
            out = resultLinesJson(evaluateLesson(in->lesson, in->files).lines());
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    return anyBad ? 1 : 0;
}

const Registration reg{"check", "reads JSON lines of lessons and code, prints each one's check result lines",
                       &runCheck};

} // namespace

} // namespace zorvi::tool
