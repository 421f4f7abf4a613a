#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace Pelk {

// The shared MIME database's file-name patterns with the types they name, as its compiled
// folder lists them ("globs2"), so that a name whose type the patterns settle by themselves is
// answered without the database. The database tries its patterns one by one for every name,
// under one lock for the whole process: a tenth of a millisecond a name, which a folder of
// hundreds of extensions read by several threads at once spends mostly waiting.
//
// The patterns settle a name when the types of all that match it are one type (then it is the
// database's answer whatever their weights) or when none matches (then it has no type). Where
// two types' patterns match, the database decides by weights and lengths it alone knows, and
// is asked. Safe from any thread once made.
class MimeGlobTable
{
public:
    struct Glob
    {
        QString type;
        QString pattern;
        bool caseSensitive = false;
    };

    // What the patterns say of a name: settled, with its type (empty: no pattern matches), or
    // not (the database decides).
    struct Verdict
    {
        bool settled = false;
        QString type;
    };

    // The database's patterns. Settles nothing when Qt may read descriptions this table does
    // not see: none compiled, several folders of them (a later one can take back an earlier
    // one's patterns), or descriptions never compiled.
    static const MimeGlobTable &shared();

    // The patterns of a globs2 file, "weight:type:pattern[:flags]" a line, in its order.
    static std::vector<Glob> readGlobs2(const QString &path);

    // Shell-style matching of the whole text: '*' any run, '?' one character, '[...]' one of a
    // set. A star backs up to its latest position only, so the cost stays linear in practice.
    static bool globMatches(QStringView glob, QStringView text);

    explicit MimeGlobTable(const std::vector<Glob> &globs);

    // The verdict for a file name as the database matches it by name alone
    // (QMimeDatabase::MatchExtension). Only ASCII names are settled here.
    Verdict typeFor(QStringView name) const;

    bool isEmpty() const { return m_extensions.isEmpty() && m_others.empty(); }

private:
    // "*.ext", the extension without a wildcard or a dot: found by the name's own extension.
    struct Extension
    {
        QString type;
        QString extension; // as written, for a case-sensitive pattern
        bool caseSensitive;
    };
    // Every other pattern, held against the whole name, first by its fixed start and end.
    struct Other
    {
        QString type;
        QString glob; // in lower case unless case-sensitive
        QString prefix;
        QString suffix;
        bool caseSensitive;
    };

    QHash<QString, std::vector<Extension>> m_extensions; // by the extension in lower case
    std::vector<Other> m_others;
};

} // namespace Pelk
