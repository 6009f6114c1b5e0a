// AppState: the calls of the service and the account session.

#include "app/core/AppState.h"

#include "app/core/Arena08Bridge.h"
#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace zorvi {

namespace {

const QString httpsRequired = QStringLiteral("Účet vyžaduje HTTPS.");
const QString unreachable = QStringLiteral("Server není dostupný. Zkontroluj HTTPS a připojení k internetu.");
const QString sessionExpired =
    QStringLiteral("Přihlášení vypršelo. Přejdi na Účet a znovu se přihlas. Lekce ani projekty se nesmažou.");
const QString apiBlocked = QStringLiteral("Přístup k API je zablokovaný (HTTP 403). Zkontroluj server.");
const QString notAnObject = QStringLiteral("Neplatná odpověď serveru.");
const QString invalidSession = QStringLiteral("Server vrátil neplatnou odpověď přihlášení.");
const QString invalidAddress = QStringLiteral("Pro přihlášení použij platnou HTTPS adresu serveru.");
// The messages ending in a colon and a space are prefixes: the caught error's text or storeMissing
// is appended before they are thrown or logged.
const QString sessionNotStored = QStringLiteral("Přihlášení se nepodařilo uložit: ");
const QString logoutIncomplete = QStringLiteral("Odhlášení z tohoto počítače se nepodařilo dokončit: ");
const QString firstSyncWaits = QStringLiteral("První synchronizace počká: ");
const QString storeMissing = QStringLiteral("Zabezpečené úložiště přihlášení není k dispozici.");

QString errorText(const std::exception &error) { return displayText(error); }

// Anything but the exact upper-case GET or PUT becomes POST, so a misspelt name is sent as a POST
// instead of failing.
HttpRequest::Method methodOf(const QString &method) {
    if (method == QLatin1String("GET"))
        return HttpRequest::Method::Get;
    if (method == QLatin1String("PUT"))
        return HttpRequest::Method::Put;
    return HttpRequest::Method::Post;
}

QByteArray jsonBytes(const Json &value) { return QByteArray::fromStdString(value.dump()); }

// The member "error" of a failure answer in its text form.
QString serviceErrorText(const Json &error) { return error.is_string() ? toQString(error) : QString::fromStdString(error.dump()); }

} // namespace

QCoro::Task<Json> AppState::_request(QString method, QString path, Json body) {
    const HttpRequest::Method how = methodOf(method);
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    QByteArray encoded;
    // A GET carries no body: whatever the caller passed in is dropped here and the encoded bytes
    // stay empty.
    if (how != HttpRequest::Method::Get)
        encoded = jsonBytes(body);
    Json answer = co_await requestEncoded(how, std::move(path), std::move(encoded));
    co_return answer;
}

