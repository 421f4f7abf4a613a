#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include <limits>
#include <optional>

namespace Pelk {

struct JsonWriteOptions
{
    bool pretty = true;         // "  " indent, "key" : value, one member per line
    bool escapeSlashes = false; // "/" written as "\/"
    // For a store that names hosts, users or connections: the file is written 0600 whatever
    // mode an older one had, and its folder, when it is the user's own, is closed to others
    // (0700 at most).
    bool ownerOnly = false;
};

// The one JSON writer of the application, laid out as the platform's own encoder does: object
// keys sorted by their UTF-8 bytes, integers without a fraction, other numbers in their shortest
// exact form, non-ASCII text as raw UTF-8; written atomically (temporary sibling, then rename).
// The pretty form indents by two spaces, writes "key" : value and empty containers as [] and {};
// the compact form has no white space at all. Readers (QJsonDocument) accept either.
namespace JsonFile {
QByteArray serialize(const QJsonValue &value, const JsonWriteOptions &options = {});
void write(const QString &path, const QJsonValue &value, const JsonWriteOptions &options = {}); // throws FileSystemError

// Dates stored as seconds since 2001-01-01T00:00:00Z.
double toReferenceSeconds(const QDateTime &when);
QDateTime fromReferenceSeconds(double seconds);
// Upper-case UUID text without braces.
QString uuidText(const class QUuid &uuid);

// Removes what write() leaves when the process is killed in the middle of it: the hidden
// ".pelk-partial-<UUID>" files directly in folder (a store's folder), when they are regular
// files of this user's own not changed for staleAfterSeconds (a write of another Pelk going on
// now is younger). Links and anything else are left alone, as are names of another form.
// Gives how many were removed. Reads the disk: call it off the main thread.
int removeStalePartials(const QString &folder, int staleAfterSeconds = 60);
// The value as a whole number, when it is a number without a fraction that a double holds
// exactly (at most 2^53 in size); nothing otherwise.
std::optional<qint64> wholeNumber(const QJsonValue &value);
} // namespace JsonFile

// A store's file with the ".bad" rule: a file that exists but cannot be read or parsed is moved
// aside to NAME.bad (or NAME.bad.2, ...) before the store first writes over it, and the move is
// told to the user (StoreNotices): which file, how large, where it was kept.
class JsonStoreFile
{
public:
    enum class State { NotLoaded, Missing, Loaded, Unreadable };

    // The largest file a store reads by default. Stores are read on the thread that makes them
    // (the main thread at start), and one whose content Pelk keeps small (a user's own lists,
    // a log of capped length) is a few kilobytes, while a file of 100 MB, grown by something
    // else, took 21 s and half a gigabyte to parse: a larger file is unreadable by its size
    // alone.
    static constexpr qint64 defaultMaxBytes = 8 * 1024 * 1024;
    // For a store that writes its file at whatever size its content has (the transfer queue's
    // pending jobs, the repository cache): it reads back anything it wrote.
    static constexpr qint64 unbounded = std::numeric_limits<qint64>::max();

    explicit JsonStoreFile(QString path, qint64 maxBytes = defaultMaxBytes);

    const QString &path() const { return m_path; }
    State state() const { return m_state; }

    // The parsed document, or nothing when the file is missing or unreadable.
    std::optional<QJsonDocument> load();

    // For a store that found the parsed content unusable (the wrong shape, say): the file is
    // then treated as unreadable and kept aside before the next save.
    void markUnusable();

    // Writes value; moves an unreadable file aside first. Throws FileSystemError.
    void save(const QJsonValue &value, const JsonWriteOptions &options = {});
    // Removes the file (an unreadable one is moved aside instead); a missing file is no
    // failure. Throws FileSystemError.
    void remove();
    // Moves an unreadable file aside now rather than before the next write, for a store that
    // must not wait to tell what it could not read (the transfer queue's pending jobs). Throws
    // FileSystemError.
    void setAsideIfUnreadable();

private:
    QString moveAside();

    QString m_path;
    qint64 m_maxBytes;
    State m_state = State::NotLoaded;
};

} // namespace Pelk
