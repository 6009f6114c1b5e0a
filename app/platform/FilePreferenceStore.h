#pragma once

// The preference store of the application: one file per key in a folder of
// its own (the user's app-data folder), each value replaced atomically.

#include "app/platform/Services.h"

#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

namespace zorvi {

class FilePreferenceStore : public PreferenceStore {
public:
    // Creates the folder when missing; throws ZorviError when it cannot.
    explicit FilePreferenceStore(QString folder);
    ~FilePreferenceStore() override;

    // The store in the user's app-data folder (or in `folder` when given).
    static QCoro::Task<std::shared_ptr<PreferenceStore>> open(QString folder = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;

    const QString &folder() const { return m_folder; }

    // The name of the file holding a key's value. Different keys give different
    // names, and a name is never a path: no separator, no dot segment, no
    // device name. Throws ZorviError for a key that cannot be stored.
    static QString fileNameForKey(const QString &key);

private:
    QString m_folder;
    // One worker, so operations run in the order they were asked for and a
    // slow disk never blocks the UI thread.
    QThreadPool m_worker;
};

// The user's app-data folder; throws ZorviError when the system gives none.
QString appDataFolder();

} // namespace zorvi
