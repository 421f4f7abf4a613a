#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace Pelk {

// The MIME database's file-name patterns that can apply to a name without a dot, sorted once
// so that such a name is told apart from them without asking the database: its literal names
// ("Makefile", "README", "core") in a hash set, its other patterns ("*~", "readme*") kept as
// one matcher whose patterns are first checked by their fixed start and end. Patterns that
// hold a dot of their own ("*.txt", "makefile.*") can never apply and are left out.
//
// The answer is a filter, not a type: false is certain (no pattern applies, so the database
// would give its default type), true means the database decides. Both sides are compared
// ignoring case, as most patterns are; the few case-sensitive ones only make true more likely.
// Safe from any thread once made.
class MimeNameGlobs
{
public:
    // The patterns of every type of the shared MIME database.
    static const MimeNameGlobs &shared();

    explicit MimeNameGlobs(const QStringList &patterns);

    // name holds no dot.
    bool mayMatch(QStringView name) const;

private:
    struct Pattern
    {
        QString glob;   // in lower case
        QString prefix; // the characters before its first wildcard
        QString suffix; // the characters after its last wildcard
    };

    bool matchesPattern(QStringView lowerName) const;

    QSet<QString> m_literals; // in lower case
    qsizetype m_longestLiteral = 0;
    std::vector<Pattern> m_patterns;
};

} // namespace Pelk
