/*
 * Turns the arena's JSON answers into plain rows and texts for the screens. The readers share a
 * few tolerant helpers that put an empty object, an empty list or a given fallback in place of
 * what is missing or of the wrong kind, so an absent answer takes the same path as an empty one.
 * Between calls only constant default texts and empty values are held.
 */
#include "app/online/ArenaDocuments.h"

#include "app/core/JsonText.h"

#include <algorithm>

namespace zorvi::arena {

namespace {

const QString defaultLeague = QStringLiteral("Jiskra");
const QString defaultSymbol = QStringLiteral("⚡");
const QString defaultPlayer = QStringLiteral("Hráč");

// The value is static so that references returned from here and through document() stay valid
// after the call.
const Json &emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

// The objects of a list member, in list order.
template <typename Fn>
void forEachObject(const Json &list, Fn fn) {
    for (const Json &entry : list)
        if (entry.is_object())
            fn(entry);
}

// The result may refer into the caller's optional, so it can be used only while that optional
// lives unchanged.
const Json &document(const std::optional<Json> &doc) { return doc && doc->is_object() ? *doc : emptyObject(); }

} // namespace

QString textForm(const Json &value) {
    if (value.is_string())
        return toQString(value);
    return QString::fromStdString(value.dump());
}

QString memberText(const Json &object, const char *key, const QString &fallback) {
    if (!object.is_object())
        return fallback;
    const Json *member = presentMember(object, key);
    if (!member || member->is_object() || member->is_array())
        return fallback;
    return textForm(*member);
}

// The reference points into `object` or at the static empty list. It must not outlive the object
// it was read from.
const Json &listMember(const Json &object, const char *key) {
    static const Json empty = Json::array();
    if (!object.is_object())
        return empty;
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : empty;
}

bool isTrue(const Json &object, const char *key) {
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool optedIn(const std::optional<Json> &me) { return me && isTrue(*me, "optedIn"); }

League leagueOf(const std::optional<Json> &me) {
    const Json &meDoc = document(me);
    const auto it = meDoc.find("league");
    // A "league" of another kind becomes an empty object, so name and symbol both fall to their
    // defaults together.
    const Json &league = it != meDoc.end() && it->is_object() ? *it : emptyObject();
    return {memberText(league, "name", defaultLeague), memberText(league, "symbol", defaultSymbol)};
}

int playerCount(const std::optional<Json> &leaderboard) {
    return int(listMember(document(leaderboard), "players").size());
}

std::vector<PlayerLine> playerLines(const std::optional<Json> &leaderboard) {
    std::vector<PlayerLine> lines;
    forEachObject(listMember(document(leaderboard), "players"), [&](const Json &player) {
        PlayerLine line;
        // The dot follows the fallback too: a rank of 3 gives "3." and a missing rank gives "–.".
        line.rank = memberText(player, "rank", QStringLiteral("–")) + QLatin1Char('.');
        // Read first with an empty fallback, so that a missing name gives the initial "?" and not
        // the first letter of the default name set below.
        const QString name = memberText(player, "name", QString());
        if (name.isEmpty()) {
            line.initial = QStringLiteral("?");
        } else {
            // The first character, whole even outside the Basic Multilingual Plane.
            const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
            // The initial can be longer than one character, since Qt turns "ß" into "SS" in upper
            // case.
            line.initial = name.left(length).toUpper();
        }
        line.isMe = isTrue(player, "isMe");
        line.name = memberText(player, "name", defaultPlayer) + (line.isMe ? QStringLiteral(" (ty)") : QString());
        line.xp = memberText(player, "xp", QStringLiteral("0")) + QStringLiteral(" XP");
        const QString zone = memberText(player, "zone", QStringLiteral("waiting"));
        // The match is exact; any other text, such as "UP", counts as Waiting.
        line.zone = zone == QLatin1String("up") ? Zone::Up : zone == QLatin1String("down") ? Zone::Down : Zone::Waiting;
        lines.push_back(std::move(line));
    });
    return lines;
}

FriendLists friendLists(const std::optional<Json> &friends) {
    const Json &doc = document(friends);
    auto people = [&](const char *key) {
        std::vector<Person> list;
        forEachObject(listMember(doc, key), [&](const Json &entry) {
            const auto id = entry.find("id");
            // The id is copied with its JSON kind, so 7 and "7" stay distinct when it is passed
            // back.
            list.push_back({id != entry.end() ? *id : Json(), memberText(entry, "name", defaultPlayer)});
        });
        return list;
    };
    // The order must follow the fields of FriendLists. All three have the same type, so swapping
    // two would compile unnoticed.
    return {people("incoming"), people("friends"), people("outgoing")};
}

std::vector<Challenge> challengesOf(const std::optional<Json> &challenges) {
    std::vector<Challenge> list;
    forEachObject(listMember(document(challenges), "challenges"), [&](const Json &entry) {
        Challenge c;
        c.id = memberText(entry, "id", QString());
        c.question = memberText(entry, "question", QString());
        c.category = memberText(entry, "category", QStringLiteral("Kód"));
        // No choice is skipped, whatever its kind, so positions here match those in the service's
        // list.
        for (const Json &choice : listMember(entry, "choices"))
            c.choices.append(textForm(choice));
        c.solved = isTrue(entry, "solved");
        list.push_back(std::move(c));
    });
    return list;
}

QString answerNotice(const Json &answer) {
    if (const Json *message = answer.is_object() ? presentMember(answer, "message") : nullptr)
        return textForm(*message);
    // A missing "correct", or one that is not a boolean, gives the text for a wrong answer.
    return isTrue(answer, "correct") ? QStringLiteral("Výborně!") : QStringLiteral("Zkus to znovu.");
}

CompanionSettings companionSettings(const Json &record) {
    CompanionSettings s;
    s.daily = isTrue(record, "daily");
    s.permission = isTrue(record, "permission");
    if (record.is_object()) {
        const auto hour = record.find("hour");
        // The unsigned test has to come first, because is_number_integer() is true for unsigned
        // values as well. Read as qint64, a number above its range would turn negative and end at
        // 7 instead of 21. Here 300 becomes 21, while 5 passes and is raised to 7 below; a
        // negative hour takes the other branch and also gives 7.
        if (hour != record.end() && hour->is_number_unsigned())
            s.hour = int(std::min<quint64>(hour->get<quint64>(), 21));
        else if (hour != record.end() && hour->is_number_integer())
            s.hour = int(std::clamp<qint64>(hour->get<qint64>(), 7, 21));
        // A missing hour or a fraction such as 8.5 matches neither branch and leaves the default
        // of 19.
        s.hour = std::max(s.hour, 7);
    }
    return s;
}

} // namespace zorvi::arena
