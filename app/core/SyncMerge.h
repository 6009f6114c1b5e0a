#pragma once

// Merging what the service answers to a synchronisation into the local
// progress. Nothing local is ever deleted, and a tie in "updatedAt" keeps
// the local copy. Replaced drafts and projects are overwritten in place, so
// an editor open on one keeps working on the object the state holds.

#include "app/core/Json.h"
#include "app/core/LocalRecord.h"
#include "app/core/Model.h"
#include "app/core/OrderedMap.h"

#include <QString>

namespace zorvi {

// The error of an answer whose "data" is missing or holds a member of the wrong type.
inline const QString invalidSyncDataText = QStringLiteral("Server vrátil neplatná data synchronizace.");

// Takes the answer's "data" and merges its "completed", "drafts" and
// "projects" in this order; nowMs is the time given to a draft or project
// without "updatedAt". The first fault throws ZorviError(invalidSyncDataText):
// what was merged before it stays.
void mergeSyncAnswer(const Json &answer, OrderedMap<qint64> &completed, Drafts &drafts, Projects &projects,
                     qint64 nowMs);

} // namespace zorvi
