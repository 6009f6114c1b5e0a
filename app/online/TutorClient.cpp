/*
 * Puts a learner's question to the assistant endpoint and waits for the text of the reply, or
 * builds a hint locally from the lesson. ask checks address, scheme, session and client in that
 * order, sends one POST and then sorts the outcome: transport failure, ended session, unreadable
 * body, refused status, blank reply. Each of these leaves as a ZorviError with its own text.
 */
#include "app/online/TutorClient.h"

#include "app/core/AppState.h"
#include "app/core/JsonText.h"
#include "app/online/OnlineHttp.h"
#include "app/platform/ZorviError.h"

#include <QPointer>

namespace zorvi::tutor {

namespace {

const QString httpsOnly = QStringLiteral("AI funguje jen přes HTTPS.");
const QString expired = QStringLiteral("Přihlášení vypršelo. Otevři Účet a znovu se přihlas. AI potom bude pokračovat.");
const QString noAnswer = QStringLiteral("AI nevrátila odpověď.");
const QString badAddress = QStringLiteral("Adresa serveru není platná.");
const QString noLogin = QStringLiteral("Nejsi přihlášen(a).");

// The transport's failures in words a learner understands.
QString transportText(const HttpTransportError &error) {
    switch (error.kind()) {
    case HttpTransportError::Kind::TimedOut:
        // The 90 seconds in this text repeat timeoutMs (90000) and have to be changed together
        // with it.
        return QStringLiteral("AI neodpověděla do 90 sekund.");
    case HttpTransportError::Kind::Tls:
        return QStringLiteral("Zabezpečené spojení se serverem se nepodařilo navázat.");
    case HttpTransportError::Kind::Refused:
    case HttpTransportError::Kind::NotHttps:
        return QStringLiteral("Server není dostupný. Zkontroluj připojení k internetu.");
    // These kinds share the general sentence after the switch, which also covers a value that has
    // no case here.
    case HttpTransportError::Kind::TooLarge:
    case HttpTransportError::Kind::Broken:
        break;
    }
    return QStringLiteral("Spojení se serverem se přerušilo.");
}

} // namespace

// Headings stay even when a file is empty, so the result is never an empty text.
QString codeBlock(const CodeFiles &files) {
    return QStringLiteral("HTML:\n") + files.html + QStringLiteral("\nCSS:\n") + files.css + QStringLiteral("\nJS:\n") +
           files.js;
}

// A null lesson is allowed and gives the general tip.
QString localHint(const Lesson *lesson) {
    if (!lesson)
        return QStringLiteral("Tip: Začni malým úkolem. HTML určuje strukturu, CSS vzhled a JavaScript chování. "
                              "Otevři některou lekci a zkus kód změnit.");
    return QStringLiteral("Téma: ") + lesson->title + QStringLiteral("\n\n") + lesson->brief +
           QStringLiteral("\n\nNápověda: ") + lesson->hint +
           QStringLiteral("\n\nNejdřív zkus jednu malou změnu v editoru a pak použij Zkontrolovat.");
}

// `question` is taken by value, so the coroutine owns its texts. `state` is only a reference and
// may be dead after the exchange; from there on it is reached through `session` alone.
QCoro::Task<QString> ask(AppState &state, Question question) {
    const QUrl base(state.apiBase());
    if (!base.isValid() || base.host().isEmpty())
        throw ZorviError(badAddress);
    if (base.scheme().toLower() != QLatin1String("https"))
        throw ZorviError(httpsOnly);
    // This copy is kept through the wait, because the 401 branch must name the token the request
    // was sent with, even if the session has changed since.
    const std::optional<QString> usedToken = state.token();
    if (!usedToken)
        throw ZorviError(noLogin);

    Json body = Json::object();
    body["message"] = toStd(question.message);
    body["lesson"] = toStd(question.lesson);
    body["language"] = toStd(question.language);
    body["code"] = toStd(question.code);
    HttpRequest outgoing = sessionRequest(base, QString::fromLatin1(chatPath), *usedToken, HttpRequest::Method::Post,
                                          QByteArray::fromStdString(body.dump()), timeoutMs);
    const std::shared_ptr<HttpClient> http = state.services().http;
    if (!http)
        throw ZorviError(QStringLiteral("Server není dostupný. Zkontroluj připojení k internetu."));

    // QPointer turns null when the AppState is destroyed during the wait, and the 401 branch tests
    // it before use.
    QPointer<AppState> session(&state);
    HttpResponse response;
    std::optional<QString> transportFailure;
    try {
        response = co_await http->exchange(std::move(outgoing));
    } catch (const HttpTransportError &error) {
        // Only the text is kept, to be thrown once the handler is left. Exceptions of other types
        // are not caught and reach the caller as they are.
        transportFailure = transportText(error);
    }
    if (transportFailure)
        throw ZorviError(*transportFailure);

    // The status decides before the body is looked at.
    if (response.status == 401) {
        if (session) {
            try {
                // Awaited before the throw below, so the caller sees `expired` only after this
                // step has finished or failed.
                co_await session->requireLogin(usedToken);
            } catch (const std::exception &) {
                // The session is over either way; the learner is told to log in again.
            }
        }
        throw ZorviError(expired);
    }
    // A body that is not JSON ends here for any status except 401, so a 500 with an HTML page gets
    // this message and not the one for refused statuses.
    const std::optional<Json> answer = decodeJson(response.body);
    if (!answer)
        throw ZorviError(QStringLiteral("Server vrátil neplatnou odpověď (HTTP %1).").arg(response.status));
    if (response.status < 200 || response.status > 299) {
        // Valid JSON may still be a list or a bare string, hence the object checks. When both
        // members are present, "error" wins over "message".
        const Json *error = answer->is_object() ? presentMember(*answer, "error") : nullptr;
        const Json *message = answer->is_object() ? presentMember(*answer, "message") : nullptr;
        if (error)
            throw ZorviError(jsonTextForm(*error));
        if (message)
            throw ZorviError(jsonTextForm(*message));
        throw ZorviError(QStringLiteral("AI server neodpovídá (%1).").arg(response.status));
    }
    // A missing "answer", or a reply that is no object, becomes an empty text and ends in the same
    // error as a blank one.
    const Json *text = answer->is_object() ? presentMember(*answer, "answer") : nullptr;
    const QString received = text ? jsonTextForm(*text) : QString();
    if (received.trimmed().isEmpty())
        throw ZorviError(noAnswer);
    // Trimming served only the test above; surrounding spaces and line breaks are still in the
    // returned text.
    co_return received;
}

} // namespace zorvi::tutor
