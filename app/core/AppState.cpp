#include "app/core/AppState.h"

#include "app/core/Catalogue.h"
#include "app/core/JsonText.h"
#include "app/core/LocalRecord.h"
#include "app/core/Metrics.h"
#include "app/platform/RunOn.h"
#include "app/platform/ZorviError.h"

#include <QCoro/QCoroFuture>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace zorvi {

namespace {
const QString restoreFailedPrefix = QStringLiteral("Nepodařilo se obnovit část lokálních dat: ");
const QString syncFailedPrefix = QStringLiteral("Offline změny čekají na synchronizaci: ");

QString errorText(const std::exception &error) { return displayText(error); }
} // namespace

AppState::AppState(Services services, QObject *parent) : QObject(parent), m_services(std::move(services)) {}

AppState::~AppState() = default;

AppState::ListenerId AppState::addListener(Listener listener) {
    const ListenerId id = m_nextListenerId++;
    m_listeners.emplace_back(id, std::make_shared<Listener>(std::move(listener)));
    return id;
}

void AppState::removeListener(ListenerId id) {
    std::erase_if(m_listeners, [id](const auto &entry) { return entry.first == id; });
}

bool AppState::notify() {
    // Listeners may add or remove listeners (or end this object) while they run:
    // go over a snapshot, skip the ones removed meanwhile, and hold each callback
    // alive while it runs. Listeners added meanwhile wait for the next notification.
    QPointer<AppState> self(this);
    const auto snapshot = m_listeners;
    for (const auto &[id, listener] : snapshot) {
        const bool registered = std::any_of(m_listeners.begin(), m_listeners.end(),
                                            [id = id](const auto &entry) { return entry.first == id; });
        if (!registered)
            continue;
        (*listener)();
        if (!self)
            return false;
    }
    return true;
}

void AppState::writeLog(const QString &line) const {
    if (m_services.log)
        m_services.log->write(line);
}

QString AppState::unreadableKey(qint64 nowMs) {
    return QStringLiteral("%1.unreadable-%2").arg(QLatin1String(recordKey)).arg(nowMs);
}

namespace {
// A coroutine of its own: a store that fails before its first suspension
// still fails only where the result is awaited.
QCoro::Task<std::optional<QString>> readSecret(std::shared_ptr<SecureStore> store, QString key) {
    co_return co_await store->read(std::move(key));
}

// Opens the preference store and reads the stored record: a store that
// cannot be opened fails where the result is awaited, a record that cannot be
// read is kept as its failure for the restore to handle.
QCoro::Task<AppState::StoredRecord> readStoredRecord(decltype(Services::openPreferences) open) {
    if (!open)
        throw ZorviError(QStringLiteral("Úložiště nastavení není k dispozici."));
    AppState::StoredRecord record;
    record.store = co_await open();
    try {
        record.text = co_await record.store->read(QString::fromLatin1(AppState::recordKey));
    } catch (...) {
        record.readFailure = std::current_exception();
    }
    co_return record;
}

QFuture<std::vector<Course>> parseCatalogueOffThread(QString text) {
    return runOn<std::vector<Course>>(*QThreadPool::globalInstance(),
                                      [text = std::move(text)] { return parseCatalogue(text); });
}
} // namespace

AppState::SessionReads AppState::startSessionReads() const {
    SessionReads reads;
    if (m_services.secureStore) {
        reads.token = readSecret(m_services.secureStore, QString::fromLatin1(tokenKey));
        reads.user = readSecret(m_services.secureStore, QString::fromLatin1(userKey));
    }
    return reads;
}

QCoro::Task<> AppState::initialize() {
    QPointer<AppState> self(this);
    // The secure store answers over D-Bus, the slowest step of the start: its
    // reads run while the catalogue and the record are read, and the record
    // is read while the catalogue is parsed. Their results are still taken
    // in the same order: catalogue, record, session.
    SessionReads session = startSessionReads();
    QCoro::Task<StoredRecord> record = readStoredRecord(m_services.openPreferences);
    const QString text = co_await m_services.assets->loadText(QString::fromLatin1(catalogueAsset));
    if (!self)
        co_return;
    // Parsed on a worker thread: the first frame does not wait for it, and
    // it runs while the secure store's replies are awaited.
    auto courses = co_await parseCatalogueOffThread(text);
    if (!self)
        co_return;
    m_courses = std::move(courses);
    co_await restoreLocalState(std::move(record), std::move(session));
    if (!self)
        co_return;
    m_ready = true;
    if (!notify() || m_disposed)
        co_return;
    // Changes made on other devices come in without waiting for a change here.
    if (m_token)
        scheduleSync();
}