QCoro::Task<Json> AppState::requestEncoded(HttpRequest::Method method, QString path, QByteArray body) {
    const QUrl base(m_apiBase);
    // Checked on every call, because m_apiBase is filled from the stored record as well as by
    // setApiBase.
    if (!base.isValid() || base.scheme() != QLatin1String("https"))
        throw ZorviError(httpsRequired);

    HttpRequest request;
    request.method = method;
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    // The token is copied because the session may change while the call is suspended. requireLogin
    // later compares this copy with the current token.
    const std::optional<QString> usedToken = m_token;
    if (usedToken)
        request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + usedToken->toUtf8()));
    request.url = base.resolved(QUrl(QStringLiteral("/api") + path));
    if (method != HttpRequest::Method::Get)
        request.body = std::move(body);
    request.timeoutMs = accountTimeoutMs;

    // This copy keeps the client alive during the exchange even if the AppState is destroyed
    // meanwhile.
    const std::shared_ptr<HttpClient> http = m_services.http;
    if (!http)
        throw ZorviError(unreachable);
    QPointer<AppState> self(this);
    HttpResponse response;
    bool answered = false;
    // Only a transport failure turns into the "unreachable" text; any other exception passes
    // through to the caller unchanged.
    try {
        response = co_await http->exchange(std::move(request));
        answered = true;
    } catch (const HttpTransportError &) {
    }
    if (!answered)
        throw ZorviError(unreachable);

    // A 401 means an expired session only when a token was sent. The login call is left out, so
    // its own 401 reaches the error handling below and shows the service's text.
    if (response.status == 401 && usedToken && path != QLatin1String("/auth/login")) {
        // requireLogin can throw when the stored entries cannot be deleted; that error then
        // replaces the "session expired" one.
        if (self)
            co_await requireLogin(usedToken);
        throw ZorviError(sessionExpired);
    }

    // With exceptions switched off, bad JSON gives a discarded value. An empty body counts as bad
    // JSON too, whatever the status.
    Json answer = Json::parse(response.body.constData(), response.body.constData() + response.body.size(), nullptr, false);
    if (answer.is_discarded()) {
        // A 403 without JSON gets the "blocked" text, while a 403 with a JSON object goes on to
        // the error member below.
        if (response.status == 403)
            throw ZorviError(apiBlocked);
        throw ZorviError(QStringLiteral("Server vrátil neplatnou odpověď (HTTP %1).").arg(response.status));
    }
    if (!answer.is_object())
        throw ZorviError(notAnObject);
    if (response.status >= 200 && response.status <= 299)
        co_return answer;
    // Reached only outside 200 to 299; a successful answer holding an "error" member is returned
    // to the caller as it is.
    if (const Json *error = presentMember(answer, "error"))
        throw ZorviError(serviceErrorText(*error));
    throw ZorviError(QStringLiteral("Chyba serveru (%1).").arg(response.status));
}

// Opens no session: the answer is dropped and only a failure comes out, as an exception. The
// session starts with verify or login.
QCoro::Task<> AppState::registerAccount(QString name, QString email, QString password) {
    Json body = Json::object();
    body["name"] = toStd(name.trimmed());
    body["email"] = toStd(email.trimmed());
    body["password"] = toStd(password);
    co_await _request(QStringLiteral("POST"), QStringLiteral("/auth/register"), std::move(body));
}

QCoro::Task<> AppState::verify(QString email, QString code) {
    Json body = Json::object();
    body["email"] = toStd(email.trimmed());
    body["code"] = toStd(code.trimmed());
    QPointer<AppState> self(this);
    Json session = co_await _request(QStringLiteral("POST"), QStringLiteral("/auth/verify"), std::move(body));
    if (self)
        co_await _setSession(std::move(session));
}

QCoro::Task<> AppState::resend(QString email) {
    Json body = Json::object();
    body["email"] = toStd(email.trimmed());
    co_await _request(QStringLiteral("POST"), QStringLiteral("/auth/resend"), std::move(body));
}

QCoro::Task<> AppState::login(QString email, QString password) {
    Json body = Json::object();
    body["email"] = toStd(email.trimmed());
    body["password"] = toStd(password);
    QPointer<AppState> self(this);
    Json session = co_await _request(QStringLiteral("POST"), QStringLiteral("/auth/login"), std::move(body));
    // If the state was destroyed during the call, the received session is dropped and nothing is
    // stored.
    if (self)
        co_await _setSession(std::move(session));
}

QCoro::Task<> AppState::_setSession(Json session) {
    QPointer<AppState> self(this);
    co_await Arena08Bridge::updateRewards(std::nullopt);
    if (!self)
        co_return;
    // Both iterators point into the by-value parameter, which lives in the coroutine frame, so
    // they stay valid across the awaits below.
    const auto token = session.find("token");
    const auto user = session.find("user");
    // A refused answer throws before any write, so an earlier session stays as it was in memory
    // and in the store.
    if (token == session.end() || !token->is_string() || user == session.end() || !user->is_object())
        throw ZorviError(invalidSession);
    const std::shared_ptr<SecureStore> store = m_services.secureStore;
    if (!store)
        throw ZorviError(sessionNotStored + storeMissing);

    // The session counts only once both entries are stored: a failed write
    // leaves neither a session in memory nor a part of one in the store.
    const QString tokenText = toQString(*token);
    // The failure is carried out of the handler as text, since co_await is not allowed inside a
    // catch block and the cleanup has to await.
    std::optional<QString> storeError;
    try {
        co_await store->write(QString::fromLatin1(tokenKey), tokenText);
        co_await store->write(QString::fromLatin1(userKey), QString::fromStdString(user->dump()));
    } catch (const std::exception &error) {
        storeError = errorText(error);
    }
    if (!self)
        co_return;
    // If the token was written and the user was not, the store would pair a new token with an old
    // user. Both entries are therefore deleted and any earlier session ends with them.
    if (storeError) {
        const bool hadSession = m_token || m_user;
        m_token.reset();
        m_user.reset();
        co_await forgetStoredSession();
        if (self && hadSession)
            notify();
        throw ZorviError(sessionNotStored + *storeError);
    }
    m_token = tokenText;
    m_user = *user;
    if (!notify())
        co_return;

    // The login has already succeeded here, so a failing first synchronisation is only logged and
    // does not reach the caller.
    std::optional<QString> syncError;
    try {
        co_await synchronize();
    } catch (const std::exception &error) {
        syncError = errorText(error);
    }
    if (self && syncError)
        writeLog(firstSyncWaits + *syncError);
}

