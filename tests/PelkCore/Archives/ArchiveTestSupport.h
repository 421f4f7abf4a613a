#pragma once

#include "TempTree.h"

#include <Archives/ArchiveError.h>
#include <Platform/FileSystemError.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>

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

// Sets the modification time of a file or folder (TempTree's setter opens files only).
inline void setMtime(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1000000}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

} // namespace ArchiveTest
