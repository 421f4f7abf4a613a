#pragma once

#include "ProcessMemoryProbe.h"
#include "TempTree.h"

#include <Archives/ArchiveByteSource.h>
#include <Archives/ArchiveError.h>
#include <Platform/FileSystemError.h>

#include <QFile>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace ArchiveTest {

inline quint16 le16(const QByteArray &data, qsizetype at) { return qFromLittleEndian<quint16>(data.constData() + at); }
inline quint32 le32(const QByteArray &data, qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); }

// The ArchiveError fn throws, or an unsafeEntryPath carrying "<no error>" when it throws none.
inline Pelk::ArchiveError archiveErrorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const Pelk::ArchiveError &error) {
        return error;
    }
    return Pelk::ArchiveError::entryNotFound(QStringLiteral("<no error>"));
}

// The errno of the FileSystemError fn throws, or 0.
inline int fileErrorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const Pelk::FileSystemError &error) {
        return error.code();
    }
    return 0;
}

// Every path below root, relative and sorted; folders end in "/".
inline QStringList treeOf(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = QDir(root).relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            relative += QLatin1Char('/');
        paths.append(relative);
    }
    paths.sort();
    return paths;
}

// The same as bytes, for names that are not UTF-8: every path below root, sorted.
inline QList<QByteArray> treeBytesOf(const QByteArray &root, const QByteArray &below = {})
{
    QList<QByteArray> paths;
    const QByteArray folder = below.isEmpty() ? root : QByteArray(root + '/' + below);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return paths;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray relative = below.isEmpty() ? name : below + '/' + name;
        struct stat st;
        ::lstat(QByteArray(root + '/' + relative).constData(), &st);
        if (S_ISDIR(st.st_mode)) {
            paths.append(relative + '/');
            paths.append(treeBytesOf(root, relative));
        } else {
            paths.append(relative);
        }
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline QByteArray run(const QString &program, const QStringList &arguments, const QString &workingDirectory = {},
                      int expectedExit = 0)
{
    QByteArray output;
    const int code = PelkTest::runTool(program, arguments, &output, workingDirectory);
    if (code != expectedExit)
        qWarning("%s %s exited %d: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))), code,
                 output.constData());
    return code == expectedExit ? output : QByteArray("<exit ") + QByteArray::number(code) + ">";
}

// A header block with the given fields; the checksum is left as spaces (readers ignore it).
inline QByteArray header(const QByteArray &name, char type, const QByteArray &size, const QByteArray &prefix = {},
                         const QByteArray &link = {})
{
    QByteArray block(512, '\0');
    block.replace(0, std::min<qsizetype>(name.size(), 100), name.left(100));
    block.replace(124, size.size(), size);
    block.replace(157, link.size(), link);
    block.replace(136, 11, "00000000001");
    block[156] = type;
    block.replace(257, 6, QByteArray("ustar\0", 6));
    block.replace(345, prefix.size(), prefix);
    return block;
}

inline QByteArray padded(const QByteArray &body)
{
    return body + QByteArray((512 - body.size() % 512) % 512, '\0');
}

inline QByteArray octal(qint64 size)
{
    return QByteArray::number(size, 8).rightJustified(11, '0');
}

// Sets the modification time of a file or folder (TempTree's setter opens files only).
inline void setMtime(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

// A byte source that counts what is read through it: the total and the largest single read.
class CountingSource : public Pelk::ArchiveByteSource
{
public:
    explicit CountingSource(const Pelk::ArchiveByteSource &inner) : m_inner(inner) {}
    qint64 size() const override { return m_inner.size(); }
    QByteArrayView read(qint64 offset, qsizetype length, QByteArray &buffer) const override
    {
        m_total += length;
        qint64 largest = m_largest.load();
        while (largest < length && !m_largest.compare_exchange_weak(largest, length)) {
        }
        return m_inner.read(offset, length, buffer);
    }
    qint64 total() const { return m_total; }
    qint64 largest() const { return m_largest; }

private:
    const Pelk::ArchiveByteSource &m_inner;
    mutable std::atomic<qint64> m_total{0};
    mutable std::atomic<qint64> m_largest{0};
};

// How far the peak rose above the resident memory before fn ran, in MiB; -1 where the kernel
// does not allow the peak to be reset.
inline qint64 peakGrowthMiB(const std::function<void()> &fn)
{
    const qint64 grew = PelkTest::peakGrowth(fn);
    return grew < 0 ? -1 : grew / (1 << 20);
}

// Removes a tree whose names Qt cannot name (not UTF-8) before its TempTree tries; declare it
// after the TempTree.
struct RemoveTree
{
    QString path;
    ~RemoveTree() { PelkTest::runTool(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), path}); }
};

// Makes a sparse file of the given size (no disk blocks; it reads as zeros).
inline void makeSparse(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
}

} // namespace ArchiveTest