QCoro::Task<std::optional<QString>> AppState::forgetStoredSession() {
    const std::shared_ptr<SecureStore> store = m_services.secureStore;
    if (!store)
        co_return storeMissing;
    std::optional<QString> failure;
    // Each key is handled on its own, so a failure with the token does not keep the user entry
    // from being deleted. After the first suspension only locals and constants are used, so the
    // loop can finish without the AppState.
    for (const char *key : {tokenKey, userKey}) {
        const QString name = QString::fromLatin1(key);
        std::optional<QString> error;
        try {
            co_await store->remove(name);
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        if (!error)
            continue;
        // An empty entry counts as no session at the next start.
        try {
            // The result of this write is ignored; the second delete alone decides whether an
            // error is reported.
            co_await store->write(name, QString());
        } catch (const std::exception &) {
        }
        try {
            co_await store->remove(name);
            error.reset();
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        // Only the first key's error is returned when both fail.
        if (error && !failure)
            failure = error;
    }
    co_return failure;
}

QCoro::Task<> AppState::logout() {
    QPointer<AppState> self(this);
    try {
        // Must run before the token is cleared, because the request sends it. A 401 here has
        // already ended the session through requireLogin, and its exception is swallowed as well.
        co_await _request(QStringLiteral("POST"), QStringLiteral("/auth/logout"), Json::object());
    } catch (const std::exception &) {
        // Logging out of this computer does not depend on the service.
    }
    if (!self)
        co_return;
    m_token.reset();
    m_user.reset();
    const std::optional<QString> failure = co_await forgetStoredSession();
    if (!self)
        co_return;
    co_await Arena08Bridge::updateRewards(std::nullopt);
    if (!self || !notify())
        co_return;
    // Thrown last, so listeners already see the logged-out state when the caller gets the error.
    if (failure)
        throw ZorviError(logoutIncomplete + *failure);
}

QCoro::Task<> AppState::requireLogin(std::optional<QString> usedToken) {
    // A late 401 must not end a newer session: if the call used token A and the user has since
    // logged in with B, nothing happens. Of two parallel calls failing with the same token, the
    // second finds none and returns.
    if (!usedToken || !m_token || *usedToken != *m_token)
        co_return;
    QPointer<AppState> self(this);
    m_token.reset();
    m_user.reset();
    const std::optional<QString> failure = co_await forgetStoredSession();
    if (!self || !notify())
        co_return;
    if (failure)
        throw ZorviError(logoutIncomplete + *failure);
}

void AppState::setApiBase(const QString &text) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // User information is refused even when empty ("https://@host").
    const qsizetype authorityStart = trimmed.indexOf(QLatin1String("://"));
    const QString afterScheme = authorityStart < 0 ? QString() : trimmed.mid(authorityStart + 3);
    const QString authority = afterScheme.left(afterScheme.indexOf(QRegularExpression(QStringLiteral("[/?#]"))));
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || authority.contains(QLatin1Char('@')))
        throw ZorviError(invalidAddress);
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(url.host());
    if (url.port() != -1 && url.port() != 443)
        origin.setPort(url.port());
    m_apiBase = origin.toString();
    changed();
}

} // namespace zorvi
