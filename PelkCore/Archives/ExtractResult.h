#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QUrl>

namespace Pelk {

// What an extraction did: the files it wrote, and the members it passed over, each named, so
// that nothing in the archive is dropped without the caller knowing.
struct ExtractResult
{
    struct Skipped
    {
        enum class Kind {
            symbolicLink,
            hardLinkWithoutTarget, // its target member was not extracted in this run
            device,
            fifo,
            socket,
            other, // a member type this reader does not know (volume parts, ...)
        };
        QString path; // the member's path, for showing
        Kind kind = Kind::other;

        friend bool operator==(const Skipped &a, const Skipped &b) { return a.path == b.path && a.kind == b.kind; }
    };

    // The files written, in archive order; a name written twice is listed once, where it was
    // last written. Made when asked for: the URLs of ten thousand members took a fifth of a tar
    // extraction's time, and the application never reads them.
    QList<QUrl> files() const;
    qsizetype fileCount() const { return writtenPaths.size(); }

    QByteArray destination; // the folder written into, as bytes
    QByteArrayList writtenPaths; // each file's path below it, as bytes, in the order of files()
    QList<Skipped> skipped; // in archive order
};

} // namespace Pelk
