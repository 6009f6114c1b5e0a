/*
 * Exercises the local record, the JSON text under one preference key from which AppState restores
 * its settings, completions, drafts and projects, and to which it saves them. Most tests put a
 * record into the fake preference store, start a state on it and look at the state, the log and
 * the store. Saves run either through saveNow() or by advancing the fake clock after a change.
 * When a record could not be restored completely, it has to be copied under a backup key before a
 * save may replace it. The last test calls recordText directly, to compare its escaping with the
 * JSON writer's.
 */
#include "app/core/AppState.h"
#include "app/core/JsonText.h"
#include "app/core/LocalRecord.h"
#include "app/core/ObjectForms.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {
const QString recordKey = QString::fromLatin1(AppState::recordKey);

// The record has to be in the store before readyState runs, because the state restores itself
// while starting. Writing to the map directly also bypasses the store's simulated write failures.
std::unique_ptr<AppState> restored(TestServices &s, const QString &record) {
    s.preferences->values.insert(recordKey, record);
    return readyState(s);
}

// Keeps the map's own order, so comparisons with this list check order as well as content.
QStringList keys(const OrderedMap<qint64> &map) {
    QStringList out;
    for (const auto &[key, value] : map)
        out << key;
    return out;
}
} // namespace

TEST(LocalRecord, withoutAStoredRecordEverythingHasItsDefault) {
    TestServices s;
    auto state = readyState(s);
    EXPECT_TRUE(state->darkMode());
    EXPECT_EQ(state->difficulty(), QString::fromUtf8("Vše"));
    EXPECT_EQ(state->apiBase(), AppState::defaultApiBase);
    EXPECT_TRUE(state->apiBase().startsWith("https://"));
    EXPECT_TRUE(state->completed().empty());
    EXPECT_TRUE(state->drafts().empty());
    EXPECT_TRUE(state->projects().empty());
    // An absent record is a normal first start and not an error, so nothing is logged.
    EXPECT_TRUE(s.log->lines.isEmpty());
}

