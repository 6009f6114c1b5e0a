#pragma once

// A real full disk for tests: a tmpfs of a few kilobytes mounted on a
// temporary folder for the life of the object. Mounting needs root (the test
// command runs as root); elsewhere `mounted()` is false and `why()` says why.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <string>
#include <system_error>

#include <sys/mount.h>
#include <unistd.h>

namespace zorvi::test {

class TinyDisk {
public:
    explicit TinyDisk(int kilobytes = 64) {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting a tiny tmpfs for a full disk needs root");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) != 0) {
            m_why = QStringLiteral("mounting a tiny tmpfs failed: ") +
                    QString::fromStdString(std::generic_category().message(errno));
            return;
        }
        m_mounted = true;
    }
    ~TinyDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }

    // Takes every free byte with a filler file.
    void fill() {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(512, 'f');
        while (filler.write(block) == block.size()) {
        }
        // Whatever is left is smaller than a block.
        while (filler.write("f", 1) == 1) {
        }
    }
    // Gives the filler's space back.
    void release() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_dir.path() + QStringLiteral("/.filler"); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};

} // namespace zorvi::test
