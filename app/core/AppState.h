#pragma once

// The one model object. It owns the catalogue, the completed-items set, the
// drafts and the projects; every mutator ends with changed(). Views hold no
// copies: they re-read what they show on every notification.

#include "app/core/Json.h"
#include "app/core/Model.h"
#include "app/core/OrderedMap.h"
#include "app/platform/Http.h"
#include "app/platform/Services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvi {

class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(Services services, QObject *parent = nullptr);
    ~AppState() override;

    // Listeners run in registration order on every notification.
    using Listener = std::function<void()>;
    using ListenerId = quint64;
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

    QCoro::Task<> initialize();
    void changed();
    QCoro::Task<> saveNow();
    void dispose();
    // For the end of the process (the window closes): a save still waiting for
    // its timer starts now, and the call returns once every started save has
    // ended, running the event loop meanwhile for at most `limitMs`. A pending
    // synchronisation is left to the next start.
    void finishSaving(int limitMs = 10000);

    // The text of the last timed save's failure, until a save succeeds. Its
    // start and its end notify (without scheduling anything).
    const std::optional<QString> &saveError() const { return m_saveError; }

    // Steps 2 and 3 of initialize on their own: obtain the preference store,
    // then restore the record and the session (failures there only go to the log).
    QCoro::Task<> restoreLocalState();
    // The text that saveNow writes next.
    QString recordText() const;

    static constexpr int saveDelayMs = 700;
    static constexpr int syncDelayMs = 4000;
    static constexpr int accountTimeoutMs = 12000; // account and sync calls

    // Account and session. Failures throw ZorviError with the Czech text to
    // show. Passwords are sent as typed and never kept; tokens never logged.
    QCoro::Task<> registerAccount(QString name, QString email, QString password);
    QCoro::Task<> verify(QString email, QString code);
    QCoro::Task<> resend(QString email);
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> logout();
    // Ends the session when it still is the one `usedToken` belonged to.
    QCoro::Task<> requireLogin(std::optional<QString> usedToken);
    // Stores the origin of an https address; throws ZorviError otherwise.
    void setApiBase(const QString &text);

    // Exchanges progress, drafts and projects with the service and merges the answer.
    QCoro::Task<> synchronize();

    // Progress
    void markCompleted(const QString &key);
    qint64 xp() const;
    int todayLessons() const;
    int streakDays() const;

    // Drafts and projects. References stay valid for the life of the AppState
    // (drafts are never removed); a project lives while someone holds it.
    CodeFiles &draft(const Lesson &lesson);
    CodeFiles &scratch();
    void edit(CodeFiles &files, Pane pane, const QString &text);
    std::shared_ptr<UserProject> addProject(const QString &name);
    void deleteProject(const UserProject &project);

    void setDarkMode(bool value);

    // Fields, read directly by the screens.
    bool ready() const { return m_ready; }
    bool syncing() const { return m_syncing; }
    bool darkMode() const { return m_darkMode; }
    const QString &difficulty() const { return m_difficulty; }
    const QString &apiBase() const { return m_apiBase; }
    const std::optional<QString> &token() const { return m_token; }
    const std::optional<Json> &user() const { return m_user; }
    const std::vector<Course> &courses() const { return m_courses; }
    const OrderedMap<qint64> &completed() const { return m_completed; }
    const OrderedMap<std::unique_ptr<CodeFiles>> &drafts() const { return m_drafts; }
    const std::vector<std::shared_ptr<UserProject>> &projects() const { return m_projects; }

    const Services &services() const { return m_services; }

    static constexpr const char *defaultApiBase = "https://api.zorvi.cz";
    static constexpr const char *recordKey = "zorvi_native_0_2";
    static constexpr const char *tokenKey = "session_token";
    static constexpr const char *userKey = "session_user";

    // Where an unreadable stored record is kept before the first save replaces it.
    static QString unreadableKey(qint64 nowMs);

    // The opened preference store with the stored record's text, or the
    // failure of reading it.
    struct StoredRecord {
        std::shared_ptr<PreferenceStore> store;
        std::optional<QString> text;
        std::exception_ptr readFailure;
    };

private:
    bool notify(); // false when a listener destroyed this object
    // A read of the secure store, started before its result is needed.
    using SecretRead = QCoro::Task<std::optional<QString>>;
    struct SessionReads {
        std::optional<SecretRead> token, user; // none without a secure store
    };
    SessionReads startSessionReads() const;
    QCoro::Task<> restoreLocalState(QCoro::Task<StoredRecord> reading, SessionReads session);
    QCoro::Task<> restoreGuarded(const StoredRecord &record, SessionReads session);
    QCoro::Task<> runTimedSave();
    void setSaveError(std::optional<QString> error);
    QCoro::Task<> runTimedSync();
    void scheduleSync();
    void writeLog(const QString &line) const;

    // One call of the service with the common conventions (base address,
    // headers, time limit, error texts, a 401 ending the session).
    QCoro::Task<Json> _request(QString method, QString path, Json body);
    // The same with the body already encoded (the synchronisation writes its own).
    QCoro::Task<Json> requestEncoded(HttpRequest::Method method, QString path, QByteArray body);
    QCoro::Task<> _setSession(Json session);
    // Deletes both session entries; a delete that fails is retried once after
    // overwriting the entry with the empty text. The error of a delete that
    // still failed, if any.
    QCoro::Task<std::optional<QString>> forgetStoredSession();

    Services m_services;
    std::shared_ptr<PreferenceStore> m_preferences;
    std::unique_ptr<OneShotTimer> m_saveTimer;
    std::unique_ptr<OneShotTimer> m_syncTimer;
    std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> m_listeners;
    ListenerId m_nextListenerId = 1;
    bool m_disposed = false;
    bool m_savePending = false; // the save timer runs
    int m_savesRunning = 0;     // timed saves started and not ended
    std::optional<QString> m_saveError;
    bool m_changedWhileSyncing = false;
    qint64 m_lastProjectMicros = 0;
    // A stored record that could not be restored is copied aside (under
    // m_backupKey) before a save replaces it: the text itself when it was
    // read, or a note that it must be read again (the read failed).
    QString m_backupKey;
    std::optional<QString> m_pendingBackup;
    bool m_backupBeforeSave = false;

    bool m_ready = false;
    bool m_syncing = false;
    bool m_darkMode = true;
    QString m_difficulty = QStringLiteral("Vše");
    QString m_apiBase = QString::fromLatin1(defaultApiBase);
    std::optional<QString> m_token;
    std::optional<Json> m_user;
    std::vector<Course> m_courses;
    OrderedMap<qint64> m_completed;
    OrderedMap<std::unique_ptr<CodeFiles>> m_drafts;
    std::vector<std::shared_ptr<UserProject>> m_projects;
};

} // namespace zorvi