TEST(LocalRecord, restoringStopsAtTheFirstErrorAndKeepsWhatCameBefore) {
    struct Case {
        const char *name;
        const char *record;
        QString apiBase;
        bool darkMode;
        QString difficulty;
        QStringList completed;
        int drafts, projects;
        const char *error; // empty: restored without an error
    };
    const QString def = AppState::defaultApiBase;
    const QString all = QString::fromUtf8("Vše");
    // What was read before the error stays, and the rest keeps its defaults. In "bad completion in
    // the middle" darkMode and completion a are kept, b fails, and c and the drafts are not read.
    // Projects are numbered from 1 in messages, so the second entry without an id is "č. 2", and
    // only p-1 remains. A syntax error restores nothing: the 18 characters of the "not JSON" text
    // end too early, which is reported at column 19, and darkMode stays true.
    const Case cases[] = {
        {"only darkMode", R"({"darkMode":false})", def, false, all, {}, 0, 0, ""},
        {"nulls are defaults", R"({"apiBase":null,"darkMode":null,"difficulty":null,"completed":null,"drafts":null,"projects":null})",
         def, true, all, {}, 0, 0, ""},
        {"string darkMode", R"({"apiBase":"https://a.cz","darkMode":"false","difficulty":"Těžké","completed":{"x":1}})",
         "https://a.cz", true, all, {}, 0, 0, "člen \"darkMode\" má být logická hodnota nebo null, je text"},
        {"apiBase not validated here", R"({"apiBase":"http://plain","difficulty":"Těžké"})", "http://plain", true,
         QString::fromUtf8("Těžké"), {}, 0, 0, ""},
        {"bad completion in the middle", R"({"darkMode":false,"completed":{"a":1,"b":"2","c":3},"drafts":{"l1":{}}})", def,
         false, all, {"a"}, 0, 0, "splněné položky: člen \"b\" má být číslo, je text"},
        {"boolean completion", R"({"completed":{"a":true}})", def, true, all, {}, 0, 0, "\"a\" má být číslo"},
        {"draft not an object", R"({"completed":{"a":1},"drafts":{"l1":{},"l2":[]},"projects":[{"id":"p-1"}]})", def, true,
         all, {"a"}, 1, 0, "koncepty: člen \"l2\" má být objekt, je pole"},
        {"draft text of the wrong type", R"({"drafts":{"l1":{"html":1}}})", def, true, all, {}, 0, 0,
         "koncept \"l1\": člen \"html\" má být text nebo null"},
        {"project without id", R"({"projects":[{"id":"p-1"},{"name":"x"},{"id":"p-3"}]})", def, true, all, {}, 0, 1,
         "projekt č. 2: chybí člen \"id\""},
        {"project files not an object", R"({"projects":[{"id":"p-1","files":"x"}]})", def, true, all, {}, 0, 0,
         "projekt č. 1 \"p-1\": člen \"files\" má být objekt nebo null"},
        {"projects not an array", R"({"projects":{}})", def, true, all, {}, 0, 0, "\"projects\" má být pole nebo null"},
        {"not an object", R"([1,2])", def, true, all, {}, 0, 0, "Lokální záznam má být objekt, je pole."},
        {"not JSON", R"({"darkMode":false,)", def, true, all, {}, 0, 0, "Lokální záznam není platný JSON (řádek 1, sloupec 19)."},
        {"unknown members are ignored", R"({"future":[1],"darkMode":false})", def, false, all, {}, 0, 0, ""},
    };
    for (const auto &c : cases) {
        TestServices s;
        // With a stored token, the checks below can tell a normal start, which keeps the session,
        // from one with a restore error, which has no token for that run.
        s.secure->values.insert("session_token", "t");
        auto state = restored(s, QString::fromUtf8(c.record));
        EXPECT_EQ(state->apiBase(), c.apiBase) << c.name;
        EXPECT_EQ(state->darkMode(), c.darkMode) << c.name;
        EXPECT_EQ(state->difficulty(), c.difficulty) << c.name;
        EXPECT_EQ(keys(state->completed()), c.completed) << c.name;
        EXPECT_EQ(state->drafts().size(), c.drafts) << c.name;
        EXPECT_EQ(state->projects().size(), size_t(c.projects)) << c.name;
        const QString error = QString::fromUtf8(c.error);
        if (error.isEmpty()) {
            EXPECT_TRUE(s.log->lines.isEmpty()) << c.name;
            EXPECT_TRUE(state->token()) << c.name;
        } else {
            // Has to stop the test on failure, since the next lines index the first log entry.
            ASSERT_EQ(s.log->lines.size(), 1) << c.name;
            EXPECT_TRUE(s.log->lines[0].startsWith("Nepodařilo se obnovit část lokálních dat: ")) << c.name;
            EXPECT_TRUE(s.log->lines[0].contains(error)) << c.name << ": " << s.log->lines[0].toStdString();
            EXPECT_FALSE(state->token()) << c.name << ": logged out for this run";
        }
    }
}

TEST(LocalRecord, completionTimesAreCutTowardZero) {
    TestServices s;
    // Rounding down would turn -5.9 into -6, so b tells cutting from flooring. The value 1e3 is a
    // floating-point number in JSON and still has to give 1000, and d does not fit into 32 bits.
    auto state = restored(s, R"({"completed":{"a":5.9,"b":-5.9,"c":1e3,"d":1700000000123}})");
    EXPECT_EQ(*state->completed().find("a"), 5);
    EXPECT_EQ(*state->completed().find("b"), -5);
    EXPECT_EQ(*state->completed().find("c"), 1000);
    EXPECT_EQ(*state->completed().find("d"), 1700000000123);
}

