#pragma once

#include "FileEntry.h"

#include <QList>
#include <QMetaType>

namespace Pelk {

// What changed among a listed folder's children, by name: the entries named by the change
// that exist now (each as a listing makes it) and the places of those that are gone (their
// folder and name only). Hidden names are included; visible() leaves them out.
struct FolderChange
{
    QList<FileEntry> present;
    QList<FileEntry> vanished;

    bool isEmpty() const { return present.isEmpty() && vanished.isEmpty(); }

    // The change as a listing with or without hidden entries sees it.
    FolderChange visible(bool showHidden) const
    {
        if (showHidden)
            return *this;
        FolderChange shown;
        for (const FileEntry &entry : present) {
            if (!isHiddenName(entry))
                shown.present.push_back(entry);
        }
        for (const FileEntry &entry : vanished) {
            if (!isHiddenName(entry))
                shown.vanished.push_back(entry);
        }
        return shown;
    }

    static bool isHiddenName(const FileEntry &entry) { return entry.name().startsWith(QLatin1Char('.')); }
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::FolderChange)
