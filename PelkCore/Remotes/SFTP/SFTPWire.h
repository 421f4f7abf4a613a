#pragma once

#include "Remotes/RemoteEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace Pelk {

// What the sftp tool cannot tell, asked of the server's sftp subsystem itself: version 3 of
// the SFTP protocol, spoken through `ssh -s ... sftp` (over the shared connection when there
// is one). Names come as the bytes the server holds (in FileNameCodec's form, as local names
// travel), so a name that is not UTF-8 or that holds a backslash is listed as it is; times
// come to the second. Pure: building requests and reading answers; SFTPDriver runs ssh.
namespace SFTPWire {

// What the server says of one item (STAT, READDIR).
struct Attributes
{
    std::optional<qint64> size;
    std::optional<quint32> permissions; // the st_mode bits, type included
    std::optional<qint64> modified;     // seconds since 1970, UTC
};

// The answer of a request that failed on the server: its SSH_FX_ status code and words.
struct Status
{
    quint32 code = 0;
    QString message;
};

enum StatusCode : quint32 { ok = 0, endOfFile = 1, noSuchFile = 2, permissionDenied = 3, failure = 4 };

// The bytes that start a session (INIT, version 3).
QByteArray hello();
// hello() and STAT of `path` (FileNameCodec's form) as request 1.
QByteArray statRequest(const QString &path);

// The answer to statRequest(): the item's attributes, its status when the server refused,
// or neither while it is incomplete or when it is no SFTP (a broken or foreign reply).
struct StatAnswer
{
    std::optional<Attributes> attributes;
    std::optional<Status> status;
    bool broken = false;

    bool isFinal() const { return attributes || status || broken; }
};
StatAnswer readStat(QByteArrayView output);

// STAT as a conversation: standard input stays open until the answer is in (a server may end
// at the end of its input before it answers what it read last).
class StatQuery
{
public:
    explicit StatQuery(QString path) : m_path(std::move(path)) {}
    QByteArray start() const { return statRequest(m_path); }
    QByteArray answer(QByteArrayView output, bool *done);
    const StatAnswer &result() const { return m_result; }

private:
    QString m_path;
    QByteArray m_output;
    StatAnswer m_result;
};

// A listing of one folder as a conversation: OPENDIR, then READDIR until the end, then CLOSE;
// or until it holds more entries than a listing may (RemoteListingLimitError::entryLimit).
class Listing
{
public:
    // `path` in FileNameCodec's form; the entries' paths are built under it (RemotePath::child).
    explicit Listing(QString path);

    // What to send first: hello() and OPENDIR.
    QByteArray start() const;
    // Takes the next piece of the server's output; returns what to send next, and sets *done
    // once nothing more is to be sent (the listing is complete, refused or broken).
    QByteArray answer(QByteArrayView output, bool *done);

    // Complete: the server said where the folder ends.
    bool isComplete() const { return m_complete; }
    // The server's refusal (of OPENDIR or READDIR), if it refused.
    const std::optional<Status> &refusal() const { return m_refusal; }
    // The folder named more entries than a listing may hold: nothing more was asked for.
    bool passedLimit() const { return m_passedLimit; }
    // The entries so far, without "." and "..".
    const QList<RemoteEntry> &entries() const { return m_entries; }

private:
    bool takePacket(quint8 type, QByteArrayView body, QByteArray *reply);
    void finish(bool complete);

    QString m_path;
    QByteArray m_buffer;
    QByteArray m_handle;
    quint32 m_nextID = 2;
    bool m_versionSeen = false;
    bool m_done = false;
    bool m_complete = false;
    bool m_passedLimit = false;
    std::optional<Status> m_refusal;
    QList<RemoteEntry> m_entries;
};

// An entry of a READDIR answer under `folder`: its name (raw bytes) made a path, its type,
// size and date from its attributes.
RemoteEntry entryOf(const QString &folder, QByteArrayView name, const Attributes &attributes);

} // namespace SFTPWire

} // namespace Pelk
