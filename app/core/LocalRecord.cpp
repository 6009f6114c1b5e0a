#include "app/core/LocalRecord.h"

#include "app/core/JsonText.h"
#include "app/core/ObjectForms.h"
#include "app/platform/ZorviError.h"

namespace zorvi {

namespace {

// JSON string escaping as the JSON writer does it: quotes, backslash and control
// characters; everything else as it is.
void appendString(QString &out, const QString &text) {
    static const char hex[] = "0123456789abcdef";
    out += QLatin1Char('"');
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *run = begin;
    for (const QChar *p = begin; p != end; ++p) {
        const char16_t c = p->unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0};
            out += QLatin1String(escape);
        }
        }
    }
    out.append(run, end - run);
    out += QLatin1Char('"');
}

void appendKey(QString &out, const QString &key) {
    appendString(out, key);
    out += QLatin1Char(':');
}

void appendTexts(QString &out, const CodeFiles &files) {
    out += QLatin1String("\"html\":");
    appendString(out, files.html);
    out += QLatin1String(",\"css\":");
    appendString(out, files.css);
    out += QLatin1String(",\"js\":");
    appendString(out, files.js);
}

qsizetype textSize(const CodeFiles &files) { return files.html.size() + files.css.size() + files.js.size(); }

const Json *member(const Json &object, const char *key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const QString recordPlace = QStringLiteral("Lokální záznam");

} // namespace

QString recordText(const QString &apiBase, bool darkMode, const QString &difficulty,
                   const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects) {
    qsizetype estimate = 128 + apiBase.size() + difficulty.size() + completed.size() * 48;
    for (const auto &[key, files] : drafts)
        estimate += key.size() + textSize(*files) + 64;
    for (const auto &project : projects)
        estimate += project->id.size() + project->name.size() + textSize(project->files) + 96;
    QString out;
    out.reserve(estimate + estimate / 16);

    out += QLatin1String("{\"apiBase\":");
    appendString(out, apiBase);
    out += darkMode ? QLatin1String(",\"darkMode\":true") : QLatin1String(",\"darkMode\":false");
    out += QLatin1String(",\"difficulty\":");
    appendString(out, difficulty);

    out += QLatin1String(",\"completed\":{");
    bool first = true;
    for (const auto &[key, time] : completed) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendKey(out, key);
        out += QString::number(time);
    }

    out += QLatin1String("},\"drafts\":{");
    first = true;
    for (const auto &[key, files] : drafts) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendKey(out, key);
        out += QLatin1Char('{');
        appendTexts(out, *files);
        out += QLatin1String(",\"updatedAt\":");
        out += QString::number(files->updatedAt);
        out += QLatin1Char('}');
    }

    out += QLatin1String("},\"projects\":[");
    first = true;
    for (const auto &project : projects) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        out += QLatin1String("{\"id\":");
        appendString(out, project->id);
        out += QLatin1String(",\"name\":");
        appendString(out, project->name);
        out += QLatin1String(",\"updatedAt\":");
        out += QString::number(project->files.updatedAt);
        out += QLatin1String(",\"files\":{");
        appendTexts(out, project->files);
        out += QLatin1String("}}");
    }
    out += QLatin1String("]}");
    return out;
}

void restoreRecord(const QString &text, const RecordFields &fields, qint64 nowMs) {
    const Json record = parseJsonText(text, recordPlace);
    if (!record.is_object())
        throw ZorviError(QStringLiteral("Lokální záznam má být objekt, je %1.").arg(jsonTypeName(record)));

    if (const Json *apiBase = member(record, "apiBase")) {
        if (!apiBase->is_string())
            failMember(recordPlace, QStringLiteral("apiBase"), QStringLiteral("text nebo null"), *apiBase);
        fields.apiBase = toQString(*apiBase);
    }

    if (const Json *darkMode = member(record, "darkMode")) {
        if (!darkMode->is_boolean())
            failMember(recordPlace, QStringLiteral("darkMode"), QStringLiteral("logická hodnota nebo null"), *darkMode);
        fields.darkMode = darkMode->get<bool>();
    } else {
        fields.darkMode = true;
    }

    if (const Json *difficulty = member(record, "difficulty")) {
        if (!difficulty->is_string())
            failMember(recordPlace, QStringLiteral("difficulty"), QStringLiteral("text nebo null"), *difficulty);
        fields.difficulty = toQString(*difficulty);
    } else {
        fields.difficulty = QStringLiteral("Vše");
    }

    if (const Json *completed = member(record, "completed")) {
        if (!completed->is_object())
            failMember(recordPlace, QStringLiteral("completed"), QStringLiteral("objekt nebo null"), *completed);
        fields.completed.reserve(fields.completed.size() + qsizetype(completed->size()));
        for (auto it = completed->begin(); it != completed->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!it->is_number())
                failMember(QStringLiteral("Lokální záznam, splněné položky"), key, QStringLiteral("číslo"), *it);
            fields.completed.insertOrAssign(key, truncatedInteger(*it));
        }
    }

    if (const Json *drafts = member(record, "drafts")) {
        if (!drafts->is_object())
            failMember(recordPlace, QStringLiteral("drafts"), QStringLiteral("objekt nebo null"), *drafts);
        for (auto it = drafts->begin(); it != drafts->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!it->is_object())
                failMember(QStringLiteral("Lokální záznam, koncepty"), key, QStringLiteral("objekt"), *it);
            auto files = std::make_unique<CodeFiles>(
                codeFilesFromJson(*it, nowMs, QStringLiteral("Lokální záznam, koncept \"%1\"").arg(key)));
            fields.drafts.insertOrAssign(key, std::move(files));
        }
    }

    if (const Json *projects = member(record, "projects")) {
        if (!projects->is_array())
            failMember(recordPlace, QStringLiteral("projects"), QStringLiteral("pole nebo null"), *projects);
        int index = 0;
        for (const Json &element : *projects) {
            ++index;
            const QString place = QStringLiteral("Lokální záznam, projekt č. %1").arg(index);
            if (!element.is_object())
                throw ZorviError(QStringLiteral("%1 má být objekt, je %2.").arg(place, jsonTypeName(element)));
            fields.projects.push_back(std::make_shared<UserProject>(userProjectFromJson(element, nowMs, place)));
        }
    }
}

} // namespace zorvi
