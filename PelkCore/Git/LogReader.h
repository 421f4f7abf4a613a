#pragma once

#include "GitCommit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace Pelk {

// Reads git's log in the form the history asks for (GitService::log: hash, author, strict ISO
// author date, subject and body, the fields ended by U+001F, each record by U+001E, records
// apart by a line feed) as it streams from git: a record becomes a GitCommit as soon as its end
// arrives, so the listing is parsed while git still walks the history, and only the fields
// kept are decoded (bytes that are not UTF-8 become U+FFFD). A record of fewer than four
// fields is left out; a subject is cut to 2,000 characters, a body to 20,000 ("…").
class LogReader
{
public:
    void add(QByteArrayView piece);
    // The commits read, a last record without its end mark included.
    QList<GitCommit> finish();

    static QList<GitCommit> parse(QByteArrayView output);

private:
    void take(QByteArrayView record);

    QByteArray m_pending; // the record begun and not ended yet
    QList<GitCommit> m_commits;
};

} // namespace Pelk
