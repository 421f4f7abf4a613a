/*
 * Words a sync failure for the user: the kind picks the sentence, and the last component of each
 * stored path fills its places.
 */
#include "SyncError.h"

#include "Platform/FileNameCodec.h"

#include <QFileInfo>

namespace Pelk {

static QString nameOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A path such as "/" has no last component, so the whole path is shown instead of empty
    // quotes.
    return FileNameCodec::display(name.isEmpty() ? path : name);
}

QString SyncError::message() const
{
    switch (m_kind) {
    case Kind::rootMissing:
        return QStringLiteral("The folder “%1” can’t be found.").arg(nameOf(m_paths.value(0)));
    case Kind::rootUnreadable:
        return QStringLiteral("The folder “%1” can’t be read.").arg(nameOf(m_paths.value(0)));
    case Kind::nestedRoots:
        // Both names go into one arg() call, so a "%2" inside the first folder's name isn't taken
        // for the second placeholder.
        return QStringLiteral("“%1” and “%2” can’t be synchronized because one lies inside the other.")
            .arg(nameOf(m_paths.value(0)), nameOf(m_paths.value(1)));
    case Kind::removalsFailed:
        if (m_paths.size() == 1)
            return QStringLiteral("“%1” couldn’t be removed.").arg(nameOf(m_paths.first()));
        return QStringLiteral("%1 items couldn’t be removed.").arg(m_paths.size());
    }
    return {};
}

} // namespace Pelk
