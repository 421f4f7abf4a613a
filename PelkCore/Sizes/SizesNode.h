#pragma once

#include "Platform/PelkError.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace Pelk {

// One file or folder of a size tree. A folder's totalBytes is the sum of the logical sizes of
// every file below it; itemCount counts every file and folder below it (links are not
// counted); children are ordered largest first, equal sizes in listing order.
//
// A node keeps its name only, the bytes its folder lists (not necessarily UTF-8), and no path
// or URL: a tree of a whole disk holds millions of nodes, and a location is wanted only for
// the few rows someone looks at. The root's name is the last part of the path the tree was
// asked for ("/" for the root folder).
struct SizesNode
{
    QByteArray name;
    qint64 totalBytes = 0;
    qint64 itemCount = 0;
    QList<SizesNode> children;

    // The name as people read it (bytes that are not UTF-8 show as U+FFFD).
    QString displayName() const;
    // The location of child, one of the children of the folder at folderUrl.
    static QUrl childUrl(const QUrl &folderUrl, const SizesNode &child);

    friend bool operator==(const SizesNode &, const SizesNode &) = default;
};

size_t qHash(const SizesNode &node, size_t seed = 0);

// Reported once per file counted: the running totals of the whole walk and the name of the
// file just counted (bytes, as its folder lists it).
struct SizesProgress
{
    qint64 scanned = 0;
    qint64 bytesSoFar = 0;
    QByteArray currentName;
};

class SizesError : public PelkError
{
public:
    enum class Kind { RootNotFound, RootNotDirectory };
    SizesError(Kind kind, QUrl root);

    static SizesError rootNotFound(const QUrl &root) { return {Kind::RootNotFound, root}; }

    Kind kind() const { return m_kind; }
    const QUrl &root() const { return m_root; }

    friend bool operator==(const SizesError &a, const SizesError &b)
    {
        return a.m_kind == b.m_kind && a.m_root == b.m_root;
    }

private:
    Kind m_kind;
    QUrl m_root;
};

} // namespace Pelk