QCoro::Task<> AppState::restoreLocalState() {
    SessionReads session = startSessionReads();
    co_await restoreLocalState(readStoredRecord(m_services.openPreferences), std::move(session));
}

QCoro::Task<> AppState::restoreLocalState(QCoro::Task<StoredRecord> reading, SessionReads session) {
    QPointer<AppState> self(this);
    StoredRecord record = co_await std::move(reading);
    if (!self)
        co_return;
    // Saving starts only once the stored record has been read: a save while
    // the read is pending would replace the learner's data with the defaults.
    co_await restoreGuarded(record, std::move(session));
    if (self)
        m_preferences = std::move(record.store);
}

QCoro::Task<> AppState::restoreGuarded(const StoredRecord &record, SessionReads session) {
    QPointer<AppState> self(this);
    std::optional<QString> stored;
    bool readFailed = true;
    bool recordDone = false;
    try {
        if (record.readFailure)
            std::rethrow_exception(record.readFailure);
        stored = record.text;
        readFailed = false;
        if (stored) {
            const RecordFields fields{m_apiBase, m_darkMode, m_difficulty, m_completed, m_drafts, m_projects};
            restoreRecord(*stored, fields, m_services.clock->nowMs());
        }
        recordDone = true;
        if (!session.token || !session.user)
            throw ZorviError(QStringLiteral("Zabezpečené úložiště není k dispozici."));
        const std::optional<QString> token = co_await std::move(*session.token);
        if (!self)
            co_return;
        // An empty entry is what a logout leaves when its delete failed: no session.
        const bool hasToken = token && !token->isEmpty();
        if (hasToken)
            m_token = token;
        const std::optional<QString> user = co_await std::move(*session.user);
        if (!self)
            co_return;
        if (hasToken && user) {
            Json decoded = parseJsonText(*user, QStringLiteral("Uložený uživatel"));
            if (!decoded.is_object())
                throw ZorviError(QStringLiteral("Uložený uživatel má být objekt, je %1.").arg(jsonTypeName(decoded)));
            m_user = std::move(decoded);
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        QString line = restoreFailedPrefix + errorText(error);
        if (!recordDone) {
            // The next save would replace what could not be read: it first
            // copies it aside (a start without changes leaves it as it is).
            m_backupKey = unreadableKey(m_services.clock->nowMs());
            if (readFailed)
                m_backupBeforeSave = true;
            else
                m_pendingBackup = *stored;
            line += QStringLiteral(" (uložená data se před dalším uložením zkopírují pod klíč \"%1\")").arg(m_backupKey);
        }
        writeLog(line);
    }
}

QString AppState::recordText() const {
    return zorvi::recordText(m_apiBase, m_darkMode, m_difficulty, m_completed, m_drafts, m_projects);
}

QCoro::Task<> AppState::saveNow() {
    if (!m_preferences)
        co_return;
    QString text = recordText();
    QPointer<AppState> self(this);
    auto preferences = m_preferences;
    const QString key = QString::fromLatin1(recordKey);
    if (m_backupBeforeSave) {
        const std::optional<QString> stored = co_await preferences->read(key);
        if (!self)
            co_return;
        if (m_backupBeforeSave && !m_pendingBackup && stored)
            m_pendingBackup = *stored;
        m_backupBeforeSave = false;
    }
    if (m_pendingBackup) {
        const QString backup = *m_pendingBackup;
        co_await preferences->write(m_backupKey, backup);
        if (!self)
            co_return;
        if (m_pendingBackup == backup)
            m_pendingBackup.reset();
    }
    co_await preferences->write(key, std::move(text));
}

QCoro::Task<> AppState::runTimedSave() {
    QPointer<AppState> self(this);
    m_savePending = false;
    ++m_savesRunning;
    std::optional<QString> error;
    try {
        co_await saveNow();
    } catch (const std::exception &failure) {
        // Everything stays in memory; the next change schedules another save.
        error = errorText(failure);
    }
    if (!self)
        co_return;
    --m_savesRunning;
    setSaveError(std::move(error));
}

void AppState::setSaveError(std::optional<QString> error) {
    const bool changes = bool(error) != bool(m_saveError);
    m_saveError = std::move(error);
    if (changes && !m_disposed)
        notify();
}

void AppState::finishSaving(int limitMs) {
    if (m_savePending && m_preferences && !m_disposed) {
        m_saveTimer.reset();
        runTimedSave();
    }
    QElapsedTimer clock;
    clock.start();
    QPointer<AppState> self(this);
    while (self && m_savesRunning > 0 && clock.elapsed() < limitMs) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QCoro::Task<> AppState::runTimedSync() {
    QPointer<AppState> self(this);
    try {
        co_await synchronize();
    } catch (const std::exception &error) {
        if (self)
            writeLog(syncFailedPrefix + errorText(error));
    }
}

void AppState::scheduleSync() {
    m_syncTimer.reset();
    m_syncTimer = m_services.timers->start(syncDelayMs, [this] { runTimedSync(); });
}

void AppState::changed() {
    if (!notify() || m_disposed)
        return;
    m_saveTimer.reset();
    m_saveTimer = m_services.timers->start(saveDelayMs, [this] { runTimedSave(); });
    m_savePending = true;
    if (m_syncing)
        m_changedWhileSyncing = true;
    if (!m_token)
        return;
    scheduleSync();
}

void AppState::dispose() {
    m_disposed = true;
    if (m_saveTimer)
        m_saveTimer->cancel();
    if (m_syncTimer)
        m_syncTimer->cancel();
    m_saveTimer.reset();
    m_syncTimer.reset();
    m_savePending = false;
    m_listeners.clear();
}

void AppState::setDarkMode(bool value) {
    m_darkMode = value;
    changed();
}

void AppState::markCompleted(const QString &key) {
    if (m_completed.contains(key))
        return;
    m_completed.insertOrAssign(key, m_services.clock->nowMs());
    changed();
}

qint64 AppState::xp() const { return xpPerItem * m_completed.size(); }

int AppState::todayLessons() const { return countTodayLessons(m_completed, m_services.clock->nowMs()); }

int AppState::streakDays() const { return countStreakDays(m_completed, m_services.clock->nowMs()); }

CodeFiles &AppState::draft(const Lesson &lesson) {
    if (auto *existing = m_drafts.find(lesson.id))
        return **existing;
    auto files = std::make_unique<CodeFiles>(CodeFiles{lesson.html, lesson.css, lesson.js, m_services.clock->nowMs()});
    return *m_drafts.insertOrAssign(lesson.id, std::move(files));
}

CodeFiles &AppState::scratch() {
    static const QString key = QStringLiteral("scratch");
    if (auto *existing = m_drafts.find(key))
        return **existing;
    auto files = std::make_unique<CodeFiles>(CodeFiles{QStringLiteral("<h1>Ahoj!</h1>"),
                                                       QStringLiteral("h1 { color: #2563eb; }"), QString(),
                                                       m_services.clock->nowMs()});
    return *m_drafts.insertOrAssign(key, std::move(files));
}

void AppState::edit(CodeFiles &files, Pane pane, const QString &text) {
    files.text(pane) = text;
    files.updatedAt = m_services.clock->nowMs();
    changed();
}

std::shared_ptr<UserProject> AppState::addProject(const QString &name) {
    // The id counts microseconds; a clock that has not moved on since the last
    // project (or an id already taken) still yields a new one.
    qint64 micros = std::max(m_services.clock->nowMicros(), m_lastProjectMicros + 1);
    auto taken = [this](const QString &id) {
        return std::any_of(m_projects.begin(), m_projects.end(), [&](const auto &p) { return p->id == id; });
    };
    while (taken(QStringLiteral("p-%1").arg(micros)))
        ++micros;
    m_lastProjectMicros = micros;

    auto project = std::make_shared<UserProject>();
    project->id = QStringLiteral("p-%1").arg(micros);
    const QString trimmed = name.trimmed();
    project->name = trimmed.isEmpty() ? QStringLiteral("Můj projekt") : trimmed;
    project->files = CodeFiles{QStringLiteral("<h1>Můj projekt</h1>"), QString(), QString(), m_services.clock->nowMs()};
    m_projects.insert(m_projects.begin(), project);
    changed();
    return project;
}

void AppState::deleteProject(const UserProject &project) {
    std::erase_if(m_projects, [&](const auto &p) { return p.get() == &project; });
    changed();
}

} // namespace zorvi
