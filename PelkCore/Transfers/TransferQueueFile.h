#pragma once

#include "TransferJob.h"

#include "Platform/JsonFile.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace Pelk {

// transfer_queue.json: the jobs not yet finished (queued, paused or running), one compact
// array of records with sorted keys and escaped slashes, written whole and atomically (synced
// before it replaces the file). A job whose run had begun carries "interrupted": true and its
// "phase" ("copying", or "removingSource" once a move's copy is committed); readers that do not
// know the keys ignore them. An interrupted record without a phase (an older file) reads as
// TransferPhase::unknown.
class TransferQueueFile
{
public:
    explicit TransferQueueFile(QString path);

    const QString &path() const { return m_path; }

    // The jobs to restore, all queued and marked restored, in file order, without those whose
    // source is gone. The file is read whatever its size. A file that does not decode as a
    // whole gives none and is moved aside at once (NAME.bad), which the windows are told, so
    // its records are never lost silently.
    QList<TransferJob> load();

    // Writes the pending jobs of the list unless the file already holds exactly those. Whether
    // the file now holds them; a failure is not reported otherwise (the file then lags until
    // the next write).
    bool save(const QList<TransferJob> &jobs);

    static QJsonArray encode(const QList<TransferJob> &jobs);
    // None when any record fails to decode.
    static std::optional<QList<TransferJob>> decode(const QJsonDocument &document);

private:
    QString m_path;
    JsonStoreFile m_store;
    std::optional<QJsonArray> m_lastWritten;
};

} // namespace Pelk
