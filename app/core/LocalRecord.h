#pragma once

// The local record: everything the learner creates or sets, as one JSON text
// under one preference key. Written whole on every save, read once at start.

#include "app/core/Model.h"
#include "app/core/OrderedMap.h"

#include <QString>
#include <memory>
#include <vector>

namespace zorvi {

using Drafts = OrderedMap<std::unique_ptr<CodeFiles>>;
using Projects = std::vector<std::shared_ptr<UserProject>>;

// What the record holds, by reference to the fields of its owner.
struct RecordFields {
    QString &apiBase;
    bool &darkMode;
    QString &difficulty;
    OrderedMap<qint64> &completed;
    Drafts &drafts;
    Projects &projects;
};

// The JSON text of the record (no extra whitespace), members in the order
// apiBase, darkMode, difficulty, completed, drafts, projects.
QString recordText(const QString &apiBase, bool darkMode, const QString &difficulty,
                   const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects);

// The body of a synchronisation request: {"data": {"completed", "drafts",
// "projects"}}, each written as in the record.
QString syncRequestText(const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects);

// Restores the fields from a stored text, member by member. The first error
// throws ZorviError and ends restoring there: what was restored before it stays,
// the rest keeps its current value. nowMs is the time of reading (for forms
// stored without "updatedAt").
void restoreRecord(const QString &text, const RecordFields &fields, qint64 nowMs);

} // namespace zorvi
