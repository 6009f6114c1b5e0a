// zorvi-tool verify: runs the editor's whole lesson check (rules, syntax
// lines, behaviour tests in the web engine off screen) on JSON lines from
// standard input, against the lessons of the shipped catalogue.

#include "app/core/Catalogue.h"
#include "app/learn/PageCheck.h"
#include "app/platform/SystemTime.h"
#include "app/platform/ZorviError.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "tools/zorvi-tool/Command.h"
#include "tools/zorvi-tool/ResultLines.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace zorvi::tool {

namespace {

// Turns each line of standard input into a lesson check and writes the answer as one line of
// standard output. runVerify loads the catalogue and blocks on the coroutine verifyLines, which
// indexes the lessons by id, lets parseRequest validate each line and awaits the page check for
// the good ones. Requests point into the loaded courses instead of copying lessons, so the courses
// must stay alive and unchanged until the coroutine has finished.
const char *const kUsage =
    "usage: zorvi-tool verify [--catalogue FILE] < lines.jsonl\n"
    "\n"
    "Each input line is one object: {\"lesson\": ID, \"html\": ..., \"css\": ..., \"js\": ...}\n"
    "(texts default to \"\"; null counts as absent). The lesson is looked up in the\n"
    "catalogue (default: the shipped assets/lessons.json) and the code gets the\n"
    "editor's whole check: the rules, the CSS and JavaScript syntax lines and the\n"
    "lesson's behaviour tests, in the web engine off screen (no display needed).\n"
    "Each input line gives one output line: the JSON array of the result lines;\n"
    "the lesson passes when every line begins with \"\xE2\x9C\x93\". An unknown lesson or a\n"
    "bad line gives null and a message on standard error; the exit code is then 1.\n";

// The lesson is borrowed from the catalogue; parseRequest returns a Request only once this pointer
// is set.
struct Request {
    const Lesson *lesson = nullptr;
    CodeFiles files;
};

// Returns nullopt at the first problem and puts the reason in error, which is left untouched on
// success. The lesson id is checked before the texts, so a line with both an unknown lesson and a
// numeric "css" reports the lesson.
std::optional<Request> parseRequest(const std::string &line, const std::map<QString, const Lesson *> &lessons,
                                    QString &error) {
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception &e) {
        error = QStringLiteral("not JSON: ") + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (!object.is_object()) {
        error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const auto id = object.find("lesson");
    if (id == object.end() || !id->is_string()) {
        error = QStringLiteral("\"lesson\" must be a lesson id (a string)");
        return std::nullopt;
    }
    const auto found = lessons.find(QString::fromStdString(id->get<std::string>()));
    if (found == lessons.end()) {
        error = QStringLiteral("unknown lesson \"%1\"").arg(QString::fromStdString(id->get<std::string>()));
        return std::nullopt;
    }
    Request request;
    request.lesson = found->second;
    // Each pair ties a JSON key to the address of its field, so writing through text fills
    // request.files. An absent or null key leaves the field's default: {"lesson": ID, "js": null}
    // is accepted, "js": 5 is not.
    for (auto [key, text] : {std::pair{"html", &request.files.html}, std::pair{"css", &request.files.css},
                             std::pair{"js", &request.files.js}}) {
        const auto value = object.find(key);
        if (value == object.end() || value->is_null())
            continue;
        if (!value->is_string()) {
            error = QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key));
            return std::nullopt;
        }
        *text = QString::fromStdString(value->get<std::string>());
    }
    return request;
}

QCoro::Task<int> verifyLines(const std::vector<Course> &courses) {
    std::map<QString, const Lesson *> lessons;
    // Both loops must bind by reference, since the address of a loop copy would dangle. emplace
    // does not overwrite, so if an id occurs twice the first lesson wins.
    for (const Course &course : courses)
        for (const Lesson &lesson : course.lessons)
            lessons.emplace(lesson.id, &lesson);

    // One page serves every input line, and each check is awaited before the next line is read, so
    // checks never overlap on it.
    PageCheck page(makeWebViewFactory(), std::make_shared<QtTimerFactory>());
    std::string line;
    long number = 0;
    bool anyBad = false;
    while (std::getline(std::cin, line)) {
        ++number;
        // getline removes only the line feed, so input with CRLF endings still carries the
        // carriage return here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        QString error;
        const std::optional<Request> request = parseRequest(line, lessons, error);
        std::string out;
        // A bad line still gets its null, which keeps output line N matched to input line N. Blank
        // lines count too, as they fail to parse as JSON.
        if (!request) {
            anyBad = true;
            std::fprintf(stderr, "zorvi-tool verify: line %ld: %s\n", number, error.toUtf8().constData());
            out = "null";
        } else {
            out = resultLinesJson(co_await checkLessonWithPage(page, *request->lesson, request->files));
        }
        out += '\n';
        // Flushing per line lets a reader on a pipe see each result before the next check starts.
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    // Only unusable input lines make this 1; a lesson that fails its check is a normal result and
    // leaves it 0.
    co_return anyBad ? 1 : 0;
}

int runVerify(const QStringList &args) {
    QString path = QStringLiteral(ZORVI_SOURCE_DIR "/") + QLatin1String(catalogueAsset);
    if (args == QStringList{QStringLiteral("--help")}) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--catalogue")) {
        path = args[1];
    } else if (!args.isEmpty()) {
        // Also reached by "--catalogue" without a file name, as that is one argument and not two.
        std::fputs(kUsage, stderr);
        return 2;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", QStringLiteral("Soubor %1 nelze otevřít: %2").arg(path, file.errorString()).toUtf8().constData());
        return 1;
    }
    std::vector<Course> courses;
    try {
        courses = parseCatalogue(QString::fromUtf8(file.readAll()));
    } catch (const ZorviError &error) {
        std::fprintf(stderr, "%s\n", error.message().toUtf8().constData());
        return 1;
    }
    // Must come before the first read from std::cin. Results go out through stdio alone, so no
    // std::cout text can get out of order with them.
    std::ios::sync_with_stdio(false);
    return QCoro::waitFor(verifyLines(courses));
}

const Registration reg{"verify",
                       "[--catalogue FILE]: reads JSON lines of a lesson id and code, prints each one's whole check "
                       "(rules, syntax, behaviour tests)",
                       &runVerify, true};

} // namespace

} // namespace zorvi::tool
