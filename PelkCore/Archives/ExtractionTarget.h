#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Pelk {

class OutputSpace;

// The folder an extraction writes into. Every folder below it is walked and made relative to
// directory descriptors with O_NOFOLLOW, and files are created with O_EXCL, so no write ever
// goes through a symbolic link, whether it was there before or not; a member whose path would
// lead through one fails as an unsafe path. Names are bytes; errors name the place the user
// sees (displayRoot), which for a staged extraction is the destination, not the hidden folder.
class ExtractionTarget
{
public:
    // Makes root with any missing parents and opens it.
    ExtractionTarget(const QByteArray &root, const QString &displayRoot, bool replaceExisting,
                     OutputSpace *space = nullptr);
    ~ExtractionTarget();
    ExtractionTarget(const ExtractionTarget &) = delete;
    ExtractionTarget &operator=(const ExtractionTarget &) = delete;

    // The lexical rule: "\" counts as "/", empty and "." pieces drop out; an absolute path,
    // a ".." piece or a NUL byte throws unsafeEntryPath with shownPath (the path as stored).
    static QByteArrayList safeComponents(QByteArrayView memberPath, const QString &shownPath);

    // Both take the member path for the errors they raise.
    void makeFolder(const QByteArrayList &components, const QString &memberPath);
    // Writes the file. nextChunk gives the contents piece by piece and an empty view at the
    // end; it may throw, and then no file is left under the name.
    using ChunkSource = std::function<QByteArrayView()>;
    void writeFile(const QByteArrayList &components, const QString &memberPath, const ChunkSource &nextChunk,
                   const std::optional<QDateTime> &modified);
    void writeFile(const QByteArrayList &components, const QString &memberPath, QByteArrayView contents,
                   const std::optional<QDateTime> &modified);
    // A new file under to with the contents of the file already written under from (tar's
    // hard-link members).
    void copyFile(const QByteArrayList &from, const QByteArrayList &to, const QString &memberPath,
                  const std::optional<QDateTime> &modified);

    int rootFd() const { return m_rootFd; }
    const QByteArray &root() const { return m_root; }
    // The path shown for the member with these components.
    QString displayPathOf(const QByteArrayList &components, qsizetype count = -1) const;

private:
    int folderFd(const QByteArrayList &components, qsizetype count, const QString &memberPath);
    int openChildFolder(int parentFd, const QByteArray &name, const QString &pathSoFar, const QString &memberPath);
    void writeInto(int parent, const QByteArray &name, const QString &shown, const ChunkSource &nextChunk,
                   const std::optional<QDateTime> &modified);

    QByteArray m_root;
    QString m_displayRoot;
    bool m_replaceExisting;
    OutputSpace *m_space;
    int m_rootFd = -1;
    // The open chain of folders of the last member: members mostly come folder by folder.
    QByteArrayList m_openComponents;
    std::vector<int> m_openFds;
};

} // namespace Pelk
