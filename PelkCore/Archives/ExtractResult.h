#pragma once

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

    QList<QUrl> files; // in archive order; a name written twice is listed once, where it was last written
    QList<Skipped> skipped; // in archive order
};

} // namespace Pelk
