#pragma once

#include <QByteArrayView>
#include <QString>

namespace Pelk {

// The diff text a commit message draft is asked for: the ticked files' work-tree diffs one
// after another, each cut to its first 8,000 user-perceived characters and the whole to its
// first 30,000, a cut text ending in the marker "\n…[truncated]\n" (14 characters).
class CommitDraftInput
{
public:
    static constexpr qsizetype fileLimit = 8000;
    static constexpr qsizetype totalLimit = 30000;
    static const QString &marker();

    // Adds the next file's diff as git printed it. False once the text is full: no further
    // file is to be read.
    bool add(QByteArrayView fileDiff);

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }

private:
    QString m_text;
    qsizetype m_characters = 0;
    bool m_full = false;
};

} // namespace Pelk
