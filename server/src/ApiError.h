/*
 * Gives handlers one way to refuse a request: they throw an ApiError made of an HTTP status and
 * one of the Czech texts below, and the text reaches the user as it stands. Several texts repeat
 * limits that are enforced elsewhere, so a changed limit needs its text changed too.
 */
#pragma once
#include <stdexcept>
#include <string>

namespace zorvi::server {

// The service's answers to failures: a status and the Czech text shown to the user.
namespace errors {
inline constexpr const char* kBadRequest = "Neplatný požadavek.";
// The 1 and 32 are checked in Accounts::registerAccount, as are the password lengths below.
inline constexpr const char* kNameLength = "Přezdívka musí mít 1 až 32 znaků.";
inline constexpr const char* kEmailInvalid = "Zadej platný e-mail.";
inline constexpr const char* kPasswordShort = "Heslo musí mít aspoň 10 znaků.";
inline constexpr const char* kPasswordLong = "Heslo může mít nejvýš 256 znaků.";
// One text for every reason a code fails, so the answer does not tell which it was.
inline constexpr const char* kCodeInvalid = "Kód neplatí nebo vypršel. Pošli si nový.";
// Shared by an unknown address and a wrong password, which must stay indistinguishable.
inline constexpr const char* kWrongCredentials = "Nesprávný e-mail nebo heslo.";
// Covers a request without a token, an unknown token and a session left idle too long.
inline constexpr const char* kSessionMissing = "Přihlášení vypršelo nebo chybí. Přihlas se znovu.";
inline constexpr const char* kUnverified = "Nejdřív ověř e-mail kódem, který jsme ti poslali.";
inline constexpr const char* kNotFound = "Tahle adresa na serveru neexistuje.";
inline constexpr const char* kMethodNotAllowed = "Tato metoda tu není povolená.";
inline constexpr const char* kBodyTooLarge = "Požadavek je příliš velký.";
inline constexpr const char* kStoredTooLarge = "Tvoje data jsou na serveru příliš velká.";
inline constexpr const char* kTooManyRequests = "Příliš mnoho pokusů. Zkus to za chvíli.";
inline constexpr const char* kOverloaded = "Server je přetížený, zkus to za chvíli.";
inline constexpr const char* kInternal = "Na serveru se něco pokazilo. Zkus to později.";

// The arena.
inline constexpr const char* kNotInLeague = "Nejdřív se připoj do Areny.";
inline constexpr const char* kNoAttemptsLeft = "Na tuto otázku už nemáš další pokusy.";
inline constexpr const char* kChallengeGone = "Tahle otázka už neplatí, načti výzvy znovu.";
inline constexpr const char* kNoSuchChoice = "Taková odpověď mezi možnostmi není.";
inline constexpr const char* kFriendCodeEmpty = "Zadej kód kamaráda.";
inline constexpr const char* kOwnFriendCode = "Nemůžeš přidat sám sebe.";
inline constexpr const char* kFriendCodeUnknown = "Kód nenalezen.";
inline constexpr const char* kAlreadyFriends = "Už jste přátelé.";
inline constexpr const char* kRequestWaiting = "Žádost už čeká na odpověď.";
inline constexpr const char* kTooManyFriends = "Přátel můžeš mít nejvýš 200.";
inline constexpr const char* kOtherTooManyFriends = "Tento hráč už má plný seznam přátel.";
inline constexpr const char* kTooManyOutgoing = "Nevyřízených žádostí můžeš mít nejvýš 50. Počkej, až na některé odpovědí.";
inline constexpr const char* kRequestNotFound = "Žádost nenalezena.";
}  // namespace errors

// Thrown by a handler to answer with a status and a message; anything else a
// handler throws becomes a 500 whose detail goes only to the log.
class ApiError : public std::runtime_error {
public:
    // runtime_error keeps its own copy of the message, which what() returns.
    ApiError(int status, const char* message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// Only builds the error; the caller has to throw it.
inline ApiError badRequest() { return ApiError(400, errors::kBadRequest); }

}  // namespace zorvi::server
