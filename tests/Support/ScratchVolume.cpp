/*
 * Mounts a throwaway file system inside a temporary folder, either a ramfs directly or an ext4
 * image through a loop device. Each step that fails records its reason and returns with the
 * mounted flag still false, so the flag is set only after a successful mount. The destructor
 * relies on that flag to decide whether there is anything to unmount.
 */
#include "ScratchVolume.h"

#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/mount.h>

namespace PelkTest {

namespace {

QString tool(const QString &name)
{
    // The search path comes first; the sbin folders are the fallback, since an ordinary PATH may
    // leave them out.
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}) : found;
}

} // namespace

ScratchVolume::ScratchVolume(Kind kind)
{
    if (!m_dir.isValid()) {
        m_reason = QStringLiteral("no temporary folder for the volume");
        return;
    }
    m_mountPoint = m_dir.filePath(QStringLiteral("volume"));
    QDir().mkpath(m_mountPoint);
    if (kind == Kind::wholeSecondTimes) {
        mountImage();
        return;
    }
    if (::mount("pelk-test", QFile::encodeName(m_mountPoint).constData(), "ramfs", 0, "mode=0755") != 0) {
        m_reason = QStringLiteral("mounting a ramfs needs root");
        return;
    }
    m_mounted = true;
}

void ScratchVolume::mountImage()
{
    const QString mkfs = tool(QStringLiteral("mkfs.ext4"));
    if (mkfs.isEmpty()) {
        m_reason = QStringLiteral("mkfs.ext4 is not installed");
        return;
    }
    const QString image = m_dir.filePath(QStringLiteral("volume.img"));
    QFile file(image);
    // 96 << 20 is 96 MiB (100663296 bytes). The resize only sets the length, and mkfs then writes
    // its structures into the file.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(96) << 20)) {
        m_reason = QStringLiteral("no room for the volume's image");
        return;
    }
    file.close();
    QByteArray output;
    if (runTool(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-I"), QStringLiteral("128"), QStringLiteral("-O"),
                       QStringLiteral("^dir_index"), image},
                &output)
        != 0) {
        m_reason = QStringLiteral("mkfs.ext4 failed: ") + QString::fromLocal8Bit(output);
        return;
    }
    if (runTool(tool(QStringLiteral("mount")), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_mountPoint}, &output) != 0) {
        m_reason = QStringLiteral("mounting a loop image needs root and a loop device: ") + QString::fromLocal8Bit(output);
        return;
    }
    m_mounted = true;
}

ScratchVolume::~ScratchVolume()
{
    if (!m_mounted)
        return;
    // This must happen in the destructor's body: m_dir is destroyed after it and removes the
    // folder, which cannot go while it is a mount point. A busy volume is detached lazily instead.
    const QByteArray point = QFile::encodeName(m_mountPoint);
    // A loop device mounted by mount -o loop is let go with its last mount.
    if (::umount2(point.constData(), 0) != 0)
        ::umount2(point.constData(), MNT_DETACH);
}

} // namespace PelkTest
