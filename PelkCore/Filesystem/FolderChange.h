#pragma once

#include "FileEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QMetaType>

namespace Pelk {

// What changed among a listed folder's children, by name: the entries named by the change
// that exist now (each as a listing makes it) and the places of those that are gone (their
// folder and name only). Hidden names are included; visible() leaves them out: names with a
// dot first, and those the folder's ".hidden" file lists.
struct FolderChange
{
    QList<FileEntry> present;
    QList<FileEntry> vanished;
    QSet<QString> listedHidden; // leaf names of the change that .hidden lists

    bool isEmpty() const { return present.isEmpty() && vanished.isEmpty(); }

    // The change as a listing with or without hidden entries sees it.
    FolderChange visible(bool showHidden) const
    {
        if (showHidden)
            return *this;
        FolderChange shown;
        for (const FileEntry &entry : present) {
            if (!isHidden(entry))
                shown.present.push_back(entry);
        }
        for (const FileEntry &entry : vanished) {
            if (!isHidden(entry))
                shown.vanished.push_back(entry);
        }
        return shown;
    }

    bool isHidden(const FileEntry &entry) const
    {
        return entry.name().startsWith(QLatin1Char('.')) || listedHidden.contains(entry.leafName());
    }
};

} // namespace Pelk

Q_DECLARE_METATYPE(Pelk::FolderChange)
