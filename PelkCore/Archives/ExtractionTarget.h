#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Pelk {

// The destination folder of an extraction. Every folder below it is walked and made relative
// to directory descriptors with O_NOFOLLOW, and files are created with O_EXCL, so no write
// ever goes through a symbolic link, whether it was there before or not; a member whose path
// would lead through one fails as an unsafe path.
class ExtractionTarget
{
public:
    // Makes the destination with any missing parents and opens it.
    ExtractionTarget(const QString &destination, bool replaceExisting);
    ~ExtractionTarget();
    ExtractionTarget(const ExtractionTarget &) = delete;
    ExtractionTarget &operator=(const ExtractionTarget &) = delete;

    // The lexical rule: "\" counts as "/", empty and "." pieces drop out; an absolute path,
    // a ".." piece or a NUL byte throws unsafeEntryPath with memberPath as stored.
    static QStringList safeComponents(const QString &memberPath);
    // The destination joined with the safe components.
    static QString safeJoin(const QString &destination, const QString &memberPath);

    // Both take the member path for the errors they raise.
    void makeFolder(const QStringList &components, const QString &memberPath);
    // Writes the file and returns its path. nextChunk gives the contents piece by piece and
    // an empty view at the end.
    using ChunkSource = std::function<QByteArrayView()>;
    QString writeFile(const QStringList &components, const QString &memberPath, const ChunkSource &nextChunk,
                      const std::optional<QDateTime> &modified);
    QString writeFile(const QStringList &components, const QString &memberPath, QByteArrayView contents,
                      const std::optional<QDateTime> &modified);

    // The descriptor of the destination folder itself.
    int rootFd() const { return m_rootFd; }

    const QString &destination() const { return m_destination; }

private:
    int folderFd(const QStringList &components, qsizetype count, const QString &memberPath);
    int openChildFolder(int parentFd, const QString &name, const QString &pathSoFar, const QString &memberPath);
    QString pathOf(const QStringList &components, qsizetype count) const;

    QString m_destination;
    bool m_replaceExisting;
    int m_rootFd = -1;
    // The open chain of folders of the last member: members mostly come folder by folder.
    QStringList m_openComponents;
    std::vector<int> m_openFds;
};

} // namespace Pelk
