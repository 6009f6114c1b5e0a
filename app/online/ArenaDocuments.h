#pragma once

// What the arena screens show, read from the service's answers. A member of
// an unexpected kind counts as missing; missing texts and numbers give the
// screens' defaults. Nothing here keeps a document: each function reads the
// one it is given.

#include "app/core/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zorvi::arena {

// A value as the screens show it: a text unchanged, anything else as JSON text.
QString textForm(const Json &value);
// The member's text form, or `fallback` when `object` has no such member or
// it is null, an object or a list.
QString memberText(const Json &object, const char *key, const QString &fallback);
// The member when it is a list, else an empty list.
const Json &listMember(const Json &object, const char *key);
// True exactly when the member is the JSON value true.
bool isTrue(const Json &object, const char *key);

// The "/me" answer.
bool optedIn(const std::optional<Json> &me);
struct League {
    QString name;   // "Jiskra" when missing
    QString symbol; // "⚡" when missing
};
League leagueOf(const std::optional<Json> &me);

// One row of the weekly leaderboard.
enum class Zone { Up, Down, Waiting };
struct PlayerLine {
    QString rank;    // "3."
    QString initial; // the name's first character in upper case, "?" without a name
    QString name;    // "Hráč" when missing, with " (ty)" for the user
    QString xp;      // "120 XP"
    bool isMe = false;
    Zone zone = Zone::Waiting;
    bool operator==(const PlayerLine &) const = default;
};
// The entries of "players" (also those that are not objects, which get no row).
int playerCount(const std::optional<Json> &leaderboard);
std::vector<PlayerLine> playerLines(const std::optional<Json> &leaderboard);

// The "/friends" answer: entries with the id as the service sent it.
struct Person {
    Json id; // passed back unchanged (null when missing)
    QString name; // "Hráč" when missing
    bool operator==(const Person &) const = default;
};
struct FriendLists {
    std::vector<Person> incoming, friends, outgoing;
    bool operator==(const FriendLists &) const = default;
};
FriendLists friendLists(const std::optional<Json> &friends);

// The "/challenges" answer.
struct Challenge {
    QString id;       // "" when missing
    QString question; // "" when missing
    QString category; // "Kód" when missing
    QStringList choices;
    bool solved = false;
    bool operator==(const Challenge &) const = default;
};
std::vector<Challenge> challengesOf(const std::optional<Json> &challenges);
// The notice after an answer was checked: its "message", else by "correct".
QString answerNotice(const Json &answer);

// The companion's settings record as the settings view keeps it.
struct CompanionSettings {
    bool daily = false;
    bool permission = false;
    int hour = 19; // 7 to 21
};
CompanionSettings companionSettings(const Json &record);

} // namespace zorvi::arena
