/*
 * Writes drafts and projects as JSON objects and reads them back, checking the type of each member
 * it reads. Optional members go through presentMember: when it yields nothing a default is used,
 * and a value of the wrong type goes to failMember, which throws. A place string is passed down
 * and lengthened on the way, so that an error says which record it came from. Records are built
 * locally and returned only once complete, so a throw leaves no half-read result.
 */
#include "app/core/ObjectForms.h"

#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

namespace zorvi {

// The one arg call fills all four places in a single pass, so a "%1" inside an id stays plain
// text.
void failMember(const QString &place, const QString &key, const QString &expected, const Json &actual) {
    throw ZorviError(QStringLiteral("%1: člen \"%2\" má být %3, je %4.").arg(place, key, expected, jsonTypeName(actual)));
}

namespace {

QString textOrEmpty(const Json &object, const char *key, const QString &place) {
    const Json *value = presentMember(object, key);
    if (!value)
        return QString();
    if (!value->is_string())
        failMember(place, QLatin1String(key), QStringLiteral("text nebo null"), *value);
    return toQString(*value);
}

qint64 timeOrNow(const Json &object, qint64 nowMs, const QString &place) {
    const Json *value = presentMember(object, "updatedAt");
    // The fallback matters when merging: a record without a time counts as changed now and so
    // replaces a local copy with an earlier time.
    if (!value)
        return nowMs;
    if (!value->is_number())
        failMember(place, QStringLiteral("updatedAt"), QStringLiteral("číslo nebo null"), *value);
    return truncatedInteger(*value);
}

} // namespace

Json toJson(const CodeFiles &files) {
    Json object = Json::object();
    object["html"] = toStd(files.html);
    object["css"] = toStd(files.css);
    object["js"] = toStd(files.js);
    object["updatedAt"] = files.updatedAt;
    return object;
}

Json toJson(const UserProject &project) {
    // Built by hand, since toJson(CodeFiles) would put a second "updatedAt" inside "files".
    Json files = Json::object();
    files["html"] = toStd(project.files.html);
    files["css"] = toStd(project.files.css);
    files["js"] = toStd(project.files.js);
    Json object = Json::object();
    object["id"] = toStd(project.id);
    object["name"] = toStd(project.name);
    object["updatedAt"] = project.files.updatedAt;
    object["files"] = std::move(files);
    return object;
}

CodeFiles codeFilesFromJson(const Json &object, qint64 nowMs, const QString &place) {
    CodeFiles files;
    files.html = textOrEmpty(object, "html", place);
    files.css = textOrEmpty(object, "css", place);
    files.js = textOrEmpty(object, "js", place);
    files.updatedAt = timeOrNow(object, nowMs, place);
    return files;
}

UserProject userProjectFromJson(const Json &object, qint64 nowMs, const QString &place) {
    UserProject project;
    // The id is the one member without a default. It is read first so that later errors can carry
    // it, as in: projekt "p-1".
    auto id = object.find("id");
    if (id == object.end())
        throw ZorviError(QStringLiteral("%1: chybí člen \"id\".").arg(place));
    if (!id->is_string())
        failMember(place, QStringLiteral("id"), QStringLiteral("text"), *id);
    project.id = toQString(*id);
    const QString inProject = QStringLiteral("%1 \"%2\"").arg(place, project.id);
    const Json *name = presentMember(object, "name");
    if (name && !name->is_string())
        failMember(inProject, QStringLiteral("name"), QStringLiteral("text nebo null"), *name);
    project.name = name ? toQString(*name) : QStringLiteral("Projekt");
    const qint64 updatedAt = timeOrNow(object, nowMs, inProject);
    // Without "files" the project is still accepted, with three empty texts.
    if (const Json *files = presentMember(object, "files")) {
        if (!files->is_object())
            failMember(inProject, QStringLiteral("files"), QStringLiteral("objekt nebo null"), *files);
        const QString inFiles = inProject + QStringLiteral(", soubory");
        project.files.html = textOrEmpty(*files, "html", inFiles);
        project.files.css = textOrEmpty(*files, "css", inFiles);
        project.files.js = textOrEmpty(*files, "js", inFiles);
    }
    // The time inside "files" is ignored: the project's own time is the one that counts.
    project.files.updatedAt = updatedAt;
    return project;
}

} // namespace zorvi