TEST(LocalRecord, formsWithoutATimeGetTheTimeOfReadingAndAProjectTakesItsOuterTime) {
    TestServices s;
    // Taken before the restore and compared afterwards, which relies on the fake clock standing
    // still in between.
    const qint64 now = s.time->nowMs();
    auto state = restored(s, R"({"drafts":{"l1":{"html":"a","updatedAt":7.8},"l2":{}},
        "projects":[{"id":"p-1","files":{"html":"x"}},
                    {"id":"p-2","name":"Web","updatedAt":42,"files":{"css":"c","updatedAt":99}},
                    {"id":"p-3","name":null,"files":null}]})");
    // Times in drafts are cut like completion times: 7.8 becomes 7.
    EXPECT_EQ((*state->drafts().find("l1"))->updatedAt, 7);
    EXPECT_EQ((*state->drafts().find("l1"))->html, "a");
    EXPECT_EQ((*state->drafts().find("l2"))->updatedAt, now);
    ASSERT_EQ(state->projects().size(), 3u);
    const UserProject &p1 = *state->projects()[0];
    EXPECT_EQ(p1.name, "Projekt");
    EXPECT_EQ(p1.files.html, "x");
    EXPECT_EQ(p1.files.css, "");
    EXPECT_EQ(p1.files.js, "");
    EXPECT_EQ(p1.files.updatedAt, now);
    // The project's own time, 42, wins over the 99 inside its files.
    EXPECT_EQ(state->projects()[1]->files.updatedAt, 42);
    EXPECT_EQ(state->projects()[1]->files.css, "c");
    // A null name gives the same default as an absent one, and null files give empty texts.
    EXPECT_EQ(state->projects()[2]->name, "Projekt");
    EXPECT_EQ(state->projects()[2]->files.html, "");
}

TEST(LocalRecord, aSavedRecordReadsBackWithTheSameKeysOrderAndValues) {
    TestServices s;
    auto state = readyState(s);
    // The keys are marked out of alphabetical order, so a map that sorted them would fail the
    // order check at the end.
    state->markCompleted("zeta");
    s.time->advance(3);
    state->markCompleted("alpha");
    state->markCompleted("practice-p1");
    // Asking for the scratch draft already creates its entry. It therefore comes before l2 in the
    // record, although l2 is edited first.
    CodeFiles &scratch = state->scratch();
    const Lesson &lesson = state->courses()[0].lessons[1];
    // Mixes what the writer must escape (quotes, a backslash, a line break, a tab, a control
    // character) with text it must keep, including a character outside the 16-bit range.
    state->edit(state->draft(lesson), Pane::Js, QString::fromUtf8("alert(\"Ahoj\\n\");\n\t// ž 😀 \x01"));
    state->edit(scratch, Pane::Css, "b{}");
    // The blanks around the name are trimmed. A later project goes to the front, so second is at
    // index 0 and first at index 1, and editing first afterwards does not move it.
    auto first = state->addProject("  První  ");
    s.time->advance(1);
    auto second = state->addProject("Druhý");
    state->edit(first->files, Pane::Html, "<p>1</p>");
    state->setDarkMode(false);
    run(state->saveNow());

    const Json saved = Json::parse(s.storedRecord().toStdString());
    std::vector<std::string> members;
    for (const auto &[key, value] : saved.items())
        members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"apiBase", "darkMode", "difficulty", "completed", "drafts", "projects"}));
    // A new project starts with a heading as its HTML and with empty CSS and JS. Member order and
    // the lack of blanks are part of the expected text.
    const QString expectedProject = QStringLiteral(R"({"id":"%1","name":"Druhý","updatedAt":%2,"files":{"html":"<h1>Můj projekt</h1>","css":"","js":""}})")
                                        .arg(second->id)
                                        .arg(second->files.updatedAt);
    EXPECT_EQ(QString::fromStdString(saved["projects"][0].dump()), expectedProject);
    // The object forms that synchronisation sends are the record's own.
    EXPECT_EQ(saved["projects"][1], toJson(*first));
    EXPECT_EQ(saved["drafts"]["l2"], toJson(state->draft(lesson)));
    EXPECT_EQ(s.storedRecord(), QString::fromStdString(saved.dump())) << "compact, and escaped as the JSON writer does";

    // A separate set of services makes sure that the stored text is all that passes from one state
    // to the other.
    TestServices again;
    auto reread = restored(again, s.storedRecord());
    EXPECT_TRUE(again.log->lines.isEmpty());
    EXPECT_EQ(reread->recordText(), state->recordText());
    EXPECT_EQ(keys(reread->completed()), (QStringList{"zeta", "alpha", "practice-p1"}));
    QStringList draftKeys;
    for (const auto &[key, files] : reread->drafts())
        draftKeys << key;
    EXPECT_EQ(draftKeys, (QStringList{"scratch", "l2"}));
    EXPECT_EQ((*reread->drafts().find("l2"))->js, (*state->drafts().find("l2"))->js);
    ASSERT_EQ(reread->projects().size(), 2u);
    EXPECT_EQ(reread->projects()[0]->id, second->id);
    EXPECT_EQ(reread->projects()[1]->name, QString::fromUtf8("První"));
    EXPECT_EQ(reread->projects()[1]->files.html, "<p>1</p>");
    EXPECT_FALSE(reread->darkMode());
}

