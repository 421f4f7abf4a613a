#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace Pelk {

// What searches leave out, from the user's exclusion list: one glob pattern per line, each
// trimmed of blanks and tabs, blank lines ignored. A pattern without "/" is matched against a
// folder's or file's name (".git", "node_modules", "*.o"): a matching folder is not walked
// into and a matching file is no hit. A pattern with "/" is matched against the whole path
// ("*/vendor/cache", "/home/me/big"), "*" crossing "/". Plain names, the usual case, are
// compared as bytes without decoding the walk's names. A value, safe to copy across threads.
class SearchExclusions
{
public:
    SearchExclusions() = default; // nothing left out
    static SearchExclusions parse(const QString &patterns);

    bool isEmpty() const { return m_names.isEmpty() && m_nameGlobs.isEmpty() && m_pathGlobs.isEmpty(); }
    bool hasPathPatterns() const { return !m_pathGlobs.isEmpty(); }

    // An entry of a walk: its name as the folder gave it, and its full path (encoded) when
    // path patterns are to be tested (hasPathPatterns()).
    bool excludes(QByteArrayView name, QByteArrayView path = {}) const;
    // A hit found another way (the file index): whether it or a folder on its way down from
    // root is left out. Both are paths in the file-name codec's form; root is a folder.
    bool excludesBelow(const QString &root, const QString &path) const;

private:
    QSet<QByteArray> m_names; // plain names, encoded
    QList<QRegularExpression> m_nameGlobs;
    QList<QRegularExpression> m_pathGlobs;
};

} // namespace Pelk
