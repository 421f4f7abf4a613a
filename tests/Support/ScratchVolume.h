#pragma once

#include <QString>
#include <QTemporaryDir>

namespace PelkTest {

// A small file system of a kind a test needs and the machine's own disks are not, mounted in
// a folder of the test's own for the test alone and unmounted when it goes. Mounting takes
// root (the suite runs as root here); where it fails, the volume says why, for the test's
// QSKIP.
class ScratchVolume
{
public:
    enum class Kind {
        // ext4 made with 128-byte inodes: times kept in whole seconds. Its folders list their
        // entries in the order they were made (no hashed index).
        wholeSecondTimes,
        // ramfs: keeps no extended attributes at all, as FAT and many network mounts.
        noExtendedAttributes,
    };

    explicit ScratchVolume(Kind kind);
    ~ScratchVolume();
    ScratchVolume(const ScratchVolume &) = delete;
    ScratchVolume &operator=(const ScratchVolume &) = delete;

    bool isMounted() const { return m_mounted; }
    // Why it is not mounted.
    const QString &skipReason() const { return m_reason; }
    // The mounted file system's top folder.
    QString path() const { return m_mountPoint; }

private:
    void mountImage();

    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace PelkTest