TEST(LocalRecord, theSessionNeverGoesIntoThePreferenceStore) {
    TestServices s;
    s.secure->values.insert("session_token", "secret-token-123");
    s.secure->values.insert("session_user", R"({"name":"Eva"})");
    auto state = readyState(s);
    state->markCompleted("a");
    s.time->advance(700);
    // The advance lets the delayed save run. Without this check the loop below would pass on an
    // empty store and prove nothing.
    ASSERT_FALSE(s.storedRecord().isEmpty());
    for (const QString &value : s.preferences->values)
        EXPECT_FALSE(value.contains("secret-token-123") || value.contains("Eva"));
}

// The mend: an unreadable record is copied aside before the first save replaces it.
TEST(LocalRecord, anUnreadableRecordIsKeptUnderItsOwnKeyBeforeTheFirstSave) {
    TestServices s;
    const QString broken = R"({"darkMode":false,"completed":{"a":1,"b":"x"},"projects":[{"id":"p-1","name":"Moje práce"}]})";
    // The key contains the time of the start that failed to restore, so it is computed before the
    // clock moves. The second start below happens at the same fake time and therefore gets the
    // same key.
    const QString backupKey = AppState::unreadableKey(s.time->nowMs());
    {
        // This state goes away at the end of the block without any change made to it.
        auto untouched = restored(s, broken);
        EXPECT_EQ(s.log->lines, QStringList{QStringLiteral("Nepodařilo se obnovit část lokálních dat: Lokální záznam, splněné položky: "
                                                           "člen \"b\" má být číslo, je text. (uložená data se před dalším "
                                                           "uložením zkopírují pod klíč \"%1\")").arg(backupKey)});
    }
    EXPECT_EQ(s.preferences->values.size(), 1) << "a start without changes copies nothing";
    s.log->lines.clear();

    auto state = restored(s, broken);
    state->markCompleted("c");
    s.time->advance(700);
    // The copy holds the original text unchanged, including the parts that could not be restored.
    EXPECT_EQ(s.preferences->values.value(backupKey), broken);
    EXPECT_TRUE(s.storedRecord().contains(R"("c":)"));
    state->markCompleted("d");
    s.time->advance(700);
    // Two entries are the record and its copy; the second save finds the copy already made and
    // adds none.
    EXPECT_EQ(s.preferences->values.size(), 2) << "one copy";

    // The replaced record is readable, so the next start restores it and needs no copy.
    auto next = readyState(s);
    EXPECT_TRUE(next->completed().contains("d"));
    EXPECT_EQ(s.preferences->values.size(), 2);
}

TEST(LocalRecord, whenTheCopyCannotBeWrittenNoSaveReplacesTheUnreadableRecord) {
    TestServices s;
    const QString broken = R"({"darkMode":1})";
    auto state = restored(s, broken);
    const QString backupKey = AppState::unreadableKey(s.time->nowMs());
    // Set after the start, so what fails is the copy that the first save must make.
    s.preferences->failWrites = "Disk je plný.";
    state->markCompleted("a");
    s.time->advance(700);
    // The delayed save gives up when its copy fails. An explicit saveNow() gives up as well, but
    // reports it by throwing.
    EXPECT_EQ(s.storedRecord(), broken);
    EXPECT_THROW(run(state->saveNow()), std::exception);
    EXPECT_EQ(s.storedRecord(), broken);
    s.preferences->failWrites.reset();
    // The need for a copy outlasts the failed attempts. The key still carries the time of the
    // start, although the clock has moved by 700 ms since.
    run(state->saveNow());
    EXPECT_TRUE(s.storedRecord().contains(R"("a":)"));
    EXPECT_EQ(s.preferences->values.value(backupKey), broken);
}

