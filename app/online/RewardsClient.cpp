/*
 * Performs one exchange with the rewards endpoints and reads display values out of the resulting
 * JSON. request checks session, address and client before it sends, then accepts only a JSON
 * object with a 2xx status. The readers take the profile as an optional and pass its members
 * through small helpers that answer with null, an empty list or a default, so they can be called
 * before a profile exists.
 */
#include "app/online/RewardsClient.h"

#include "app/core/AppState.h"
#include "app/core/JsonText.h"
#include "app/online/OnlineHttp.h"
#include "app/platform/ZorviError.h"

namespace zorvi::rewards {

namespace {

const QString noSession = QStringLiteral("Přihlas se do svého účtu Zorvi!.");
const QString needsHttps = QStringLiteral("Pro odměny je potřeba HTTPS server.");
const QString unreachable = QStringLiteral("Nelze se připojit k Areně. Zkontroluj internet.");
const QString notAnObject = QStringLiteral("Server poslal neplatnou odpověď.");

const Json &emptyList() {
    static const Json empty = Json::array();
    return empty;
}

// A member of a value that may be no object at all.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    // The pointer refers into `object` and holds only while that value lives unchanged. A member
    // whose value is JSON null is found here as well.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A number written as text, such as "5", is not a JSON number and gives `otherwise`.
qint64 wholeNumber(const Json *value, qint64 otherwise) {
    return value && value->is_number() ? truncatedInteger(*value) : otherwise;
}

bool isTrue(const Json *value) { return value && value->is_boolean() && value->get<bool>(); }

const Json &listOf(const Json *value) { return value && value->is_array() ? *value : emptyList(); }

// A default-constructed Json is null, so member() finds nothing in it and the readers fall to
// their defaults. It is static because orNothing returns a reference to it.
const Json &nothing() {
    static const Json none;
    return none;
}

const Json &orNothing(const std::optional<Json> &profile) { return profile ? *profile : nothing(); }

} // namespace

// Nothing after the co_await touches `state`, which is held by reference and may be gone by then.
// Code added behind that point must keep to this.
QCoro::Task<Json> request(const AppState &state, QString method, QString path, std::optional<Json> body) {
    if (!state.token())
        throw ZorviError(noSession);
    const QUrl base(state.apiBase());
    if (!base.isValid() || base.scheme().toLower() != QLatin1String("https") || base.host().isEmpty())
        throw ZorviError(needsHttps);
    const bool get = method == QLatin1String("GET");
    const QByteArray encoded = get ? QByteArray() : body ? QByteArray::fromStdString(body->dump()) : QByteArrayLiteral("{}");
    HttpRequest outgoing = sessionRequest(base, QString::fromLatin1(basePath) + path, *state.token(),
                                          get ? HttpRequest::Method::Get : HttpRequest::Method::Post, encoded, timeoutMs);
    // Holding the shared pointer here keeps the client alive for the whole wait.
    const std::shared_ptr<HttpClient> http = state.services().http;
    if (!http)
        throw ZorviError(unreachable);

    HttpResponse response;
    bool answered = false;
    // Only transport failures become `unreachable`. An exception of another type leaves this
    // coroutine unchanged, unlike in ArenaApi::request, which catches every std::exception.
    try {
        response = co_await http->exchange(std::move(outgoing));
        answered = true;
    } catch (const HttpTransportError &) {
    }
    if (!answered)
        throw ZorviError(unreachable);

    // The form is judged before the status, so an HTML error page is reported as not JSON,
    // together with its status number.
    std::optional<Json> answer = decodeJson(response.body);
    if (!answer)
        throw ZorviError(QStringLiteral("Server nevrátil JSON (HTTP %1).").arg(response.status));
    if (!answer->is_object())
        throw ZorviError(notAnObject);
    if (response.status >= 200 && response.status <= 299)
        co_return std::move(*answer);
    if (const Json *error = presentMember(*answer, "error"))
        throw ZorviError(jsonTextForm(*error));
    throw ZorviError(QStringLiteral("Odměny nejsou dostupné (HTTP %1).").arg(response.status));
}

qint64 number(const std::optional<Json> &profile, const char *key) {
    return wholeNumber(member(orNothing(profile), key), 0);
}

bool flag(const std::optional<Json> &profile, const char *key) { return isTrue(member(orNothing(profile), key)); }

// The reference points into `profile` or at the static empty list, so it must not be kept once the
// profile is replaced.
const Json &list(const std::optional<Json> &profile, const char *key) { return listOf(member(orNothing(profile), key)); }

Daily daily(const std::optional<Json> &profile) {
    Daily task;
    const Json *object = member(orNothing(profile), "daily");
    // Without a task object the defaults of Daily stand as a whole: no question, no attempts and a
    // reward of 15.
    if (!object || !object->is_object())
        return task;
    if (const Json *id = member(*object, "id"))
        task.id = *id;
    if (const Json *question = presentMember(*object, "question"))
        task.question = jsonTextForm(*question);
    // Choices of any kind are kept, so a position in the list is the same as in the service's
    // answer.
    for (const Json &choice : listOf(member(*object, "choices")))
        task.choices.append(jsonTextForm(choice));
    task.attemptsLeft = wholeNumber(member(*object, "attemptsLeft"), 0);
    // This fallback repeats the default in Daily, which applies when there is no task object at
    // all; the two should stay equal.
    task.reward = wholeNumber(member(*object, "reward"), 15);
    task.solved = isTrue(member(*object, "solved"));
    return task;
}

QString dayLabel(const Json &entry) {
    const Json *day = entry.is_object() ? presentMember(entry, "day") : nullptr;
    const QString text = day ? jsonTextForm(*day) : QString();
    // "YYYY-MM-07" has 10 characters, and mid(8, 2) gives "07". Only the length is checked, so any
    // longer text also yields its ninth and tenth characters.
    return text.size() < 10 ? QStringLiteral("–") : text.mid(8, 2);
}

bool dayDone(const Json &entry) { return isTrue(member(entry, "done")); }

HistoryEntry historyEntry(const Json &entry) {
    HistoryEntry row;
    row.delta = wholeNumber(member(entry, "delta"), 0);
    const Json *description = entry.is_object() ? presentMember(entry, "description") : nullptr;
    row.description = description ? jsonTextForm(*description) : QStringLiteral("Odměna");
    return row;
}

QString deltaText(qint64 delta) {
    return delta >= 1 ? QStringLiteral("+%1").arg(delta) : QString::number(delta);
}

QString changeMessage(const Json &answer) {
    if (const Json *message = answer.is_object() ? presentMember(answer, "message") : nullptr)
        return jsonTextForm(*message);
    // Only an explicit false gives the retry text; a missing or non-boolean "correct" counts as
    // done. answerNotice in ArenaDocuments.cpp leans the other way and needs an explicit true for
    // success.
    const Json *correct = member(answer, "correct");
    if (correct && correct->is_boolean() && !correct->get<bool>())
        return QStringLiteral("Zkus to znovu.");
    return QStringLiteral("Hotovo!");
}

} // namespace zorvi::rewards
