#pragma once

// Text files packaged with the application, read from its asset folder.

#include "app/platform/Services.h"

namespace zorvi {

class FileAssetLoader : public AssetLoader {
public:
    // `root` holds the assets by their asset path ("assets/lessons.json").
    explicit FileAssetLoader(QString root);

    QCoro::Task<QString> loadText(QString path) override;

    // The file an asset path names. Throws ZorviError for a path that is not
    // a plain relative path inside the root.
    QString fileFor(const QString &path) const;

private:
    QString m_root;
};

} // namespace zorvi