TEST(LocalRecord, whenTheRecordCannotBeReadTheFirstSaveCopiesWhatIsStoredFirst) {
    TestServices s;
    const QString stored = R"({"completed":{"old":1}})";
    // The stored text is valid here; only the reading fails. The state cannot know what it would
    // overwrite, so it treats the record like an unreadable one.
    s.preferences->values.insert(recordKey, stored);
    s.preferences->failReads = "Soubor je zamčený.";
    auto state = readyState(s);
    const QString backupKey = AppState::unreadableKey(s.time->nowMs());
    EXPECT_EQ(s.log->lines, QStringList{QStringLiteral("Nepodařilo se obnovit část lokálních dat: Soubor je zamčený. "
                                                       "(uložená data se před dalším uložením zkopírují pod klíč \"%1\")").arg(backupKey)});
    state->markCompleted("new");
    s.time->advance(700);
    EXPECT_EQ(s.storedRecord(), stored) << "still unreadable: nothing replaced";
    s.preferences->failReads.reset();
    // Once reading works, the next save first copies the stored text and then writes the new
    // record. The completion "old" is then found under the backup key.
    state->markCompleted("newer");
    s.time->advance(700);
    EXPECT_TRUE(s.storedRecord().contains(R"("newer":)"));
    EXPECT_EQ(s.preferences->values.value(backupKey), stored);
    EXPECT_EQ(s.preferences->values.size(), 2);
}

} // namespace zorvi

namespace zorvi {

TEST(LocalRecord, textsAreEscapedExactlyAsTheJsonWriterDoesAtEveryPosition) {
    // Places each character at each index of texts of five lengths, so it comes first, last and in
    // between. With length 7 and at = 3 the text is three ž, the special, a quote and two ž. The
    // quote puts two escapes side by side where there is room for it. The second field gets only
    // the plain ž before the special, and the third starts with the special.
    const char16_t specials[] = {u'"', u'\\', u'\n', u'\t', u'\r', u'\b', u'\f', 0x01, 0x1f, 0x00, 0x7f, 0x20, 0x2028, 0xffff};
    OrderedMap<qint64> completed;
    Drafts drafts;
    Projects projects;
    for (const char16_t special : specials)
        for (int length : {1, 7, 8, 9, 17})
            for (int at = 0; at < length; ++at) {
                QString text(length, QChar(u'ž'));
                text[at] = QChar(special);
                if (at + 1 < length)
                    text[at + 1] = QChar(u'"');
                // The map grows by one with each insertion, so its size gives a key not used
                // before.
                drafts.insertOrAssign(QStringLiteral("k%1").arg(drafts.size()),
                                      std::make_unique<CodeFiles>(CodeFiles{text, text.left(at), text.mid(at), 1}));
            }
    // Keys need escaping as well as values, and a negative time has to be written too.
    drafts.insertOrAssign(QString::fromUtf8("klíč \"😀\"\n"), std::make_unique<CodeFiles>(CodeFiles{QString::fromUtf8("😀x"), {}, {}, -1}));
    const QString text = recordText(QString::fromUtf8("https://ž.cz"), true, "", completed, drafts, projects);
    const Json parsed = Json::parse(text.toStdString());
    // Parsing and writing again gives the same text only if recordText escapes as the writer does.
    EXPECT_EQ(text, QString::fromStdString(parsed.dump()));
    for (const auto &[key, files] : drafts) {
        const Json &form = parsed["drafts"][toStd(key)];
        // The comparison above would also hold if a wrong character were written consistently, so
        // the values are compared with the originals too.
        EXPECT_EQ(QString::fromStdString(form["html"].get<std::string>()), files->html) << key.toStdString();
        EXPECT_EQ(QString::fromStdString(form["js"].get<std::string>()), files->js) << key.toStdString();
    }
}

} // namespace zorvi
