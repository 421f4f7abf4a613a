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
    // end; it may throw, and then no file is left under the name. Whole blocks of zeros are
    // left as holes (SparseFileWriter).
    using ChunkSource = std::function<QByteArrayView()>;
    void writeFile(const QByteArrayList &components, const QString &memberPath, const ChunkSource &nextChunk,
                   const std::optional<QDateTime> &modified);
    void writeFile(const QByteArrayList &components, const QString &memberPath, QByteArrayView contents,
                   const std::optional<QDateTime> &modified);
    // A sparse member's contents: bytes, each after the run of zeros the archive does not
    // store before them (a hole, left as one). Both empty: the end.
    struct Piece
    {
        qint64 holeBefore = 0;
        QByteArrayView bytes;
    };
    using PieceSource = std::function<Piece()>;
    void writeSparseFile(const QByteArrayList &components, const QString &memberPath, const PieceSource &nextPiece,
                         const std::optional<QDateTime> &modified);
    // A second name to for the file already written under from, both inside this target (tar's
    // hard-link members): a hard link, never to anything outside the target; a copy where the
    // file system has no hard links (or no more for this file).
    void linkFile(const QByteArrayList &from, const QByteArrayList &to, const QString &memberPath);

    int rootFd() const { return m_rootFd; }
    const QByteArray &root() const { return m_root; }
    // The path shown for the member with these components.
    QString displayPathOf(const QByteArrayList &components, qsizetype count = -1) const;

private:
    int folderFd(const QByteArrayList &components, qsizetype count, const QString &memberPath);
    // made: whether the parent was just made (in), whether this one was (out).
    int openChildFolder(int parentFd, const QByteArray &name, const QString &pathSoFar, const QString &memberPath,
                        bool &made);
    void writeInto(int parent, const QByteArray &name, const std::function<QString()> &shown, const PieceSource &nextPiece,
                   const std::optional<QDateTime> &modified);
    void writePieces(int fd, const std::function<QString()> &shown, const PieceSource &nextPiece);
    void copyFile(const QByteArrayList &from, const QByteArrayList &to, const QString &memberPath);

    QByteArray m_root;
    QString m_displayRoot;
    bool m_replaceExisting;
    OutputSpace *m_space;
    int m_rootFd = -1;
    qint64 m_blockSize = 4096; // the file system's, the unit of the holes left
    // The open chain of folders of the last member: members mostly come folder by folder.
    QByteArrayList m_openComponents;
    std::vector<int> m_openFds;
};

} // namespace Pelk
