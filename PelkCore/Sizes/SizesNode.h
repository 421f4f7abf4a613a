#pragma once

#include "Platform/PelkError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QUrl>

#include <span>

namespace Pelk {

// One file or folder of a size tree. A folder's totalBytes is the sum of the logical sizes of
// every file below it; itemCount counts every file and folder below it (links are not
// counted); children are ordered largest first, equal sizes in listing order.
//
// A node is a 40-byte record inside its SizesTree, which keeps every node and name of the
// tree in a few large blocks: a tree of a whole disk holds millions of nodes, and an
// allocation per node (its name, its list of children) cost a walk more than its statx calls.
// So a node's name (the bytes its folder lists, not necessarily UTF-8) and its children stay
// where the tree keeps them: a node is read while its tree is kept, as a reference into the
// tree is, and copied only to be sorted or compared. It keeps no path or URL: a location is made
// only for the few rows someone looks at. The root's name is the last part of the path the tree
// was asked for ("/" for the root folder).
class SizesNode
{
public:
    SizesNode() = default;
    // name and children are not copied: they stay in the tree the node is made for.
    SizesNode(QByteArrayView name, qint64 totalBytes, qint64 itemCount, std::span<const SizesNode> children = {})
        : m_totalBytes(totalBytes)
        , m_itemCount(itemCount)
        , m_name(name.data())
        , m_children(children.data())
        , m_childCount(quint32(children.size()))
        , m_nameLength(quint16(name.size()))
    {
    }

    QByteArrayView name() const { return {m_name, qsizetype(m_nameLength)}; }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 itemCount() const { return m_itemCount; }
    std::span<const SizesNode> children() const { return {m_children, m_childCount}; }

    // The name as people read it (bytes that are not UTF-8 show as U+FFFD).
    QString displayName() const;
    // The location of child, one of the children of the folder at folderUrl.
    static QUrl childUrl(const QUrl &folderUrl, const SizesNode &child);

    // The same name, figures and children, at every depth.
    friend bool operator==(const SizesNode &a, const SizesNode &b);

private:
    qint64 m_totalBytes = 0;
    qint64 m_itemCount = 0;
    const char *m_name = "";
    const SizesNode *m_children = nullptr;
    quint32 m_childCount = 0;
    quint16 m_nameLength = 0; // a name is at most NAME_MAX (255) bytes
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
