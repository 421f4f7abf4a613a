#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Pelk {

// Uniform type identifiers ("public.folder", "public.png", "public.source-code", ...) over the
// shared MIME database: a file's identifier comes from its name, a MIME type maps to the
// identifier the rest of the application tests, and conformance follows a fixed tree of
// parents (public.png conforms to public.image, public.content, public.data and public.item).
// Every function is safe from any thread.
namespace TypeIdentifiers {

inline const QString folder() { return QStringLiteral("public.folder"); }
inline const QString data() { return QStringLiteral("public.data"); }

// The identifier of a regular file named name, decided by its extension (or its whole name
// where the MIME database knows it, like "Makefile"). Answers are cached per extension, so a
// large listing pays one database lookup per distinct extension; a name without a dot is
// first held against the database's patterns for such names (MimeNameGlobs) and asks the
// database only when one applies. Unknown names give "public.data".
QString forFileName(QStringView name);

// The identifier for a MIME type name; an unknown type takes its nearest known ancestor's
// identifier, and "public.data" when there is none.
QString forMimeType(const QString &mimeType);

// True when identifier is parent or inherits from it, directly or through its ancestors.
// Identifiers not in the tree conform only to themselves (and to public.item).
bool conformsTo(const QString &identifier, const QString &parent);

// The identifier's ancestors, nearest first, without itself.
QStringList ancestors(const QString &identifier);

// The MIME type most often used for the identifier ("public.png" gives "image/png"), absent
// for abstract identifiers such as public.image.
std::optional<QString> preferredMimeType(const QString &identifier);

// The MIME type name of a regular file from its name and its first bytes (a few KiB are
// enough), as the desktop decides it.
QString mimeTypeFor(const QString &fileName, const QByteArray &head);
// The kind of a MIME type as people read it ("Plain text document"): the MIME database's
// comment in the user's language, its first letter in upper case. Nothing for a type the
// database does not know or only guesses (application/octet-stream), nor for folders.
std::optional<QString> kindDescription(const QString &mimeType);

} // namespace TypeIdentifiers

} // namespace Pelk
