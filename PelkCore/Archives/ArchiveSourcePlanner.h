#pragma once

#include "ArchiveSourceFolders.h"

#include <Platform/CancellationToken.h>
#include <Platform/ReadCheck.h>
#include <Platform/UniqueFd.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace Pelk {

// One item to be packed: where it is on disk and the member path it gets, both as bytes.
struct ArchiveEntryPlan
{
    QByteArray sourcePath; // where to read it; for an item reached through a link, the link's target
    QByteArray archivePath; // relative to the source's parent folder; folders end in "/"
    bool isDirectory = false;
    // Stored as a link: a member that holds linkTarget, never what it leads to.
    bool isSymbolicLink = false;
    QByteArray linkTarget; // as readlink gives it, bytes unchanged
    std::optional<QDateTime> modifiedDate;
    qint64 size = 0; // as seen while planning; the packer reads the file's real contents

    // Whether the member's contents are read from sourcePath (not a folder, not a link).
    bool holdsContents() const { return !isDirectory && !isSymbolicLink; }
    QString shownPath() const;
};

} // namespace Pelk

// Its members move with their bytes, so a growing list of plans is moved, not copied member
// by member (a tenth of planning ten thousand items).
Q_DECLARE_TYPEINFO(Pelk::ArchiveEntryPlan, Q_RELOCATABLE_TYPE);

namespace Pelk {

// A planned file open for reading: its size when opened, and its check of "unchanged since
// read", made from the same fstat.
struct ArchiveSourceFile
{
    UniqueFd fd;
    qint64 size = 0;
    ReadCheck check;
};

// The planning walk that both the ZIP and the tar writer use: each source with its parent
// folder as base, depth first, a folder before its contents, children in code-point order of
// their NFC names, hidden items included, every name carried as the file system's bytes.
// Only regular files and folders are read. A symbolic link below a source is followed when it
// leads to a file or folder inside the chosen sources (a link back to one of its own ancestors
// is skipped, so a cycle never loops); one that leads out of them, or nowhere, is stored as
// the link itself, so nothing outside the chosen items is read. A source that is itself a
// link is followed to a file or folder (the user chose what it stands for), or stored as the
// link when it leads nowhere. Anything else (pipes, sockets, devices, and links inside the
// sources to them) refuses the whole archive before anything is read, with io "only files
// and folders can be archived: ..." naming each such item. Missing items are skipped.
class ArchiveSourcePlanner
{
public:
    ArchiveSourcePlanner() = delete;

    static QList<ArchiveEntryPlan> buildEntries(const QList<QUrl> &sources, const CancellationToken &token = {});

    // Opens a planned file for reading without ever blocking or following a final link (the
    // plan holds link targets already); io "only files and folders can be archived: PATH"
    // when something else now stands there. It is opened at place
    // (ArchiveSourceFolders::placeOf(plan)), which must stay until its check has been asked.
    static ArchiveSourceFile openFile(const ArchiveEntryPlan &plan, const ArchiveSourcePlace &place);

    // The whole contents of a planned file, read into buffer (reused: it grows by doubling, its
    // old contents unkept), never more than the size the file has when opened: one that grows
    // meanwhile, or that is limit bytes or more, fails with io "file changed while archived:
    // PATH" instead of growing the buffer.
    static QByteArrayView readFile(const ArchiveEntryPlan &plan, const ArchiveSourcePlace &place, QByteArray &buffer,
                                   qint64 limit);
    // The same for a file openFile opened, not yet read.
    static QByteArrayView readOpened(ArchiveSourceFile &file, const ArchiveEntryPlan &plan, QByteArray &buffer);
    // The same into `into`, which has room for the file's size and one byte more.
    static QByteArrayView readOpenedInto(ArchiveSourceFile &file, const ArchiveEntryPlan &plan, char *into);
};

} // namespace Pelk
