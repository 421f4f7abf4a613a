#pragma once

#include "Platform/PelkError.h"

#include <QList>
#include <QUrl>

namespace Pelk {

// One file or folder of a size tree. A folder's totalBytes is the sum of the logical sizes of
// every file below it; itemCount counts every file and folder below it (links are not
// counted); children are ordered largest first, equal sizes in listing order.
struct SizesNode
{
    QUrl url;
    qint64 totalBytes = 0;
    qint64 itemCount = 0;
    QList<SizesNode> children;

    friend bool operator==(const SizesNode &, const SizesNode &) = default;
};

size_t qHash(const SizesNode &node, size_t seed = 0);

// Reported once per file counted: the running totals of the whole walk.
struct SizesProgress
{
    qint64 scanned = 0;
    qint64 bytesSoFar = 0;
    QUrl currentPath;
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
