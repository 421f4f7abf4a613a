#pragma once

#include <QHash>
#include <QString>

namespace Pelk {

// One stash. Its identity is index, the number of its stash@{N} reference; equality covers
// every field, so two entries with one index but different messages are different values.
// A stash pushed or dropped elsewhere renumbers the others: commit tells whether stash@{N}
// is still the stash that was listed.
struct GitStashEntry
{
    int index = 0;
    QString branch;  // the branch the subject names; empty when it names none
    QString message; // the whole subject, as git prints it
    QString commit;  // the stash's own commit id, as listed

    int id() const { return index; }
    friend bool operator==(const GitStashEntry &, const GitStashEntry &) = default;
};

inline size_t qHash(const GitStashEntry &entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.index, entry.branch, entry.message, entry.commit);
}

} // namespace Pelk
