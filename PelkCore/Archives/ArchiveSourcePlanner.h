#pragma once

#include <Platform/CancellationToken.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One item to be packed: where it is on disk and the member path it gets.
struct ArchiveEntryPlan
{
    QString sourcePath;
    QString archivePath; // relative to the source's parent folder; folders end in "/"
    bool isDirectory = false;
    std::optional<QDateTime> modifiedDate;
    qint64 size = 0; // as seen while planning; the packer reads the file's real contents
};

// The planning walk that both the ZIP and the tar writer use: each source with its parent
// folder as base, depth first, a folder before its contents, children in code-point order of
// their NFC names, hidden items included. Links are followed, but a link back to one of its
// own ancestor folders is skipped, so a cycle never loops. Missing items are skipped.
class ArchiveSourcePlanner
{
public:
    ArchiveSourcePlanner() = delete;

    static QList<ArchiveEntryPlan> buildEntries(const QList<QUrl> &sources, const CancellationToken &token = {});

    // The member path of itemPath below basePath; the whole item path when it is not below.
    static QString relativeArchivePath(const QString &itemPath, const QString &basePath, bool isDirectory);
};

} // namespace Pelk
