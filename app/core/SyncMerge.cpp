/*
 * Folds a service answer into the local progress, with one merge function for each member of
 * "data". Completions take the received time, while drafts and projects keep whichever copy has
 * the later "updatedAt". Changes go straight into the caller's containers, with no rollback. A
 * ZorviError raised while merging, whether by invalid() or by the JSON readers, leaves as the same
 * text.
 */
#include "app/core/SyncMerge.h"

#include "app/core/JsonText.h"
#include "app/core/ObjectForms.h"
#include "app/platform/ZorviError.h"

#include <QHash>

namespace zorvi {

namespace {

[[noreturn]] void invalid() { throw ZorviError(invalidSyncDataText); }

void mergeCompleted(const Json &received, OrderedMap<qint64> &completed) {
    if (!received.is_object())
        invalid();
    for (auto it = received.begin(); it != received.end(); ++it) {
        if (!it->is_number())
            invalid();
        // The received time replaces the local one even when it is earlier. A new key goes to the
        // end of the map.
        completed.insertOrAssign(QString::fromStdString(it.key()), truncatedInteger(*it));
    }
}

void mergeDrafts(const Json &received, Drafts &drafts, qint64 nowMs) {
    if (!received.is_object())
        invalid();
    for (auto it = received.begin(); it != received.end(); ++it) {
        if (!it->is_object())
            invalid();
        const QString key = QString::fromStdString(it.key());
        CodeFiles files = codeFilesFromJson(*it, nowMs, key);
        if (auto *local = drafts.find(key)) {
            // With a local time of 500, a received 500 changes nothing and a received 501 replaces
            // the draft.
            if ((*local)->updatedAt < files.updatedAt)
                **local = std::move(files);
        } else {
            drafts.insertOrAssign(key, std::make_unique<CodeFiles>(std::move(files)));
        }
    }
}

void mergeProjects(const Json &received, Projects &projects, qint64 nowMs) {
    if (!received.is_array())
        invalid();
    // The first local project of each id, kept up to date as projects are appended.
    QHash<QString, UserProject *> byId;
    byId.reserve(qsizetype(projects.size() + received.size()));
    // The index points at the objects the shared pointers own, not at the list's slots, so
    // appending to the list leaves its pointers valid.
    for (const auto &project : projects)
        if (!byId.contains(project->id))
            byId.insert(project->id, project.get());
    for (const Json &element : received) {
        if (!element.is_object())
            invalid();
        UserProject project = userProjectFromJson(element, nowMs, QStringLiteral("projekt"));
        const auto found = byId.constFind(project.id);
        if (found == byId.constEnd()) {
            projects.push_back(std::make_shared<UserProject>(std::move(project)));
            // The id comes from the stored object because project has just been moved from.
            // Indexing it makes a later element with the same id compete with this one on time
            // instead of being appended again.
            byId.insert(projects.back()->id, projects.back().get());
        } else if ((*found)->files.updatedAt < project.files.updatedAt) {
            **found = std::move(project);
        }
    }
}

} // namespace

void mergeSyncAnswer(const Json &answer, OrderedMap<qint64> &completed, Drafts &drafts, Projects &projects,
                     qint64 nowMs) {
    // The condition below tests is_object first, so data is dereferenced only when it points at a
    // member.
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (!answer.is_object() || data == answer.end() || !data->is_object())
        invalid();
    try {
        // A member that presentMember does not yield is skipped, and that part of the progress
        // stays as it is.
        if (const Json *received = presentMember(*data, "completed"))
            mergeCompleted(*received, completed);
        if (const Json *received = presentMember(*data, "drafts"))
            mergeDrafts(*received, drafts, nowMs);
        if (const Json *received = presentMember(*data, "projects"))
            mergeProjects(*received, projects, nowMs);
    } catch (const ZorviError &) {
        // The readers of the object forms name the member; the learner gets one text.
        invalid();
    }
}

} // namespace zorvi
