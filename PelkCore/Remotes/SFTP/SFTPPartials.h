#pragma once

#include <QString>

#include <optional>

namespace Pelk {

// What an SFTP transfer's partial belongs to, so that only the same transfer of an unchanged
// file ever continues it: a download's partial (a hidden ".pelk-partial-<UUID>" beside the
// target) holds the first bytes of the remote file of that size and date; an upload's (beside
// the remote target) those of the local file of that size and time. The records live in a
// private folder of Pelk's data folder, one small JSON file per transfer (its source, its
// target and its account hashed into the name), never on the server and never where another
// user could plant one. The partial's path is kept as StoredPath writes it, so a folder whose
// name is not UTF-8 still finds its partial.
struct SFTPPartialRecord
{
    QString partial;  // the partial's path: local for a download, remote for an upload
    qint64 size = -1; // the source's size when the partial was begun
    QString stamp;    // the source's modification time, as exactly as it can be read

    friend bool operator==(const SFTPPartialRecord &, const SFTPPartialRecord &) = default;
};

namespace SFTPPartials {

// The record's file for one transfer: `direction` ("download" or "upload"), the account
// (user@host:port), the source and the target.
QString recordFile(const QString &direction, const QString &account, const QString &from, const QString &to);
// The record, or none when there is none or it cannot be read.
std::optional<SFTPPartialRecord> load(const QString &recordFile);
// Written atomically; throws FileSystemError.
void save(const QString &recordFile, const SFTPPartialRecord &record);
void forget(const QString &recordFile);

} // namespace SFTPPartials

} // namespace Pelk
