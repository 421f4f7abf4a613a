#pragma once

#include "SearchQuery.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>

namespace Pelk {

// One regular file met by a walk: its name as read from its folder, and whatever else a test
// asks for, read once on first use (status without following links, decoded name, content).
class SearchCandidate
{
public:
    // Files larger than this are never read for their text.
    static constexpr qint64 contentReadLimit = 16777216;

    // folderFd: the open folder that holds the file; folderPath: its path with a trailing "/".
    SearchCandidate(int folderFd, QByteArrayView rawName, const QByteArray &folderPath);
    // A file named by its path alone (tests and sorting), read relative to nothing.
    explicit SearchCandidate(const QString &path);

    QByteArrayView rawName() const { return m_rawName; }
    const QString &name();
    QByteArray path() const;
    QUrl url() const;

    // From the status; absent when it cannot be read.
    std::optional<qint64> size();
    std::optional<SearchDate> modified();
    // The status, read once; absent when it cannot be read.
    const std::optional<struct stat> &status();

    // The file's text: read afresh (size checked again, at most contentReadLimit bytes, a
    // regular file only) and decoded as UTF-8; absent when any of that fails.
    const std::optional<QString> &content();

private:
    int m_folderFd;
    QByteArray m_storage; // the name's bytes when the candidate owns them
    QByteArrayView m_rawName;
    QByteArray m_folderPath;
    std::optional<QString> m_name;
    std::optional<std::optional<struct stat>> m_status;
    std::optional<std::optional<QString>> m_content;
};

} // namespace Pelk
